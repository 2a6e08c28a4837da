// Transfer cost per record. The program's own transfer path (the update session's worker, the device
// controller with its HID backend, each answer handed over through its reply mailbox) against
// the least a host can do with the same emulated controller: one thread that writes a report,
// waits for the answer and reads it. Both send the same MAIN and USB images; a run is timed from
// Start (the baseline: its first report) until the final state is applied (its last answer).
//
//   bench_transfer inprocess                 the emulator in this process, behind HidCtrl's backend seam
//   umockdev-wrapper bench_transfer hidraw   the emulator on a umockdev bus, behind the hidraw backend
//
// It needs an X display: the program's side runs in a window, as in the program, so that its
// progress bar paints while the records go out.
#include "CheckValue.h"
#include "ControllerEmulator.h"
#include "DeviceIds.h"
#include "EmulatedHidBackend.h"
#include "ExecutableFile.h"
#include "Figures.h"
#include "PrintfString.h"
#include "Report.h"
#include "HidCtrl.h"
#include "MainComponent.h"
#include "MessageLoop.h"
#include "UmockdevBed.h"
#include "UpdateFileWriter.h"
#include "UpdateFiles.h"

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <thread>

namespace juce
{
// One turn of the message loop that sleeps until something happens: what runDispatchLoop
// repeats. That loop can be stopped only once per process; a benchmark needs it many times.
bool dispatchNextMessageOnSystemQueue(bool returnIfNoPendingMessages);
} // namespace juce

namespace
{
using Clock = std::chrono::steady_clock;
using Body = std::vector<uint8_t>;
using Bodies = Body[UpdateFiles::imageCount];

constexpr int model = 1;
constexpr int updateVersion = 100;
constexpr int runs = 9;       // pairs of a baseline run and a program run; medians are reported
constexpr int settleMs = 200; // the window appears and the bus settles before a run
constexpr int noTarget = 0;

struct Setting
{
    int latencyMs;
    int recordsPerImage;
    double minimumProgramRate; // records per second; noTarget for none
    double maximumTimeRatio;   // program time / baseline time; noTarget for none
};

// Enough records that a run lasts from a quarter of a second (the baseline in process) to a few
// seconds.
const std::vector<Setting> inProcessSettings = { { 0, 20000, 20000, noTarget }, { 1, 1000, noTarget, 1.02 } };
const std::vector<Setting> hidrawSettings = { { 0, 1000, noTarget, noTarget }, { 1, 500, noTarget, 1.02 } };

[[noreturn]] void fail(const std::string& what)
{
    std::fprintf(stderr, "bench_transfer: %s\n", what.c_str());
    std::exit(1);
}

double secondsSince(Clock::time_point start)
{
    return std::chrono::duration<double>(Clock::now() - start).count();
}

void runMessagesUntil(const std::function<bool()>& done)
{
    while (!done())
        juce::dispatchNextMessageOnSystemQueue(false);
}

void settle()
{
    juce::MessageManager::getInstance()->runDispatchLoopUntil(settleMs);
}

void sleepFor(int latencyMs)
{
    std::this_thread::sleep_for(std::chrono::milliseconds(latencyMs));
}

// A blocking way to the controller, for the baseline.
class Port
{
public:
    virtual ~Port() = default;
    virtual void write(const uint8_t* report) = 0; // Report::size bytes
    virtual void read(uint8_t* reply) = 0;         // ControllerEmulator::maxReplySize bytes
};

// Where the emulated controller sits. Its latency: it takes each report that long after the
// report was written, then answers at once (a full-speed device cannot answer before its next
// 1 ms frame).
class Bus
{
public:
    virtual ~Bus() = default;
    virtual const char* name() const = 0;
    // Puts `controller` on the bus, where the program's backend finds it.
    virtual void plug(ControllerEmulator& controller, int latencyMs) = 0;
    virtual void unplug() = 0;
    virtual std::unique_ptr<Port> open() = 0;
};

// The in-process emulated backend, slowed down by the controller's latency.
class LatentBackend : public HidBackend
{
public:
    LatentBackend(ControllerEmulator& controller, int latencyMs) : m_inner(controller, {}), m_latencyMs(latencyMs) {}

    bool initialize(HidHandler* handler, int model, ReplyMailbox& replies) override
    {
        return m_inner.initialize(handler, model, replies);
    }
    bool deviceMatching() override { return m_inner.deviceMatching(); }
    OpenFailure deviceOpenFailure() override { return m_inner.deviceOpenFailure(); }
    int deviceVersion() override { return m_inner.deviceVersion(); }
    unsigned int deviceInput(unsigned char* buffer, unsigned int size) override { return m_inner.deviceInput(buffer, size); }
    bool deviceOutput(const unsigned char* data, unsigned int size) override
    {
        sleepFor(m_latencyMs);
        return m_inner.deviceOutput(data, size);
    }
    void deviceDiscardInput() override { m_inner.deviceDiscardInput(); }
    void deviceCollectInput() override { m_inner.deviceCollectInput(); }
    void finalize() override { m_inner.finalize(); }

private:
    EmulatedHidBackend m_inner;
    const int m_latencyMs;
};

// The backend used directly on the message thread: write, then run the loop until the answer
// has been delivered, then read it.
class InProcessPort : public Port, private HidHandler
{
public:
    InProcessPort(ControllerEmulator& controller, int latencyMs) : m_backend(controller, latencyMs)
    {
        if (!m_backend.initialize(this, model, m_replies) || !m_backend.deviceMatching())
            fail("the in-process controller is not there");
    }
    ~InProcessPort() override { m_backend.finalize(); }

    void write(const uint8_t* report) override
    {
        m_answered = false;
        m_backend.deviceOutput(report, Report::size);
    }
    void read(uint8_t* reply) override
    {
        runMessagesUntil([this] { return m_answered; });
        m_backend.deviceInput(reply, ControllerEmulator::maxReplySize);
    }

private:
    void removalCallBack() override {}
    void matchingCallBack() override {}
    void inputCallBack() override { m_answered = true; }

    ReplyMailbox m_replies; // unread: the port reads the backend's latest report itself
    LatentBackend m_backend;
    bool m_answered = false;
};

class InProcessBus : public Bus
{
public:
    ~InProcessBus() override { unplug(); }
    const char* name() const override { return "in-process emulator"; }
    void plug(ControllerEmulator& controller, int latencyMs) override
    {
        m_controller = &controller;
        m_latencyMs = latencyMs;
        HidCtrl::setBackendFactory([&controller, latencyMs] { return std::make_unique<LatentBackend>(controller, latencyMs); });
    }
    void unplug() override { HidCtrl::setBackendFactory(nullptr); }
    std::unique_ptr<Port> open() override { return std::make_unique<InProcessPort>(*m_controller, m_latencyMs); }

private:
    ControllerEmulator* m_controller = nullptr;
    int m_latencyMs = 0;
};

// A hidraw node opened as any program would: blocking write, poll, read.
class HidrawPort : public Port
{
public:
    explicit HidrawPort(const std::string& devnode) : m_fd(::open(devnode.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC))
    {
        if (m_fd < 0)
            fail("cannot open " + devnode);
    }
    ~HidrawPort() override { ::close(m_fd); }

    void write(const uint8_t* report) override
    {
        uint8_t numbered[1 + Report::size] = {}; // report ID 0 first
        std::memcpy(numbered + 1, report, Report::size);
        if (::write(m_fd, numbered, sizeof numbered) != static_cast<ssize_t>(sizeof numbered))
            fail("a report could not be written");
    }
    void read(uint8_t* reply) override
    {
        pollfd ready { m_fd, POLLIN, 0 };
        if (::poll(&ready, 1, -1) != 1 || ::read(m_fd, reply, ControllerEmulator::maxReplySize) <= 0)
            fail("no answer could be read");
    }

private:
    const int m_fd;
};

class HidrawBus : public Bus
{
public:
    const char* name() const override { return "hidraw on umockdev"; }
    void plug(ControllerEmulator& controller, int latencyMs) override
    {
        UmockdevBed::Controller description;
        description.vendorId = DeviceIds::vendorId;
        description.productId = DeviceIds::productA5;
        m_id = m_bed.plug(description, [&controller, latencyMs](const uint8_t* report, size_t length) {
            sleepFor(latencyMs);
            return controller.receive(report, static_cast<int>(length)).reply;
        });
    }
    void unplug() override
    {
        m_bed.unplug(m_id);
        MessageLoop::settle();
    }
    std::unique_ptr<Port> open() override { return std::make_unique<HidrawPort>(m_bed.devnode(m_id)); }

private:
    UmockdevBed m_bed;
    int m_id = -1;
};

int recordCount(const Body& body)
{
    return static_cast<int>(body.size()) / UpdateFiles::recordSize;
}

// The least a host can do: write a report, wait for the answer, read it; one thread.
bool baselineTransfer(Port& port, const Bodies& bodies)
{
    uint8_t report[Report::size];
    uint8_t reply[ControllerEmulator::maxReplySize];
    for (int image = 0; image < UpdateFiles::imageCount; ++image)
    {
        const int count = recordCount(bodies[image]);
        std::memset(report, 0, sizeof report);
        report[Report::codeOffset] = Report::CMD_BEGIN;
        report[Report::targetOffset] = Report::targetOf(image);
        Report::putLittleEndian16(report + Report::valueOffset, count);
        port.write(report);
        port.read(reply);
        const int blockSize = Report::getLittleEndian16(reply + Report::valueOffset);
        if (reply[Report::codeOffset] != Report::RPL_READY || blockSize == 0)
            return false;

        report[Report::codeOffset] = Report::CMD_RECORD;
        for (int record = 0; record < count; ++record)
        {
            const int position = record % blockSize + 1;
            const uint8_t* bytes = bodies[image].data() + static_cast<size_t>(record) * UpdateFiles::recordSize;
            Report::putLittleEndian16(report + Report::valueOffset, position);
            std::memcpy(report + Report::dataOffset, bytes, UpdateFiles::recordSize);
            Report::putLittleEndian16(report + Report::checkOffset, calcCRC(bytes, UpdateFiles::recordSize));
            port.write(report);
            port.read(reply);
            const uint8_t expected = record == count - 1   ? Report::RPL_IMAGE_DONE
                                     : position == blockSize ? Report::RPL_BLOCK_DONE
                                                             : Report::RPL_RECORD_OK;
            if (reply[Report::codeOffset] != expected)
                return false;
        }
    }
    return true;
}

void checkReceived(const ControllerEmulator& controller, const Bodies& bodies, const char* who)
{
    for (int image = 0; image < UpdateFiles::imageCount; ++image)
        if (!controller.matchesBody(image, bodies[image]))
            fail(std::string(who) + ": the controller did not receive the images intact");
}

double baselineSeconds(Bus& bus, int latencyMs, const Bodies& bodies)
{
    ControllerEmulator controller;
    bus.plug(controller, latencyMs);
    settle();
    double seconds = 0.0;
    {
        const auto port = bus.open();
        const auto start = Clock::now();
        if (!baselineTransfer(*port, bodies))
            fail("baseline: the controller answered out of turn");
        seconds = secondsSince(start);
    }
    checkReceived(controller, bodies, "baseline");
    bus.unplug();
    return seconds;
}

double programSeconds(Bus& bus, int latencyMs, const Bodies& bodies)
{
    ControllerEmulator controller;
    bus.plug(controller, latencyMs);
    double seconds = 0.0;
    {
        MainComponent component;
        juce::DocumentWindow window("bench_transfer", BackgroundColour, 0);
        window.setContentNonOwned(&component, true);
        window.setUsingNativeTitleBar(true);
        window.setVisible(true);
        UpdateSession& session = component.session();
        settle();
        session.proceed(); // OK on the language screen: the controller is there, Start is offered
        if (session.sequence() != SEQ_READY)
            fail("program: the controller was not found");

        const auto start = Clock::now();
        session.proceed();
        // The final state is applied by the message that the worker's last post brought.
        runMessagesUntil([&session] { return session.sequence() == SEQ_COMPLETE || session.sequence() == SEQ_ERROR; });
        seconds = secondsSince(start);
        if (session.sequence() != SEQ_COMPLETE)
            fail("program: the update failed");
        window.clearContentComponent();
    }
    checkReceived(controller, bodies, "program");
    bus.unplug();
    return seconds;
}

void writeUpdateFiles(const Setting& setting, Bodies& bodies)
{
    const juce::File folder = getExecutableFile().getParentDirectory();
    for (int image = 0; image < UpdateFiles::imageCount; ++image)
    {
        bodies[image] = UpdateFileWriter::sampleBody(setting.recordsPerImage, static_cast<uint32_t>(image));
        if (!UpdateFileWriter::write(folder, model, image, updateVersion, bodies[image]))
            fail("cannot write the update files beside the benchmark");
    }
}

std::string rates(const Figures::Summary& s)
{
    return Figures::grouped(s.median) + " (" + Figures::grouped(s.min) + "–" + Figures::grouped(s.max) + ")";
}

void measure(Bus& bus, const Setting& setting)
{
    Bodies bodies;
    writeUpdateFiles(setting, bodies);
    const double records = static_cast<double>(UpdateFiles::imageCount) * setting.recordsPerImage;

    std::vector<double> baselineRates, programRates, timeRatios;
    for (int run = 0; run < runs; ++run)
    {
        const double baseline = baselineSeconds(bus, setting.latencyMs, bodies);
        const double program = programSeconds(bus, setting.latencyMs, bodies);
        baselineRates.push_back(records / baseline);
        programRates.push_back(records / program);
        timeRatios.push_back(program / baseline);
    }

    const auto ratio = Figures::summarise(timeRatios);
    const auto programRate = Figures::summarise(programRates);
    const std::string figure = printfString("Transfer, %s, %d ms device latency: records/s, median (range) of %d runs",
                                               bus.name(), setting.latencyMs, runs);
    const std::string measured = "program " + rates(programRate) + ", baseline " + rates(Figures::summarise(baselineRates))
                                 + printfString("; program time / baseline time %.3f (%.3f–%.3f)", ratio.median, ratio.min, ratio.max);
    if (setting.minimumProgramRate != noTarget)
        Figures::print(figure, measured, "program ≥ " + Figures::grouped(setting.minimumProgramRate) + " records/s",
                       programRate.median >= setting.minimumProgramRate);
    else if (setting.maximumTimeRatio != noTarget)
        Figures::print(figure, measured, printfString("program time ≤ %.2f × baseline", setting.maximumTimeRatio),
                       ratio.median <= setting.maximumTimeRatio);
    else
        Figures::print(figure, measured);
}
} // namespace

int main(int argc, char* argv[])
{
    const std::string where = argc == 2 ? argv[1] : "";
    if (where != "inprocess" && where != "hidraw")
        fail("usage: bench_transfer inprocess | umockdev-wrapper bench_transfer hidraw");
    if (std::getenv("DISPLAY") == nullptr)
        fail("needs an X display (bench/run.sh starts one)");

    juce::ScopedJuceInitialiser_GUI juce;
    const bool hidraw = where == "hidraw";
    std::unique_ptr<Bus> bus;
    if (hidraw)
        bus = std::make_unique<HidrawBus>();
    else
        bus = std::make_unique<InProcessBus>();
    for (const Setting& setting : hidraw ? hidrawSettings : inProcessSettings)
        measure(*bus, setting);
    return 0;
}
