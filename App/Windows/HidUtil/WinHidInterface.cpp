/*
 * Finds the HID interfaces that are present and sorts them by their place on the USB bus. SetupAPI
 * gives each interface's path and device node; opening the path yields the ids, and the node's
 * parent yields the location that the sort compares. When ids or location cannot be had, the entry
 * stays in the list with 0 or empty in their place. Nothing is kept between calls.
 */
#include "WinHidInterface.h"

#include <juce_core/juce_core.h>

#include <windows.h>

#include <cfgmgr32.h>
#include <initguid.h> // defines the property keys of devpkey.h here
#include <devpkey.h>
// The HID library's headers declare its functions without C linkage.
extern "C" {
#include <hidusage.h>
#include <hidpi.h>
#include <hidsdi.h>
}
#include <setupapi.h>

#include <algorithm>
#include <cwchar>
#include <cwctype>
#include <utility>

namespace
{
constexpr int hexBase = 16;

// One element of a location path, "USB(4)": its name and its number. The numbers are hex in
// PCI(...) and decimal elsewhere; read as hex, decimal numbers keep their order.
using LocationElement = std::pair<std::wstring, unsigned long>;

// Splits at each '#'. "USB(2)#USB(10)" gives {"USB", 2} and {"USB", 16}: the 10 is read as hex,
// yet still sorts after the 2.
std::vector<LocationElement> elementsOf(const std::wstring& locationPath)
{
    std::vector<LocationElement> elements;
    size_t start = 0;
    while (start < locationPath.size())
    {
        size_t end = locationPath.find(L'#', start);
        if (end == std::wstring::npos)
            end = locationPath.size();
        const std::wstring element = locationPath.substr(start, end - start);
        const size_t open = element.find(L'(');
        // wcstoul stops at the closing parenthesis, so the number need not be cut out first. An
        // element without a parenthesis keeps its whole text as name and gets 0.
        const unsigned long number = open == std::wstring::npos ? 0 : std::wcstoul(element.c_str() + open + 1, nullptr, hexBase);
        elements.emplace_back(element.substr(0, open), number);
        start = end + 1;
    }
    return elements;
}

// The first location path of the USB device the interface belongs to: the HID device's parent.
std::wstring locationPathOf(DEVINST device)
{
    DEVINST parent = 0;
    if (CM_Get_Parent(&parent, device, 0) != CR_SUCCESS)
        return {};
    DEVPROPTYPE type = 0;
    ULONG size = 0;
    // Called without a buffer to learn the size in bytes, so "buffer too small" is the answer
    // wanted here; any other result means there is no list to read.
    if (CM_Get_DevNode_PropertyW(parent, &DEVPKEY_Device_LocationPaths, &type, nullptr, &size, 0) != CR_BUFFER_SMALL
        || type != DEVPROP_TYPE_STRING_LIST || size < sizeof(wchar_t))
        return {};
    // The extra element keeps a zero behind the data whatever was written. The property is a list
    // of zero-terminated strings, so returning data() as a string takes just the first.
    std::vector<wchar_t> paths(size / sizeof(wchar_t) + 1, L'\0');
    if (CM_Get_DevNode_PropertyW(parent, &DEVPKEY_Device_LocationPaths, &type, reinterpret_cast<PBYTE>(paths.data()), &size, 0)
        != CR_SUCCESS)
        return {};
    return paths.data();
}
} // namespace

WinHidInterface WinHidInterface::fromPath(const std::wstring& path)
{
    WinHidInterface found;
    HidDeviceInfo& info = found.info;
    info.id = idOf(path);
    info.name = juce::String(path.c_str()).toStdString();
    // No access asked: the ids can be read while another program holds the device.
    HANDLE handle = CreateFileW(path.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0, nullptr);
    // The id and name are set already, so an interface that cannot be opened is still returned,
    // with its ids at 0.
    if (handle == INVALID_HANDLE_VALUE)
        return found;
    HIDD_ATTRIBUTES attributes {};
    attributes.Size = sizeof(attributes);
    if (HidD_GetAttributes(handle, &attributes))
    {
        info.vendorId = attributes.VendorID;
        info.productId = attributes.ProductID;
        info.release = attributes.VersionNumber;
    }
    CloseHandle(handle);
    return found;
}

std::string WinHidInterface::idOf(const std::wstring& path)
{
    return juce::String(path.c_str()).toLowerCase().toStdString();
}

std::wstring WinHidInterface::pathOf(const HidDeviceInfo& device)
{
    // The pointer belongs to the temporary juce::String, which lives until the returned wstring
    // has copied the text.
    return juce::String(device.name).toWideCharPointer();
}

std::vector<WinHidInterface> WinHidInterface::listPresent()
{
    std::vector<WinHidInterface> found;
    GUID hidGuid;
    HidD_GetHidGuid(&hidGuid);
    HDEVINFO devices = SetupDiGetClassDevsW(&hidGuid, nullptr, nullptr, DIGCF_PRESENT | DIGCF_DEVICEINTERFACE);
    if (devices == INVALID_HANDLE_VALUE)
        return found;

    SP_DEVICE_INTERFACE_DATA interfaceData {};
    interfaceData.cbSize = sizeof(interfaceData);
    for (DWORD index = 0; SetupDiEnumDeviceInterfaces(devices, nullptr, &hidGuid, index, &interfaceData); ++index)
    {
        DWORD size = 0;
        // This first call is expected to fail; it is made for the size that the path needs.
        SetupDiGetDeviceInterfaceDetailW(devices, &interfaceData, nullptr, 0, &size, nullptr);
        if (size < sizeof(SP_DEVICE_INTERFACE_DETAIL_DATA_W))
            continue;
        std::vector<unsigned char> storage(size);
        auto* detail = reinterpret_cast<SP_DEVICE_INTERFACE_DETAIL_DATA_W*>(storage.data());
        // The size of the fixed structure, not of the buffer: SetupAPI refuses the call otherwise.
        detail->cbSize = sizeof(SP_DEVICE_INTERFACE_DETAIL_DATA_W);
        SP_DEVINFO_DATA device {};
        device.cbSize = sizeof(device);
        // Also fills in the device node, from which the location is looked up below.
        if (!SetupDiGetDeviceInterfaceDetailW(devices, &interfaceData, detail, size, nullptr, &device))
            continue;

        WinHidInterface present = fromPath(detail->DevicePath);
        present.locationPath = locationPathOf(device.DevInst);
        found.push_back(std::move(present));
    }
    SetupDiDestroyDeviceInfoList(devices);

    // Stable, so interfaces of one USB device, which share a location path, stay in the order
    // SetupAPI listed them.
    std::stable_sort(found.begin(), found.end(),
                     [](const WinHidInterface& a, const WinHidInterface& b) { return a.isLocatedBefore(b); });
    return found;
}

bool WinHidInterface::isLocatedBefore(const WinHidInterface& other) const
{
    // Just one of the two has a location: this one comes first if the other lacks it. If both lack
    // it, the empty lists below compare equal.
    if (locationPath.empty() != other.locationPath.empty())
        return other.locationPath.empty();
    return elementsOf(locationPath) < elementsOf(other.locationPath);
}
