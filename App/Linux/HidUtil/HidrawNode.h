#pragma once

#include "HidDeviceInfo.h"

#include <string>
#include <vector>

struct udev;
struct udev_device;

// What udev says of one hidraw node: which controller it belongs to (the ids and release of its
// USB parent) and where that controller sits on the USB bus. A value that udev does not have
// (no USB parent, a missing attribute) reads as 0 or empty.
struct HidrawNode
{
    // id: the sysfs path, which names the node also in a removal event whose USB parent is
    // gone; name: the device node, /dev/hidrawN.
    HidDeviceInfo info;
    int busNumber = 0;
    std::string portPath; // the USB port chain, "2" or "1.4"

    static HidrawNode fromUdevDevice(udev_device* device);
    // Every hidraw node present, in ascending location order.
    static std::vector<HidDeviceInfo> listPresent(udev* context);

    // Location order: bus number, then the port chain compared port by port (2 < 2.3 < 10).
    bool isLocatedBefore(const HidrawNode& other) const;
};
