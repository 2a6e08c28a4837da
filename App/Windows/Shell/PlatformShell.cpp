#include "PlatformShell.h"

#include "ExecutableFile.h"
#include "FontFolders.h"
#include "WineRepaint.h"

#include <cstdio>

struct PlatformShell::Impl
{
    std::unique_ptr<WineRepaint> wineRepaint;
};

bool PlatformShell::prepareProcess()
{
    // Without its own fonts the program would draw its texts in blanks.
    const juce::File fonts = getExecutableFile().getParentDirectory().getChildFile(FontFolders::programFolderName);
    if (!FontFolders::addPrivately(fonts))
    {
        std::fprintf(stderr, KRM_MESSAGE_PREFIX "cannot load its fonts from %s\n", fonts.getFullPathName().toRawUTF8());
        return false;
    }
    return true;
}

void PlatformShell::reportNoDisplay()
{
    std::fprintf(stderr, KRM_MESSAGE_PREFIX "no display found\n");
}

bool PlatformShell::frameworkKeepsSingleInstance()
{
    // The framework's lock is a named system mutex, and a later copy's message
    // reaches the running one, which comes to the front in anotherInstanceStarted.
    return true;
}

PlatformShell::PlatformShell() : m_impl(std::make_unique<Impl>()) {}

PlatformShell::~PlatformShell() = default;

PlatformShell::Start PlatformShell::start(const juce::String&, std::function<void()>, std::function<void()>)
{
    // The framework keeps the single-instance rule and hears the system's requests to close
    // (WM_CLOSE, WM_QUERYENDSESSION) itself.
    if (WineRepaint::underWine())
        m_impl->wineRepaint = std::make_unique<WineRepaint>();
    return Start::first;
}

void PlatformShell::finishWriteOnDisplayLoss(std::function<void()>)
{
    // A Windows program keeps its desktop for as long as it runs.
}
