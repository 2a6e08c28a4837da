// The location order of the Windows backend's device list: Wine gives no location path, so the
// order is tested here on the paths Windows gives (the host controller, then the port chain).
#include "WinHidInterface.h"

#include <gtest/gtest.h>

#include <string>

namespace
{
// One pair of location paths in which lower must sort before higher. The name in what becomes the
// suffix of the test name, so it must be unique and hold only letters, digits and underscores.
struct Locations
{
    const char* what;
    const wchar_t* lower;
    const wchar_t* higher;
};

class LocationOrderTest : public testing::TestWithParam<Locations>
{
};

// Sets nothing but the path, so the path is the only thing in which two devices built here differ.
WinHidInterface at(const wchar_t* locationPath)
{
    WinHidInterface present;
    present.locationPath = locationPath;
    return present;
}

TEST_P(LocationOrderTest, LowerLocationComesFirst)
{
    const auto& where = GetParam();
    EXPECT_TRUE(at(where.lower).isLocatedBefore(at(where.higher)));
    // The reverse is checked too: a comparison that answered true for every pair would pass the
    // line above.
    EXPECT_FALSE(at(where.higher).isLocatedBefore(at(where.lower)));
}

// Plain text order fails here: it puts USB(10) before USB(2), and PCI(1400) before PCI(A00),
// though in hexadecimal A00 is 2560 and 1400 is 5120.
INSTANTIATE_TEST_SUITE_P(
    Paths, LocationOrderTest,
    testing::Values(
        Locations { "PortTwoBeforeTen", L"PCIROOT(0)#PCI(1400)#USBROOT(0)#USB(2)", L"PCIROOT(0)#PCI(1400)#USBROOT(0)#USB(10)" },
        Locations { "HubBeforeItsPort", L"PCIROOT(0)#PCI(1400)#USBROOT(0)#USB(2)",
                    L"PCIROOT(0)#PCI(1400)#USBROOT(0)#USB(2)#USB(3)" },
        Locations { "BehindAHub", L"PCIROOT(0)#PCI(1400)#USBROOT(0)#USB(1)#USB(9)",
                    L"PCIROOT(0)#PCI(1400)#USBROOT(0)#USB(1)#USB(10)" },
        Locations { "HostControllerBeforePort", L"PCIROOT(0)#PCI(A00)#USBROOT(0)#USB(5)",
                    L"PCIROOT(0)#PCI(1400)#USBROOT(0)#USB(1)" },
        Locations { "AnyLocationBeforeNone", L"PCIROOT(0)#PCI(1400)#USBROOT(0)#USB(9)", L"" }),
    [](const testing::TestParamInfo<Locations>& info) { return std::string(info.param.what); });

TEST(LocationOrder, SameLocationOrNoneIsNotBefore)
{
    const wchar_t* path = L"PCIROOT(0)#PCI(1400)#USBROOT(0)#USB(4)";
    EXPECT_FALSE(at(path).isLocatedBefore(at(path)));
    EXPECT_FALSE(at(L"").isLocatedBefore(at(L"")));
}
} // namespace
