#pragma once

#include "ControllerEmulator.h"
#include "FirmwareTransfer.h"

#include <algorithm>
#include <vector>

// Carries the transfer's reports straight to the emulator, with no threads in between. A reply
// that would arrive after the transfer's time limit counts as missing; so does no reply at a
// wait without limit, which on a device would last until the controller is removed. Like the
// device controller, a short reply leaves the older bytes behind it in place. A report the
// controller sent of its own comes before the next reply, unless the host drops it first. The
// host sends a record again for as long as the controller asks, so a budget of reports keeps a
// misbehaving controller from hanging the test. The waits asked for and the progress shown are
// kept.
class DirectLink
{
public:
    static constexpr int reportBudget = 10000;

    explicit DirectLink(ControllerEmulator& device) : m_device(device) {}

    FirmwareTransfer::Link link()
    {
        return { [this](const unsigned char* report, int size) {
                    m_last = m_device.receive(report, size);
                    return !m_last.sendFails;
                },
                 [this](int timeoutMs, unsigned char* reply) { return deliver(timeoutMs, reply); },
                 [this] {
                     m_stray.clear();
                     std::fill(std::begin(m_held), std::end(m_held), 0);
                 },
                 [this](double value) { progress.push_back(value); } };
    }

    // The controller sends `report` of its own before the host's next report goes out.
    void sendStray(std::vector<uint8_t> report) { m_stray = std::move(report); }

    std::vector<int> waits;
    std::vector<double> progress;

private:
    bool deliver(int timeoutMs, unsigned char* reply)
    {
        waits.push_back(timeoutMs);
        if (!m_stray.empty())
        {
            std::copy_n(m_stray.begin(), std::min<size_t>(m_stray.size(), sizeof m_held), m_held);
            m_stray.clear();
            std::copy_n(m_held, Report::replyBytesRead, reply);
            return true;
        }
        const bool late = timeoutMs != FirmwareTransfer::noTimeout && m_last.delayMs > timeoutMs;
        if (m_last.reply.empty() || late || ++m_delivered > reportBudget)
            return false;
        std::copy_n(m_last.reply.begin(), std::min<size_t>(m_last.reply.size(), sizeof m_held), m_held);
        std::copy_n(m_held, Report::replyBytesRead, reply);
        return true;
    }

    ControllerEmulator& m_device;
    ControllerEmulator::Response m_last;
    std::vector<uint8_t> m_stray;
    int m_delivered = 0;
    unsigned char m_held[Report::replyBytesRead] = {};
};
