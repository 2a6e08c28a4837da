#pragma once

#include <string>
#include <vector>

struct udev;
struct udev_device;

// What the backend knows of one hidraw node: where it is, which controller it belongs to and
// where that controller sits on the USB bus. Read from udev; a value that udev does not have
// (no USB parent, a missing attribute) reads as 0 or empty.
struct HidDeviceInfo
{
    std::string syspath; // identifies the node, also in a removal event whose USB parent is gone
    std::string devnode; // /dev/hidrawN
    int vendorId = 0;
    int productId = 0;
    int release = 0;     // bcdDevice
    int busNumber = 0;
    std::string portPath; // the USB port chain, "2" or "1.4"

    static HidDeviceInfo fromUdevDevice(udev_device* device);
    // Every hidraw node present, in ascending location order.
    static std::vector<HidDeviceInfo> listPresent(udev* context);

    // Location order: bus number, then the port chain compared port by port (2 < 2.3 < 10).
    bool isLocatedBefore(const HidDeviceInfo& other) const;
};
