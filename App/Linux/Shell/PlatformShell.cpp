#include "PlatformShell.h"

#include "FontFolders.h"
#include "SignalWatcher.h"
#include "SingleInstance.h"
#include "TxtLoader.h"

#include <csignal>

struct PlatformShell::Impl
{
    std::unique_ptr<SingleInstance> singleInstance;
    SignalWatcher quitSignals;
};

void PlatformShell::prepareProcess()
{
    FontFolders::narrowScan(TxtLoader::linuxFonts());
}

bool PlatformShell::frameworkKeepsSingleInstance()
{
    // The framework's lock is shared by all users and never reaches the running copy on Linux;
    // SingleInstance keeps the rule per user instead.
    return false;
}

PlatformShell::PlatformShell() : m_impl(std::make_unique<Impl>()) {}

PlatformShell::~PlatformShell() = default;

bool PlatformShell::start(const juce::String& name, std::function<void()> bringToFront, std::function<void()> quit)
{
    m_impl->singleInstance = std::make_unique<SingleInstance>(name);
    if (!m_impl->singleInstance->acquire(std::move(bringToFront)))
        return false;
    // Linux has no application menu: the session's SIGTERM, a terminal's Ctrl+C and a closed
    // terminal's SIGHUP are its quit commands.
    m_impl->quitSignals.watch({ SIGTERM, SIGINT, SIGHUP }, [quit = std::move(quit)](int) { quit(); });
    return true;
}
