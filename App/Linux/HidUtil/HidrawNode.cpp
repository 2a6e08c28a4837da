/*
 * Turns udev's records of hidraw nodes into plain values and lists the nodes present by their
 * place on the USB bus. listPresent() builds each node with fromUdevDevice(), sorts them with
 * isLocatedBefore(), and hands on only their info, as the bus number and port path serve just the
 * sorting.
 */
#include "HidrawNode.h"

#include <libudev.h>

#include <algorithm>
#include <cstdlib>
#include <sstream>

namespace
{
constexpr int hexBase = 16;
constexpr int decimalBase = 10;

// The base must fit the attribute: sysfs writes the ids in hexadecimal without a prefix, so "1a2b"
// reads as 6699, but the bus number in decimal.
int readNumber(udev_device* device, const char* attribute, int base)
{
    const char* text = device != nullptr ? udev_device_get_sysattr_value(device, attribute) : nullptr;
    return text != nullptr ? static_cast<int>(std::strtol(text, nullptr, base)) : 0;
}

std::string readText(const char* text)
{
    return text != nullptr ? text : "";
}

// Gives numbers that compare by value: "1.10" becomes {1, 10}. An empty path gives an empty list,
// which sorts before any port.
std::vector<long> portsOf(const std::string& portPath)
{
    std::vector<long> ports;
    std::istringstream chain(portPath);
    std::string port;
    while (std::getline(chain, port, '.'))
        ports.push_back(std::strtol(port.c_str(), nullptr, decimalBase));
    return ports;
}
}

HidrawNode HidrawNode::fromUdevDevice(udev_device* device)
{
    // The USB parent belongs to the hidraw node and is released with it.
    udev_device* usb = udev_device_get_parent_with_subsystem_devtype(device, "usb", "usb_device");

    HidrawNode node;
    node.info.id = readText(udev_device_get_syspath(device));
    node.info.name = readText(udev_device_get_devnode(device));
    node.info.vendorId = readNumber(usb, "idVendor", hexBase);
    node.info.productId = readNumber(usb, "idProduct", hexBase);
    node.info.release = readNumber(usb, "bcdDevice", hexBase);
    node.busNumber = readNumber(usb, "busnum", decimalBase);
    node.portPath = readText(usb != nullptr ? udev_device_get_sysattr_value(usb, "devpath") : nullptr);
    return node;
}

std::vector<HidDeviceInfo> HidrawNode::listPresent(udev* context)
{
    std::vector<HidrawNode> nodes;
    udev_enumerate* enumerate = context != nullptr ? udev_enumerate_new(context) : nullptr;
    if (enumerate == nullptr)
        return {};

    udev_enumerate_add_match_subsystem(enumerate, "hidraw");
    udev_enumerate_scan_devices(enumerate);
    udev_list_entry* entry;
    udev_list_entry_foreach(entry, udev_enumerate_get_list_entry(enumerate))
    {
        // A node unplugged since the scan gives null here and is left out.
        if (udev_device* device = udev_device_new_from_syspath(context, udev_list_entry_get_name(entry)))
        {
            nodes.push_back(fromUdevDevice(device));
            udev_device_unref(device);
        }
    }
    udev_enumerate_unref(enumerate);

    // udev lists by sysfs path, which puts port 10 before port 2.
    std::stable_sort(nodes.begin(), nodes.end(),
                     [](const HidrawNode& a, const HidrawNode& b) { return a.isLocatedBefore(b); });
    std::vector<HidDeviceInfo> devices;
    for (const auto& node : nodes)
        devices.push_back(node.info);
    return devices;
}

bool HidrawNode::isLocatedBefore(const HidrawNode& other) const
{
    if (busNumber != other.busNumber)
        return busNumber < other.busNumber;
    // Vectors compare element by element, so "1.9" comes before "1.10", which as text would be the
    // other way round.
    return portsOf(portPath) < portsOf(other.portPath);
}
