/*
 * Puts one emulator on the bus as often as asked, through a new EmulatorOnBed for each plugging.
 * The emulator outlives the pluggings, so its reports, images and fault counts carry on after an
 * unplug, and the outcome covers the whole run.
 */
#include "EmulatedController.h"

#include "DeviceIds.h"

namespace
{
using Fault = ControllerEmulator::Fault;

std::vector<Fault> faultPlan(int unplugAtReport)
{
    std::vector<Fault> faults { { Fault::LATE_REPLY, ControllerEmulator::any, ControllerEmulator::any,
                                  ControllerEmulator::always, EmulatedController::latencyMs } };
    // Report numbers run on across pluggings, so this strikes once: 5 means the sixth report of
    // the run, whichever plugging receives it.
    if (unplugAtReport != EmulatedController::never)
        faults.push_back({ Fault::UNPLUG, ControllerEmulator::any, ControllerEmulator::any, 1, 0, unplugAtReport });
    return faults;
}

int productId(int model)
{
    // Listed in model order from 1, so model 3 reads index 2. The model must lie in 1 to
    // modelCount, as nothing here checks it.
    const int products[UpdateFiles::modelCount] = { DeviceIds::productA5, DeviceIds::productB5, DeviceIds::productTide };
    return products[model - 1];
}
} // namespace

EmulatedController::EmulatedController(UmockdevBed& bed, int model, int unplugAtReport)
    : m_bed(bed), m_model(model), m_emulator(ControllerEmulator::defaultBlockSize, faultPlan(unplugAtReport))
{
}

void EmulatedController::plug()
{
    plug(true);
}

void EmulatedController::plugRootOnly()
{
    plug(false);
}

void EmulatedController::plug(bool openable)
{
    unplug();
    UmockdevBed::Controller description;
    description.vendorId = DeviceIds::vendorId;
    description.productId = productId(m_model);
    description.release = releaseNumber;
    description.openable = openable;
    m_plugs.push_back(std::make_unique<EmulatorOnBed>(m_bed, m_emulator, description));
    m_plugged = true;
}

void EmulatedController::unplug()
{
    // The bus ignores a controller that the fault plan has unplugged already.
    if (m_plugged)
        m_bed.unplug(m_plugs.back()->id());
    m_plugged = false;
}

std::string EmulatedController::devnode() const
{
    // Before the first plugging there is no id to ask the bus for; after an unplug the last
    // plugging's id is still used.
    return m_plugs.empty() ? std::string() : m_bed.devnode(m_plugs.back()->id());
}

EmulatedController::Outcome EmulatedController::outcome(const juce::File& updateFolder) const
{
    Outcome outcome;
    outcome.reports = static_cast<int>(m_emulator.reports().size());
    outcome.errors = static_cast<int>(m_emulator.errors().size());
    for (int image = 0; image < UpdateFiles::imageCount; ++image)
        outcome.intact[image] =
            m_emulator.matchesFile(image, updateFolder.getChildFile(UpdateFiles::fileName(m_model, image)));
    return outcome;
}
