#include "UmockdevBed.h"

#include "PrintfString.h"

#include <juce_events/juce_events.h>
#include <umockdev.h>

#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <linux/hidraw.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <numeric>
#include <utility>

namespace
{
constexpr int sliceMs = 5;          // one turn of the message loop between two looks
constexpr int deliveryMs = 1000;    // bytes reach the node at once; this only bounds a failure
constexpr int usbBusType = 3;       // BUS_USB, in the name of the HID device
constexpr int usbIdMask = 0xFFFF;   // ids and release numbers are 16 bits

// The controller's report descriptor, which a HID stack that parses it (Wine's) asks for: one
// vendor-defined collection with a 64-byte input report and a 32-byte output report, unnumbered.
const uint8_t reportDescriptor[] = {
    0x06, 0x00, 0xFF, // usage page: vendor-defined
    0x09, 0x01,       // usage 1
    0xA1, 0x01,       // collection: application
    0x15, 0x00,       //   logical minimum 0
    0x26, 0xFF, 0x00, //   logical maximum 255
    0x75, 0x08,       //   report size: 8 bits
    0x95, 0x40,       //   report count: 64
    0x09, 0x01,       //   usage 1
    0x81, 0x02,       //   input: data, variable, absolute
    0x95, 0x20,       //   report count: 32
    0x09, 0x01,       //   usage 1
    0x91, 0x02,       //   output: data, variable, absolute
    0xC0,             // end of collection
};
constexpr int terminalBufferBytes = 4095; // what the node's line discipline holds unread at most
constexpr size_t scrapBytes = 256;        // bytes dropped from the node per read

using Clock = std::chrono::steady_clock;

[[noreturn]] void fail(const std::string& what)
{
    std::fprintf(stderr, "UmockdevBed: %s\n", what.c_str());
    std::abort();
}

size_t bytesWaiting(int fd)
{
    int count = 0;
    return ioctl(fd, FIONREAD, &count) == 0 ? static_cast<size_t>(count) : 0;
}

// Waits until `fd` holds at least `bytes` unread bytes (or the deadline passes).
void awaitBytes(int fd, size_t bytes)
{
    const auto deadline = Clock::now() + std::chrono::milliseconds(deliveryMs);
    while (bytesWaiting(fd) < bytes && Clock::now() < deadline)
    {
        pollfd ready { fd, POLLIN, 0 };
        poll(&ready, 1, sliceMs); // the node turns readable at the first byte; look again after
    }
}

// Reads and drops `bytes` bytes of `fd`, as they arrive.
void discardBytes(int fd, size_t bytes)
{
    const auto deadline = Clock::now() + std::chrono::milliseconds(deliveryMs);
    uint8_t scrap[scrapBytes];
    while (bytes > 0 && Clock::now() < deadline)
    {
        const ssize_t got = read(fd, scrap, std::min(bytes, sizeof(scrap)));
        if (got > 0)
            bytes -= static_cast<size_t>(got);
        else if (got == 0 || errno != EAGAIN)
            return;
        else
        {
            pollfd ready { fd, POLLIN, 0 };
            poll(&ready, 1, sliceMs);
        }
    }
}

// A program that leads a session without a terminal and opens a terminal without O_NOCTTY takes
// it as its controlling terminal, and is then ended (SIGHUP) by the terminal's hang-up. Wine's
// driver host, which reads hidraw nodes for Windows programs, is such a program; a real hidraw
// node is no terminal. So a process of the bed's own takes the terminal first, in a session of
// its own, and is the one that the hang-up ends. After fork only system calls: the test has
// threads, and umockdev wraps the library's ioctl, read and close. The keeper says it holds the
// terminal by stopping itself, which needs no descriptor that ThreadSanitizer would see the
// message thread's libraries take over later.
pid_t startTerminalKeeper(int terminal)
{
    const pid_t keeper = fork();
    if (keeper == 0)
    {
        if (syscall(SYS_setsid) < 0 || syscall(SYS_ioctl, terminal, TIOCSCTTY, 0) != 0)
            syscall(SYS_exit_group, 1);
        syscall(SYS_close_range, 0, ~0U, 0);
        syscall(SYS_kill, syscall(SYS_getpid), SIGSTOP);
        for (;;)
            syscall(SYS_ppoll, nullptr, 0, nullptr, nullptr, 0); // until a signal ends it
    }
    int status = 0;
    const bool keeping = keeper > 0 && waitpid(keeper, &status, WUNTRACED) == keeper && WIFSTOPPED(status);
    if (!keeping)
        fail("cannot give the terminal a session");
    kill(keeper, SIGCONT);
    return keeper;
}
} // namespace

struct UmockdevBed::Device
{
    UmockdevBed* bed;
    int id;
    Controller controller;
    std::string node;                  // /dev/hidrawN
    std::string target;                // what the node really is: a terminal, or a plain file
    std::vector<std::string> syspaths; // from the hidraw node up to the USB device
    int master = -1;                   // the controller's end of the node; closed on hang-up
    int peer = -1;                     // the bed's own opening of the node: keeps the bytes in
                                       // the node in step with `unread`, and its number taken
    pid_t keeper = -1;                 // holds the terminal as its controlling terminal
    UMockdevIoctlBase* handler = nullptr;
    bool plugged = true;
    bool hungUp = false;
    bool holding = false;
    bool failing = false; // the next write fails
    std::vector<UMockdevIoctlClient*> heldWrites; // writers blocked until releaseWrites()
    Responder responder;
    std::deque<std::vector<uint8_t>> unread; // input reports in the node, oldest first
    std::vector<std::vector<uint8_t>> writes;
};

UmockdevBed::UmockdevBed() : m_testbed(umockdev_testbed_new())
{
    if (!umockdev_in_mock_environment())
        fail("run the test under umockdev-wrapper");
}

UmockdevBed::~UmockdevBed()
{
    for (int id = 0; id < static_cast<int>(m_devices.size()); ++id)
        releaseWrites(id);
    g_object_unref(m_testbed);
    for (auto& device : m_devices)
    {
        closeNode(*device);
        if (device->peer >= 0)
            close(device->peer);
        if (device->handler != nullptr)
            g_object_unref(device->handler);
    }
}

UmockdevBed::Device& UmockdevBed::device(int id) const
{
    if (id < 0 || id >= static_cast<int>(m_devices.size()))
        fail(printfString("no controller %d", id));
    return *m_devices[static_cast<size_t>(id)];
}

int UmockdevBed::plug(const Controller& controller, Responder responder)
{
    const std::lock_guard<std::mutex> bus(m_busLock);
    auto added = std::make_unique<Device>();
    added->bed = this;
    added->controller = controller;
    added->responder = std::move(responder);
    {
        const std::lock_guard<std::mutex> lock(m_lock);
        added->id = static_cast<int>(m_devices.size()); // ids and node numbers are never used twice
    }

    const int number = added->id;
    const auto usbName = printfString("%d-%s", controller.bus, controller.port.c_str());
    const auto usbPath = printfString("/devices/usb%d/%s", controller.bus, usbName.c_str());
    const auto interfacePath = usbPath + "/" + usbName + ":1.0";
    const auto hidPath = interfacePath + printfString("/%04X:%04X:%04X.%04X", usbBusType, controller.vendorId & usbIdMask,
                                                controller.productId & usbIdMask, number + 1);
    const auto hidrawPath = hidPath + printfString("/hidraw/hidraw%d", number);
    added->node = printfString("/dev/hidraw%d", number);
    for (const auto& path : { hidrawPath, hidPath, interfacePath, usbPath })
        added->syspaths.push_back("/sys" + path);

    Device& device = *added;
    {
        const std::lock_guard<std::mutex> lock(m_lock);
        m_devices.push_back(std::move(added));
    }

    // The node exists before udev announces it, as devtmpfs makes it on a real system.
    createNode(device);

    // The uevent properties (E:) beside the attributes are what Wine's HID bus reads: the ids
    // and name of the HID device, the product line with the release number of the nearest USB
    // parent, which is the interface (it carries the line of its device, as on a real system).
    const int vendor = controller.vendorId & usbIdMask;
    const int product = controller.productId & usbIdMask;
    const int release = controller.release & usbIdMask;
    const auto description = printfString("P: %s\nE: SUBSYSTEM=usb\nE: DEVTYPE=usb_device\nE: PRODUCT=%x/%x/%x\n"
                                          "A: idVendor=%04x\nA: idProduct=%04x\nA: bcdDevice=%04x\n"
                                          "A: busnum=%d\nA: devpath=%s\n\n",
                                          usbPath.c_str(), vendor, product, release, vendor, product, release,
                                          controller.bus, controller.port.c_str())
        + printfString("P: %s\nE: SUBSYSTEM=usb\nE: DEVTYPE=usb_interface\nE: PRODUCT=%x/%x/%x\n\n",
                       interfacePath.c_str(), vendor, product, release)
        + printfString("P: %s\nE: SUBSYSTEM=hid\nE: HID_ID=%04X:%08X:%08X\nE: HID_NAME=KRM controller\n"
                       "E: HID_UNIQ=%s\n\n",
                       hidPath.c_str(), usbBusType, vendor, product, usbName.c_str())
        + printfString("P: %s\nE: SUBSYSTEM=hidraw\nE: DEVNAME=%s\n\n", hidrawPath.c_str(), device.node.c_str());
    GError* error = nullptr;
    if (!umockdev_testbed_add_from_string(m_testbed, description.c_str(), &error))
        fail(printfString("cannot add %s: %s", device.node.c_str(), error->message));
    return device.id;
}

void UmockdevBed::createNode(Device& device)
{
    gchar* rootDir = umockdev_testbed_get_root_dir(m_testbed);
    const std::string root = rootDir;
    g_free(rootDir);
    const auto nodeFile = root + device.node;
    mkdir((root + "/dev").c_str(), S_IRWXU | S_IRGRP | S_IXGRP | S_IROTH | S_IXOTH);

    if (!device.controller.openable)
    {
        // A plain file without any permission stands for a node left to root.
        const int fd = open(nodeFile.c_str(), O_CREAT | O_WRONLY | O_CLOEXEC, 0);
        if (fd < 0)
            fail("cannot create " + nodeFile);
        close(fd);
        const std::lock_guard<std::mutex> lock(m_lock);
        device.target = nodeFile;
        return;
    }

    // A terminal pair stands for the node: the bed writes input reports into its end, so that
    // the program's poll() sees them; umockdev hands each read and write to the handlers below.
    const int master = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC | O_NONBLOCK);
    if (master < 0 || grantpt(master) != 0 || unlockpt(master) != 0)
        fail("cannot open a terminal pair");
    // The bed's own opening of the node's end comes from the master itself: opening its path
    // would go through umockdev.
    const int peer = ioctl(master, TIOCGPTPEER, O_RDWR | O_NOCTTY | O_CLOEXEC | O_NONBLOCK);
    termios raw {};
    if (peer < 0 || tcgetattr(peer, &raw) != 0)
        fail("cannot open the terminal's end");
    cfmakeraw(&raw);
    tcsetattr(peer, TCSANOW, &raw);
    char terminal[PATH_MAX];
    if (ptsname_r(master, terminal, sizeof(terminal)) != 0 || symlink(terminal, nodeFile.c_str()) != 0)
        fail("cannot link " + nodeFile);

    auto* handler = UMOCKDEV_IOCTL_BASE(g_object_new(UMOCKDEV_TYPE_IOCTL_BASE, nullptr));
    g_signal_connect(handler, "handle-write", G_CALLBACK(handleWrite), &device);
    g_signal_connect(handler, "handle-read", G_CALLBACK(handleRead), &device);
    g_signal_connect(handler, "handle-ioctl", G_CALLBACK(handleIoctl), &device);
    GError* error = nullptr;
    if (!umockdev_testbed_attach_ioctl(m_testbed, device.node.c_str(), handler, &error))
        fail(printfString("cannot attach to %s: %s", device.node.c_str(), error->message));

    const pid_t keeper = startTerminalKeeper(peer);

    const std::lock_guard<std::mutex> lock(m_lock);
    device.master = master;
    device.peer = peer;
    device.keeper = keeper;
    device.target = terminal;
    device.handler = handler;
}

void UmockdevBed::unplug(int id)
{
    const std::lock_guard<std::mutex> bus(m_busLock);
    hangUp(id);
    std::vector<std::string> syspaths;
    {
        const std::lock_guard<std::mutex> lock(m_lock);
        auto& gone = device(id);
        if (!gone.plugged)
            return;
        gone.plugged = false;
        syspaths = gone.syspaths;
    }
    // umockdev sends no event of its own on removal: announce first, then take the sysfs
    // entries away, deepest first.
    for (const auto& path : syspaths)
        umockdev_testbed_uevent(m_testbed, path.c_str(), "remove");
    for (const auto& path : syspaths)
        umockdev_testbed_remove_device(m_testbed, path.c_str());
}

void UmockdevBed::hangUp(int id)
{
    const std::lock_guard<std::mutex> lock(m_lock);
    auto& dying = device(id);
    dying.hungUp = true;
    dying.unread.clear();
    if (!dying.holding)
        closeNode(dying);
}

void UmockdevBed::closeNode(Device& device)
{
    // Closing the controller's end hangs the node up. The bed keeps its own opening, so the
    // terminal's number is not given to a controller plugged in later.
    if (device.master >= 0)
        close(std::exchange(device.master, -1));
    if (device.keeper > 0)
    {
        kill(device.keeper, SIGKILL); // the hang-up has ended it already, or it ends now
        waitpid(std::exchange(device.keeper, -1), nullptr, 0);
    }
}

void UmockdevBed::announce(int id, const char* action)
{
    const std::lock_guard<std::mutex> bus(m_busLock);
    std::string syspath;
    {
        const std::lock_guard<std::mutex> lock(m_lock);
        syspath = device(id).syspaths.front();
    }
    umockdev_testbed_uevent(m_testbed, syspath.c_str(), action);
}

void UmockdevBed::setResponder(int id, Responder responder)
{
    const std::lock_guard<std::mutex> lock(m_lock);
    device(id).responder = std::move(responder);
}

void UmockdevBed::holdWrites(int id)
{
    const std::lock_guard<std::mutex> lock(m_lock);
    device(id).holding = true;
}

void UmockdevBed::releaseWrites(int id)
{
    std::vector<UMockdevIoctlClient*> writes;
    bool present;
    {
        const std::lock_guard<std::mutex> lock(m_lock);
        auto& released = device(id);
        released.holding = false;
        writes.swap(released.heldWrites);
        present = released.plugged && !released.hungUp;
        if (!present)
            closeNode(released);
    }
    for (auto* client : writes)
    {
        completeWrite(client, present);
        g_object_unref(client);
    }
}

void UmockdevBed::completeWrite(UMockdevIoctlClient* client, bool present)
{
    if (present)
        umockdev_ioctl_client_complete(client, static_cast<glong>(umockdev_ioctl_client_get_arg(client)->data_len), 0);
    else
        umockdev_ioctl_client_complete(client, -1, ENODEV);
}

void UmockdevBed::failWrite(int id)
{
    const std::lock_guard<std::mutex> lock(m_lock);
    device(id).failing = true;
}

bool UmockdevBed::sendInput(int id, const std::vector<uint8_t>& report)
{
    const std::lock_guard<std::mutex> lock(m_lock);
    return queueInput(device(id), report);
}

bool UmockdevBed::queueInput(Device& device, const std::vector<uint8_t>& report)
{
    if (!device.plugged || device.hungUp || device.master < 0 || report.empty())
        return false;
    // Never blocks: a node whose reader has stopped takes no more.
    if (write(device.master, report.data(), report.size()) != static_cast<ssize_t>(report.size()))
        return false;

    device.unread.push_back(report);
    const size_t inNode = std::accumulate(device.unread.begin(), device.unread.end(), size_t { 0 },
                                          [](size_t sum, const std::vector<uint8_t>& r) { return sum + r.size(); });
    awaitBytes(device.peer, std::min<size_t>(inNode, terminalBufferBytes));
    return true;
}

int UmockdevBed::handleWrite(UMockdevIoctlBase*, UMockdevIoctlClient* client, Device* device)
{
    UmockdevBed& bed = *device->bed;
    UMockdevIoctlData* data = umockdev_ioctl_client_get_arg(client);
    const std::vector<uint8_t> report(data->data, data->data + data->data_len);

    Responder responder;
    {
        const std::lock_guard<std::mutex> lock(bed.m_lock);
        if (!device->plugged || device->hungUp)
        {
            completeWrite(client, false);
            return TRUE;
        }
        device->writes.push_back(report);
        responder = device->responder;
    }

    // The responder runs without the lock: it may plug, unplug or send reports itself.
    if (responder && !report.empty())
    {
        const auto reply = responder(report.data() + 1, report.size() - 1);
        if (!reply.empty())
            bed.sendInput(device->id, reply);
    }

    bool present;
    {
        const std::lock_guard<std::mutex> lock(bed.m_lock);
        present = device->plugged && !device->hungUp;
        if (present && std::exchange(device->failing, false))
        {
            umockdev_ioctl_client_complete(client, -1, EPIPE);
            return TRUE;
        }
        if (present && device->holding)
        {
            device->heldWrites.push_back(UMOCKDEV_IOCTL_CLIENT(g_object_ref(client)));
            return TRUE;
        }
    }
    completeWrite(client, present);
    return TRUE;
}

int UmockdevBed::handleIoctl(UMockdevIoctlBase*, UMockdevIoctlClient* client, Device*)
{
    // The report descriptor's size, then the descriptor; every other request is the terminal's.
    const gulong request = umockdev_ioctl_client_get_request(client);
    hidraw_report_descriptor descriptor {};
    descriptor.size = sizeof(reportDescriptor);
    std::copy(std::begin(reportDescriptor), std::end(reportDescriptor), descriptor.value);
    int size = static_cast<int>(descriptor.size);
    uint8_t* answer;
    gsize length;
    if (request == HIDIOCGRDESCSIZE)
    {
        answer = reinterpret_cast<uint8_t*>(&size);
        length = sizeof(size);
    }
    else if (request == HIDIOCGRDESC)
    {
        answer = reinterpret_cast<uint8_t*>(&descriptor);
        length = sizeof(descriptor);
    }
    else
    {
        return FALSE;
    }
    GError* error = nullptr;
    UMockdevIoctlData* target = umockdev_ioctl_data_resolve(umockdev_ioctl_client_get_arg(client), 0, length, &error);
    if (target == nullptr)
    {
        g_clear_error(&error);
        umockdev_ioctl_client_complete(client, -1, EFAULT);
        return TRUE;
    }
    umockdev_ioctl_data_update(target, 0, answer, static_cast<gint>(length));
    umockdev_ioctl_client_complete(client, 0, 0);
    return TRUE;
}

int UmockdevBed::handleRead(UMockdevIoctlBase*, UMockdevIoctlClient* client, Device* device)
{
    UmockdevBed& bed = *device->bed;
    std::vector<uint8_t> report;
    {
        const std::lock_guard<std::mutex> lock(bed.m_lock);
        if (!device->plugged || device->hungUp)
        {
            umockdev_ioctl_client_complete(client, -1, EIO);
            return TRUE;
        }
        // A node that has nothing waits only for a blocking reader; nobody here reads that way.
        if (device->unread.empty())
        {
            umockdev_ioctl_client_complete(client, -1, EAGAIN);
            return TRUE;
        }
        report = std::move(device->unread.front());
        device->unread.pop_front();
        // One read takes one whole report off the node, also when the reader asked for less.
        discardBytes(device->peer, report.size());
    }

    UMockdevIoctlData* data = umockdev_ioctl_client_get_arg(client);
    const size_t length = std::min(report.size(), static_cast<size_t>(data->data_len));
    umockdev_ioctl_data_update(data, 0, report.data(), static_cast<gint>(length));
    umockdev_ioctl_client_complete(client, static_cast<glong>(length), 0);
    return TRUE;
}

size_t UmockdevBed::unreadInputs(int id) const
{
    const std::lock_guard<std::mutex> lock(m_lock);
    return device(id).unread.size();
}

std::vector<std::vector<uint8_t>> UmockdevBed::writes(int id) const
{
    const std::lock_guard<std::mutex> lock(m_lock);
    return device(id).writes;
}

std::string UmockdevBed::devnode(int id) const
{
    const std::lock_guard<std::mutex> lock(m_lock);
    return device(id).node;
}

int UmockdevBed::openCount(int id) const
{
    std::string target;
    int own;
    {
        const std::lock_guard<std::mutex> lock(m_lock);
        target = device(id).target;
        own = device(id).peer;
    }

    int count = 0;
    DIR* fds = opendir("/proc/self/fd");
    if (fds == nullptr)
        fail("cannot list /proc/self/fd");
    while (const dirent* entry = readdir(fds))
    {
        const int fd = std::atoi(entry->d_name);
        char link[PATH_MAX];
        const ssize_t length = readlinkat(dirfd(fds), entry->d_name, link, sizeof(link) - 1);
        if (length <= 0 || fd == own)
            continue;
        // A terminal whose controller hung up reads as "/dev/pts/N (deleted)".
        const std::string opened(link, static_cast<size_t>(length));
        if (opened == target || opened == target + " (deleted)")
            ++count;
    }
    closedir(fds);
    return count;
}
