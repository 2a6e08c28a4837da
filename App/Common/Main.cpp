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
            std::fprintf(stderr, "KRMUpdateProgram: no display found; it needs an X11 display (is DISPLAY set?)\n");
            setApplicationReturnValue(1);
            quit();
            return;
        }
        // The platform's quit requests take the framework's quit path, so the worker ends
        // before the device controller goes.
        if (!shell.start(getApplicationName(), [this] { anotherInstanceStarted({}); },
                         [this] { systemRequestedQuit(); }))
        {
            quit(); // the running copy has been asked to come to the front
            return;
        }
        mainWindow = std::make_unique<MainWindow>();
    }

    void shutdown() override { mainWindow.reset(); }

    const juce::String getApplicationName() override { return "KRMUpdateProgram"; }
    const juce::String getApplicationVersion() override { return "1.0.1.0"; }

    bool moreThanOneInstanceAllowed() override { return !PlatformShell::frameworkKeepsSingleInstance(); }

    void anotherInstanceStarted(const juce::String&) override
    {
        if (mainWindow != nullptr && mainWindow->isVisible())
            mainWindow->toFront(true);
    }

private:
    PlatformShell shell;
    std::unique_ptr<MainWindow> mainWindow;
};

// The framework's own entry point for the platform (WinMain on Windows, main elsewhere).
extern "C" JUCE_MAIN_FUNCTION
{
    // While no other thread runs, and before the framework's first text.
    PlatformShell::prepareProcess();
    juce::JUCEApplicationBase::createInstance = []() -> juce::JUCEApplicationBase* {
        return new Application();
    };
    return juce::JUCEApplicationBase::main(JUCE_MAIN_FUNCTION_ARGS);
}
