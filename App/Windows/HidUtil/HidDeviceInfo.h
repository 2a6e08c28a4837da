#pragma once

#include <string>
#include <vector>

// What the backend knows of one HID interface: its path, which controller it belongs to and
// where that controller sits on the USB bus. Read through SetupAPI and the HID library; a value
// that Windows does not give reads as 0 or empty.
struct HidDeviceInfo
{
    std::wstring path; // the interface path, as arrival and removal notifications name it
    int vendorId = 0;
    int productId = 0;
    int release = 0; // the USB release number (bcdDevice)
    // The USB device's location path ("PCIROOT(0)#PCI(1400)#USBROOT(0)#USB(1)#USB(4)"): the
    // host controller, then the port chain.
    std::wstring locationPath;

    // The interface at `path`; its ids read as 0 when the device cannot be asked.
    static HidDeviceInfo fromPath(const std::wstring& path);
    // Every HID interface present, in ascending location order.
    static std::vector<HidDeviceInfo> listPresent();

    // Location order: the location path compared element by element, the numbers in it as
    // numbers (USB(2) < USB(10)); a device without a location comes after those with one.
    bool isLocatedBefore(const HidDeviceInfo& other) const;
    // Whether `otherPath` names this interface (Windows compares paths without letter case).
    bool hasPath(const std::wstring& otherPath) const;
};
