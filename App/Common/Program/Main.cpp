#include "MainWindow.h"
#include "PlatformShell.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

class Application : public juce::JUCEApplication
{
public:
    void initialise(const juce::String&) override
    {
        if (juce::Desktop::getInstance().getDisplays().getPrimaryDisplay() == nullptr)
        {
            PlatformShell::reportNoDisplay();
            setApplicationReturnValue(1);
            quit();
            return;
        }
        switch (shell.start(getApplicationName(), [this] { anotherInstanceStarted({}); }, [this] { systemRequestedQuit(); }))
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
        shell.finishWriteOnDisplayLoss([this] {
            if (mainWindow != nullptr)
                mainWindow->awaitTransferEnd();
        });
    }

    void shutdown() override { mainWindow.reset(); }

    const juce::String getApplicationName() override { return KRM_APP_NAME; }
    const juce::String getApplicationVersion() override { return KRM_APP_VERSION; }

    // The platform keeps the single-instance rule (PlatformShell::start), not the framework.
    bool moreThanOneInstanceAllowed() override { return true; }

    // Every request to quit, the platform's and the framework's, waits for a write in progress
    // to end, which then carries it out: a half-written controller may no longer start.
    void systemRequestedQuit() override
    {
        if (mainWindow == nullptr || !mainWindow->holdQuit())
            quit();
    }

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
    // While no other thread runs, and before the framework's first text scans the fonts.
    if (!PlatformShell::prepareProcess())
        return 1;
    juce::JUCEApplicationBase::createInstance = []() -> juce::JUCEApplicationBase* {
        return new Application();
    };
    return juce::JUCEApplicationBase::main(JUCE_MAIN_FUNCTION_ARGS);
}
