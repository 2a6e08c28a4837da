#include "EmulatorOnBed.h"

EmulatorOnBed::EmulatorOnBed(UmockdevBed& bed, ControllerEmulator& controller,
                             const UmockdevBed::Controller& description)
    : m_bed(bed), m_controller(controller), m_description(description), m_id(plug())
{
}

int EmulatorOnBed::plug()
{
    return m_bed.plug(m_description, [this](const uint8_t* report, size_t length) { return respond(report, length); });
}

// Runs on umockdev's thread while the writer waits.
std::vector<uint8_t> EmulatorOnBed::respond(const uint8_t* report, size_t length)
{
    auto response = m_controller.receive(report, static_cast<int>(length));
    if (response.sendFails)
    {
        m_bed.failWrite(m_id);
        return {};
    }
    if (response.action != ControllerEmulator::Action::NONE)
    {
        m_bed.unplug(m_id);
        if (response.action == ControllerEmulator::Action::REPLUG)
            m_id = plug();
        return {};
    }
    if (response.delayMs > 0 && !response.reply.empty())
    {
        // The writer is not held up: the answer follows on its own, as from a slow controller.
        m_poster.post(response.delayMs, [this, id = m_id.load(), reply = std::move(response.reply)] {
            m_bed.sendInput(id, reply);
        });
        return {};
    }
    // An empty answer goes nowhere: the kernel drops empty reports before they reach hidraw.
    return response.reply;
}
