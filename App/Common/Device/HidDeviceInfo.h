#pragma once

#include <string>

// One HID device present, as the platform's transport lists it or tells of its arrival: all
// that the policy needs to choose it, hold it and name it. A value the platform does not give
// reads as 0 or empty.
struct HidDeviceInfo
{
    std::string id;   // names the device in removals: equal ids, the same device
    std::string name; // names it on stderr, and the transport opens it by it
    int vendorId = 0;
    int productId = 0;
    int release = 0; // the USB release number (bcdDevice)
};
