#pragma once

#include "HidDeviceInfo.h"

#include <string>
#include <vector>

// One HID interface as SetupAPI and the HID library describe it: which controller it belongs to
// and where that controller sits on the USB bus. A value that Windows does not give reads as 0
// or empty.
struct WinHidInterface
{
    // id: the interface path in lower case (Windows compares paths without letter case, and
    // notifications do not spell them as SetupAPI does); name: the interface path.
    HidDeviceInfo info;
    // The USB device's location path ("PCIROOT(0)#PCI(1400)#USBROOT(0)#USB(1)#USB(4)"): the
    // host controller, then the port chain.
    std::wstring locationPath;

    // The interface at `path`; its ids read as 0 when the device cannot be asked.
    static WinHidInterface fromPath(const std::wstring& path);
    // Every HID interface present, in ascending location order.
    static std::vector<WinHidInterface> listPresent();
    // The id of the interface at `path`.
    static std::string idOf(const std::wstring& path);
    // The path of `device` (its name), as Windows takes it.
    static std::wstring pathOf(const HidDeviceInfo& device);

    // Location order: the location path compared element by element, the numbers in it as
    // numbers (USB(2) < USB(10)); a device without a location comes after those with one.
    bool isLocatedBefore(const WinHidInterface& other) const;
};
