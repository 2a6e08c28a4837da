#include "PlatformShell.h"

#include "ExecutableFile.h"
#include "FontFolders.h"
#include "Notes.h"
#include "SignalWatcher.h"
#include "SingleInstance.h"

#include <X11/Xlib.h>

#include <csignal>
#include <cstdlib>

struct PlatformShell::Impl
{
    std::unique_ptr<SingleInstance> singleInstance;
    SignalWatcher quitSignals;
};

namespace
{
// What losing the display waits for, and the framework's own handler, which stops its loop.
std::function<void()> awaitWriteOnDisplayLoss;
XIOErrorHandler frameworkDisplayLossHandler = nullptr;

int onDisplayLost(Display* display)
{
    if (frameworkDisplayLossHandler != nullptr)
        frameworkDisplayLossHandler(display);
    // Xlib ends the process once this returns; the write must end first.
    if (awaitWriteOnDisplayLoss)
        awaitWriteOnDisplayLoss();
    return 0;
}
} // namespace

bool PlatformShell::prepareProcess()
{
    // Without DISPLAY the framework would open display :0, which may be another person's screen.
    const char* display = std::getenv("DISPLAY");
    if (display == nullptr || *display == '\0')
    {
        reportNoDisplay();
        return false;
    }
    FontFolders::narrowScan(getExecutableFile().getParentDirectory().getChildFile(FontFolders::programFolderName));
    return true;
}

void PlatformShell::reportNoDisplay()
{
    refusalNote("no display found; it needs an X11 display (is DISPLAY set?)");
}

void PlatformShell::finishWriteOnDisplayLoss(std::function<void()> awaitWrite)
{
    awaitWriteOnDisplayLoss = std::move(awaitWrite);
    // After the framework has set its own handler, which the display's first use did.
    frameworkDisplayLossHandler = XSetIOErrorHandler(onDisplayLost);
}

PlatformShell::PlatformShell() : m_impl(std::make_unique<Impl>()) {}

PlatformShell::~PlatformShell() = default;

PlatformShell::Start PlatformShell::start(const juce::String& name, std::function<void()> bringToFront,
                                          std::function<void()> quit)
{
    m_impl->singleInstance = std::make_unique<SingleInstance>(name);
    switch (m_impl->singleInstance->acquire(std::move(bringToFront)))
    {
    case SingleInstance::Outcome::first:
        break;
    case SingleInstance::Outcome::anotherRuns:
        return Start::anotherRuns;
    case SingleInstance::Outcome::noSafeFolder:
        // Two copies could write one controller at once: better not to start.
        refusalNote("not started: it keeps to one running copy through a folder of your own, and none of these is "
                    "one (each is missing, a link, another user's, or writable by others): %s",
                    m_impl->singleInstance->candidateFolders().joinIntoString(", ").toRawUTF8());
        return Start::refused;
    }
    // Linux has no application menu: the session's SIGTERM, a terminal's Ctrl+C and Ctrl+\ and a
    // closed terminal's SIGHUP are its quit commands.
    m_impl->quitSignals.watch({ SIGTERM, SIGINT, SIGQUIT, SIGHUP }, [quit = std::move(quit)](int) { quit(); });
    return Start::first;
}
