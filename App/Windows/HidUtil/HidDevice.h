#pragma once

#include "HidDeviceInfo.h"
#include "OpenFailure.h"

#include <memory>

// One opened HID interface. Shared between the message thread, which reads its input reports,
// and the thread that sends an output report, so that a removal that overlaps a send cannot
// close the handle under the sender: the handle closes when its last holder lets go.
class HidDevice
{
public:
    // How long a send may take before it is given up (a controller that stops taking reports).
    static constexpr unsigned long writeTimeoutMs = 5000;

    // Why an interface could not be opened: the reason the screen gives, and Windows' error.
    struct Refusal
    {
        OpenFailure reason = OpenFailure::none;
        unsigned long error = 0;
    };

    // Null when the interface cannot be opened; `refusal` then says why. Nothing is printed: an
    // interface tried again and again is told about once (tell()). The device is opened for
    // overlapped reading and writing and shared for reading only, so no other program can
    // write to it while it is held (and it is not taken while another program writes to it).
    static std::shared_ptr<HidDevice> open(const HidDeviceInfo& info, Refusal& refusal);
    // One line on stderr: the interface, why it could not be opened and what to do.
    static void tell(const std::wstring& path, const Refusal& refusal);

    HidDevice(const HidDeviceInfo& info, void* handle, unsigned int inputLength, unsigned int outputLength);
    ~HidDevice();
    HidDevice(const HidDevice&) = delete;
    HidDevice& operator=(const HidDevice&) = delete;

    const HidDeviceInfo& info() const { return m_info; }
    void* handle() const { return m_handle; }
    // The lengths Windows reads and writes in, report ID byte included.
    unsigned int inputLength() const { return m_inputLength; }

    // Sends `size` bytes as one output report with report ID 0, padded to the device's output
    // report length; blocks until the device took it, refused it or writeTimeoutMs passed.
    bool writeReport(const unsigned char* data, unsigned int size) const;

private:
    const HidDeviceInfo m_info;
    void* const m_handle;
    const unsigned int m_inputLength;
    const unsigned int m_outputLength;
};
