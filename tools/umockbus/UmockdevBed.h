#pragma once


#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

typedef struct _UMockdevTestbed UMockdevTestbed;
typedef struct _UMockdevIoctlBase UMockdevIoctlBase;
typedef struct _UMockdevIoctlClient UMockdevIoctlClient;

// A USB bus emulated under umockdev, for tests of code that finds HID controllers with libudev
// and talks to their hidraw nodes, and for the demo (run under umockdev-wrapper; a program
// started as a child inherits the bus with the environment). It plugs and
// unplugs controllers, answers each output report written to a node with a computed input
// report, and sends input reports of its own. Create it before any udev object of the code
// under test. Every member may be called from any thread, also from inside a responder.
class UmockdevBed
{
public:
    struct Controller
    {
        int vendorId = 0;
        int productId = 0;
        int release = 0x0100;   // bcdDevice
        int bus = 1;
        std::string port = "1"; // the USB port chain, as sysfs writes it: "2", "1.4"
        bool openable = true;   // false: the node exists, but only root may open it
    };

    // Computes the answer to one output report; `report` is what follows the report-ID byte.
    // An empty answer sends nothing. Runs on umockdev's thread, while the writer waits; it
    // must not wait for the message thread, whose reads of the node wait for it.
    using Responder = std::function<std::vector<uint8_t>(const uint8_t* report, size_t length)>;

    UmockdevBed();
    ~UmockdevBed();
    UmockdevBed(const UmockdevBed&) = delete;
    UmockdevBed& operator=(const UmockdevBed&) = delete;

    // Plugs a controller in and returns its id. Its node is a new /dev/hidrawN every time, also
    // when the same controller comes back.
    int plug(const Controller& controller, Responder responder = {});
    // The controller leaves the bus: its node hangs up, then udev reports the removal and its
    // sysfs entries go.
    void unplug(int id);
    // Only the node hangs up, as when a controller dies: reads fail with EIO, writes with
    // ENODEV, poll reports POLLHUP. udev is not told; unplug() does that later.
    void hangUp(int id);
    // Sends a udev event for the controller's node again ("add", "change").
    void announce(int id, const char* action);
    void setResponder(int id, Responder responder);
    // From now on a write to the node is taken and answered, but the writer stays blocked in
    // it until releaseWrites(): a send in flight. Released writes fail if the controller has
    // left the bus meanwhile. umockdev serves one call at a time per open node, so a read of
    // the node waits behind a held write: while writes are held, the node's hang-up waits for
    // the release, and a test sends no input reports to it.
    void holdWrites(int id);
    void releaseWrites(int id);
    // The write being answered (when called from the responder), or else the next write to the
    // node, fails with EPIPE, as on a stalled endpoint; the controller stays on the bus.
    void failWrite(int id);
    // Sends one input report of any length; on return it is waiting in the node. False when
    // the controller is not plugged in or its node holds too much unread already.
    bool sendInput(int id, const std::vector<uint8_t>& report);

    // How many input reports wait in the node, not read yet.
    size_t unreadInputs(int id) const;
    // The output reports written to the controller so far, each with its report-ID byte.
    std::vector<std::vector<uint8_t>> writes(int id) const;
    std::string devnode(int id) const;
    // How many file descriptors of this process have the controller's node open.
    int openCount(int id) const;


private:
    struct Device;

    Device& device(int id) const;
    void createNode(Device& device);
    static void closeNode(Device& device);
    bool queueInput(Device& device, const std::vector<uint8_t>& report);
    static void completeWrite(UMockdevIoctlClient* client, bool present);
    static int handleWrite(UMockdevIoctlBase* handler, UMockdevIoctlClient* client, Device* device);
    static int handleRead(UMockdevIoctlBase* handler, UMockdevIoctlClient* client, Device* device);
    static int handleIoctl(UMockdevIoctlBase* handler, UMockdevIoctlClient* client, Device* device);

    UMockdevTestbed* m_testbed;
    mutable std::mutex m_lock; // the devices and their state
    std::mutex m_busLock;      // the test bed's sysfs tree and events: one change at a time
    std::vector<std::unique_ptr<Device>> m_devices; // by id; never shrinks
};
