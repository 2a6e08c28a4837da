#pragma once

#include "HidConnection.h"
#include "HidTransport.h"

#include <memory>
#include <string>

// One opened HID interface; it closes when its last holder lets go (see HidConnection). Its
// input reports are read by the transport's ReportReader through an opening of its own.
class WinHidDevice : public HidConnection
{
public:
    // How long a send may take before it is given up (a controller that stops taking reports).
    static constexpr unsigned long writeTimeoutMs = 5000;

    // Null when the interface cannot be opened; `refusal` then says why. Nothing is printed: an
    // interface tried again and again is told about once (tell()). The device is opened for
    // overlapped reading and writing and shared for reading only, so no other program can
    // write to it while it is held (and it is not taken while another program writes to it).
    static std::shared_ptr<WinHidDevice> open(const HidDeviceInfo& device, HidTransport::Refusal& refusal);
    // One line on stderr: the interface, why it could not be opened and what to do.
    static void tell(const HidDeviceInfo& device, const HidTransport::Refusal& refusal);

    WinHidDevice(std::wstring path, void* handle, unsigned int inputLength, unsigned int outputLength);
    ~WinHidDevice() override;
    WinHidDevice(const WinHidDevice&) = delete;
    WinHidDevice& operator=(const WinHidDevice&) = delete;

    const std::wstring& path() const { return m_path; }
    // The lengths Windows reads and writes in, report ID byte included.
    unsigned int inputLength() const { return m_inputLength; }

    // Padded to the device's output report length; blocks until the device took it, refused it
    // or writeTimeoutMs passed.
    bool write(const unsigned char* data, unsigned int size) override;
    // Reports reach the mailbox on the message thread here, where the reader's messages arrive:
    // none waits anywhere else.
    void collectInput() override {}

private:
    const std::wstring m_path;
    void* const m_handle;
    const unsigned int m_inputLength;
    const unsigned int m_outputLength;
};
