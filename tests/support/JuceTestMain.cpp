// The main of every test binary: JUCE's message manager exists for the whole run, on the
// main thread, so tests can create components and run the message loop; and text is set in the
// program's own fonts, from the build's font folder, as the program sets it.
#include <gtest/gtest.h>
#include <juce_events/juce_events.h>

#include <cstdlib>

#if JUCE_WINDOWS
#include "PrivateFonts.h"
#else
#include "FontFolders.h"
#endif

int main(int argc, char** argv)
{
    testing::InitGoogleTest(&argc, argv);
#if JUCE_WINDOWS
    if (!PrivateFonts::addPrivately(juce::File(KRM_PROGRAM_FONTS)))
        return 1;
#else
    // A display no server answers. Without DISPLAY the framework tries :0, which may be the
    // private X server of a window test running beside this one; when that server goes away, a
    // process connected to it is killed. These tests draw into images and need no display.
    constexpr const char* noDisplay = ":65534";
    setenv("DISPLAY", noDisplay, 1);
    FontFolders::narrowScan(juce::File(KRM_PROGRAM_FONTS));
#endif
    juce::ScopedJuceInitialiser_GUI juce;
    return RUN_ALL_TESTS();
}
