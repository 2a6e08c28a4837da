// The program's window on the desktop. Only the tests under Wine have a display to put it on:
// the Linux unit tests run without one, and the Linux window tests look at it from X.
#include "MainWindow.h"

#include <gtest/gtest.h>

namespace
{
// The framework numbers the native windows it makes two apart.
constexpr juce::uint32 peerNumberStep = 2;
} // namespace

TEST(MainWindowTest, GoesOnTheDesktopOnceWithItsTitleBar)
{
    // One native window, made once the window has its title bar: a window that takes the
    // native title bar when already on the desktop is made a second time, and one already on
    // show vanishes for a new one (a flash, and a window that tools watching the desktop lose).
    juce::Component earlier;
    earlier.addToDesktop(0);
    ASSERT_NE(earlier.getPeer(), nullptr);
    const auto earlierNumber = earlier.getPeer()->getUniqueID();
    earlier.removeFromDesktop();

    MainWindow window;
    ASSERT_NE(window.getPeer(), nullptr);
    EXPECT_EQ(window.getPeer()->getUniqueID(), earlierNumber + peerNumberStep);
    EXPECT_TRUE(window.isUsingNativeTitleBar());
}
