#include "MainWindow.h"
#include "PlatformShell.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <cstdio>
#include <memory>

class Application : public juce::JUCEApplication
{
public:
    void initialise(const juce::String&) override
    {
        if (juce::Desktop::getInstance().getDisplays().getPrimaryDisplay() == nullptr)
        {
            std::fprintf(stderr, KRM_MESSAGE_PREFIX "no display found; it needs an X11 display (is DISPLAY set?)\n");
            setApplicationReturnValue(1);
            quit();
            return;
        }
        switch (shell.start(getApplicationName(), [this] { anotherInstanceStarted({}); },
                            [this](PlatformShell::QuitRequest request) { platformRequestedQuit(request); }))
        {
        case PlatformShell::Start::first:
            break;
        case PlatformShell::Start::anotherRuns:
            quit(); // the running copy has been asked to come to the front
            return;
        case PlatformShell::Start::refused:
            setApplicationReturnValue(1);
            quit();
            return;
        }
        mainWindow = std::make_unique<MainWindow>();
    }

    void shutdown() override { mainWindow.reset(); }

    const juce::String getApplicationName() override { return KRM_APP_NAME; }
    const juce::String getApplicationVersion() override { return KRM_APP_VERSION; }

    bool moreThanOneInstanceAllowed() override { return !PlatformShell::frameworkKeepsSingleInstance(); }

    void anotherInstanceStarted(const juce::String&) override
    {
        if (mainWindow != nullptr && mainWindow->isVisible())
            mainWindow->toFront(true);
    }

private:
    // The platform's quit requests take the framework's quit path, so the worker ends before the
    // device controller goes. Closing the terminal the program was started from is no request to
    // stop writing firmware, though: a half-written controller may no longer start, so that
    // leaves a transfer alone.
    void platformRequestedQuit(PlatformShell::QuitRequest request)
    {
        if (request == PlatformShell::QuitRequest::terminalClosed && mainWindow != nullptr && mainWindow->isUpdating())
            return;
        systemRequestedQuit();
    }

    PlatformShell shell;
    std::unique_ptr<MainWindow> mainWindow;
};

// The framework's own entry point for the platform (WinMain on Windows, main elsewhere).
extern "C" JUCE_MAIN_FUNCTION
{
    // While no other thread runs, and before the framework's first text scans the fonts.
    PlatformShell::prepareProcess();
    juce::JUCEApplicationBase::createInstance = []() -> juce::JUCEApplicationBase* {
        return new Application();
    };
    return juce::JUCEApplicationBase::main(JUCE_MAIN_FUNCTION_ARGS);
}
