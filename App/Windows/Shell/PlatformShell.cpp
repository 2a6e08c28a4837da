#include "PlatformShell.h"

#include "ExecutableFile.h"
#include "PrivateFonts.h"
#include "Notes.h"
#include "SessionMutex.h"
#include "WineRepaint.h"

struct PlatformShell::Impl
{
    std::unique_ptr<SessionMutex> singleInstance;
    std::unique_ptr<WineRepaint> wineRepaint;
};

bool PlatformShell::prepareProcess()
{
    // Without its own fonts the program would draw its texts in blanks.
    const juce::File fonts = getExecutableFile().getParentDirectory().getChildFile(PrivateFonts::programFolderName);
    if (!PrivateFonts::addPrivately(fonts))
    {
        refusalNote("cannot load its fonts from %s", fonts.getFullPathName().toRawUTF8());
        return false;
    }
    return true;
}

void PlatformShell::reportNoDisplay()
{
    refusalNote("no display found");
}

PlatformShell::PlatformShell() : m_impl(std::make_unique<Impl>()) {}

PlatformShell::~PlatformShell() = default;

PlatformShell::Start PlatformShell::start(const juce::String& name, std::function<void()> bringToFront,
                                          std::function<void()>)
{
    m_impl->singleInstance = std::make_unique<SessionMutex>(name);
    switch (m_impl->singleInstance->acquire(std::move(bringToFront)))
    {
    case SessionMutex::Outcome::first:
        break;
    case SessionMutex::Outcome::anotherRuns:
        return Start::anotherRuns;
    case SessionMutex::Outcome::untrusted:
        // Two copies could write one controller at once: better not to start.
        refusalNote("not started: it keeps to one running copy per user through the mutex %s, and that name "
                    "cannot be trusted: %s",
                    m_impl->singleInstance->objectName().toRawUTF8(), m_impl->singleInstance->problem().toRawUTF8());
        return Start::refused;
    }
    // The framework hears the system's requests to close (WM_CLOSE, WM_QUERYENDSESSION) itself:
    // it asks the application to quit, and answers WM_QUERYENDSESSION with FALSE when the
    // application held the quit for a write (see SleepInhibitor).
    if (WineRepaint::underWine())
        m_impl->wineRepaint = std::make_unique<WineRepaint>();
    return Start::first;
}

void PlatformShell::finishWriteOnDisplayLoss(std::function<void()>)
{
    // A Windows program keeps its desktop for as long as it runs.
}
