#pragma once

#include "HidConnection.h"
#include "HidTransport.h"

#include <sys/types.h>

#include <memory>

class InputReader;

// One opened hidraw node, locked for this program and read by an InputReader of its own. The
// node closes when its last holder lets go (see HidConnection).
class HidrawDevice : public HidConnection
{
public:
    // The longest output report: hidraw takes at most 16384 bytes in one write (the kernel's
    // HID_MAX_BUFFER_SIZE), the report ID byte included.
    static constexpr unsigned int maxReportSize = 16384 - 1;

    // The node opened, locked and read. Null when it cannot be opened, or when another program
    // holds it (see the lock in open()): `refusal` then says why; or when it cannot be read
    // (no thread to read it on: stderr says so, and `refusal` has no reason). Nothing is
    // printed about a refusal: a node tried again and again is told about once (tell()).
    static std::shared_ptr<HidrawDevice> open(const HidDeviceInfo& device, ReplyMailbox& replies,
                                              HidTransport::Refusal& refusal);
    // One line on stderr: the node, why it could not be opened and what to do.
    static void tell(const HidDeviceInfo& device, const HidTransport::Refusal& refusal);

    explicit HidrawDevice(int fd);
    ~HidrawDevice() override; // stops its reader, then closes the node
    HidrawDevice(const HidrawDevice&) = delete;
    HidrawDevice& operator=(const HidrawDevice&) = delete;

    int fd() const { return m_fd; }
    InputReader& reader() { return *m_reader; }

    // One input report into `buffer` (a longer report is cut to `size`); -1 with errno set when
    // none is waiting (EAGAIN) or the node failed.
    ssize_t readReport(unsigned char* buffer, size_t size) const;
    // At most maxReportSize bytes, with report ID 0 before them, in one write.
    bool write(const unsigned char* data, unsigned int size) override;
    void collectInput() override;

private:
    const int m_fd;
    std::unique_ptr<InputReader> m_reader;
};
