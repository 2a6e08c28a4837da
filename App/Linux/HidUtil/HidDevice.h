#pragma once

#include "HidDeviceInfo.h"
#include "OpenFailure.h"

#include <sys/types.h>

#include <memory>

// One opened hidraw node. Shared between the message thread, which reads its input reports,
// and the thread that sends an output report, so that a removal that overlaps a send cannot
// close the node under the sender: the node closes when its last holder lets go.
class HidDevice
{
public:
    // The longest output report: hidraw takes at most 16384 bytes in one write (the kernel's
    // HID_MAX_BUFFER_SIZE), the report ID byte included.
    static constexpr unsigned int maxReportSize = 16384 - 1;
    // The most of one input report kept: the controllers send 64 bytes at most.
    static constexpr unsigned int inputReportSize = 64;

    // Why a node could not be opened: the reason the screen gives, and the system's error.
    struct Refusal
    {
        OpenFailure reason = OpenFailure::none;
        int error = 0;
    };

    // Null when the node cannot be opened, or when another program holds it (see the lock in
    // open()); `refusal` then says why. Nothing is printed: a node tried again and again is
    // told about once (tell()).
    static std::shared_ptr<HidDevice> open(const HidDeviceInfo& info, Refusal& refusal);
    // One line on stderr: the node, why it could not be opened and what to do.
    static void tell(const std::string& node, const Refusal& refusal);

    HidDevice(const HidDeviceInfo& info, int fd);
    ~HidDevice();
    HidDevice(const HidDevice&) = delete;
    HidDevice& operator=(const HidDevice&) = delete;

    const HidDeviceInfo& info() const { return m_info; }
    int fd() const { return m_fd; }

    // One input report into `buffer` (a longer report is cut to `size`); -1 with errno set when
    // none is waiting (EAGAIN) or the node failed.
    ssize_t readReport(unsigned char* buffer, size_t size) const;
    // Sends `size` bytes (at most maxReportSize) as one output report with report ID 0; blocks
    // until the kernel has sent or refused it.
    bool writeReport(const unsigned char* data, unsigned int size) const;

private:
    const HidDeviceInfo m_info;
    const int m_fd;
};
