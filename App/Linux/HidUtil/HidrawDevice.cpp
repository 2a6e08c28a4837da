#include "HidrawDevice.h"

#include "InputReader.h"

#include "Notes.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <vector>

namespace
{
// Report ID 0 leads every output report of a device without numbered reports.
constexpr unsigned char unnumberedReportId = 0;

HidTransport::Refusal openRefused(int error)
{
    return { error == EACCES || error == EPERM ? OpenFailure::permission : OpenFailure::other,
             static_cast<unsigned long>(error) };
}

HidTransport::Refusal lockRefused(int error)
{
    return { error == EWOULDBLOCK ? OpenFailure::inUse : OpenFailure::other, static_cast<unsigned long>(error) };
}
} // namespace

void HidrawDevice::tell(const HidDeviceInfo& device, const HidTransport::Refusal& refusal)
{
    const char* node = device.name.c_str();
    switch (refusal.reason)
    {
    case OpenFailure::permission:
        note("permission denied opening the controller at %s. With the krm-updater "
             "package its udev rule (%s) is installed: unplug the controller and plug it in again "
             "while you are logged in at this computer's own screen and keyboard. From a source "
             "build, install the udev rule once with: sudo cmake --install build --component udev "
             "(then plug the controller in again)",
             node, KRM_UDEV_RULE);
        break;
    case OpenFailure::inUse:
        note("%s is in use by another program; close it, and the controller "
             "is taken as soon as it is free", node);
        break;
    case OpenFailure::other:
    case OpenFailure::none:
        note("cannot open %s: %s", node, std::strerror(static_cast<int>(refusal.error)));
        break;
    }
}

std::shared_ptr<HidrawDevice> HidrawDevice::open(const HidDeviceInfo& device, ReplyMailbox& replies,
                                                 HidTransport::Refusal& refusal)
{
    // Non-blocking, so that a call-back with nothing to read returns at once.
    // O_NOCTTY costs nothing on hidraw and keeps a node that is a terminal (as on the emulated
    // bus of the tests) from becoming the process's controlling terminal.
    const int fd = ::open(device.name.c_str(), O_RDWR | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0)
    {
        refusal = openRefused(errno);
        return nullptr;
    }
    // One writer per controller: records of two programs interleaved would spoil the firmware
    // of both. The lock goes with the descriptor, also when the program dies.
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0)
    {
        refusal = lockRefused(errno);
        ::close(fd);
        return nullptr;
    }
    auto opened = std::make_shared<HidrawDevice>(fd);
    opened->m_reader = std::make_unique<InputReader>(*opened, replies);
    if (!opened->m_reader->start())
    {
        note("cannot read %s: no thread to read it on", device.name.c_str());
        return nullptr;
    }
    return opened;
}

HidrawDevice::HidrawDevice(int fd) : m_fd(fd) {}

HidrawDevice::~HidrawDevice()
{
    m_reader.reset(); // it reads the node until it stops
    ::close(m_fd);
}

ssize_t HidrawDevice::readReport(unsigned char* buffer, size_t size) const
{
    ssize_t length;
    do
        length = ::read(m_fd, buffer, size);
    while (length < 0 && errno == EINTR);
    return length;
}

bool HidrawDevice::write(const unsigned char* data, unsigned int size)
{
    if (size > maxReportSize)
        return false; // hidraw would refuse it; and size + 1 must not wrap
    std::vector<unsigned char> report(size + 1);
    report[0] = unnumberedReportId;
    std::memcpy(report.data() + 1, data, size);

    ssize_t written;
    do
        written = ::write(m_fd, report.data(), report.size());
    while (written < 0 && errno == EINTR);
    return written == static_cast<ssize_t>(report.size());
}

void HidrawDevice::collectInput()
{
    m_reader->collect();
}
