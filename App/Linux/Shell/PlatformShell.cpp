#include "PlatformShell.h"

#include "ExecutableFile.h"
#include "FontFolders.h"
#include "SignalWatcher.h"
#include "SingleInstance.h"

#include <csignal>
#include <cstdio>

struct PlatformShell::Impl
{
    std::unique_ptr<SingleInstance> singleInstance;
    SignalWatcher quitSignals;
};

void PlatformShell::prepareProcess()
{
    FontFolders::narrowScan(getExecutableFile().getParentDirectory().getChildFile(FontFolders::programFolderName));
}

bool PlatformShell::frameworkKeepsSingleInstance()
{
    // The framework's lock is shared by all users and never reaches the running copy on Linux;
    // SingleInstance keeps the rule per user instead.
    return false;
}

PlatformShell::PlatformShell() : m_impl(std::make_unique<Impl>()) {}

PlatformShell::~PlatformShell() = default;

PlatformShell::Start PlatformShell::start(const juce::String& name, std::function<void()> bringToFront,
                                          std::function<void(QuitRequest)> quit)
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
        std::fprintf(stderr,
                     KRM_MESSAGE_PREFIX "not started: it keeps to one running copy through a folder of your own, "
                     "and none of these is one (each is missing, a link, another user's, or writable by others): %s\n",
                     m_impl->singleInstance->candidateFolders().joinIntoString(", ").toRawUTF8());
        return Start::refused;
    }
    // Linux has no application menu: the session's SIGTERM, a terminal's Ctrl+C and a closed
    // terminal's SIGHUP are its quit commands.
    m_impl->quitSignals.watch({ SIGTERM, SIGINT, SIGHUP }, [quit = std::move(quit)](int signal) {
        quit(signal == SIGHUP ? QuitRequest::terminalClosed : QuitRequest::quit);
    });
    return Start::first;
}
