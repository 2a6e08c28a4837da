#include "MainWindow.h"
#include "SingleInstance.h"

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
        if (!singleInstance.acquire([this] { anotherInstanceStarted({}); }))
        {
            quit(); // the running copy has been asked to come to the front
            return;
        }
        mainWindow = std::make_unique<MainWindow>();
    }

    void shutdown() override { mainWindow.reset(); }

    const juce::String getApplicationName() override { return "KRMUpdateProgram"; }
    const juce::String getApplicationVersion() override { return "1.0.1.0"; }

    // The framework's own single-instance lock is shared by all users and never reaches the
    // running copy on Linux; SingleInstance enforces the rule per user instead.
    bool moreThanOneInstanceAllowed() override { return true; }

    void anotherInstanceStarted(const juce::String&) override
    {
        if (mainWindow != nullptr && mainWindow->isVisible())
            mainWindow->toFront(true);
    }

private:
    SingleInstance singleInstance { "KRMUpdateProgram" };
    std::unique_ptr<MainWindow> mainWindow;
};

int main(int argc, char* argv[])
{
    juce::JUCEApplicationBase::createInstance = []() -> juce::JUCEApplicationBase* {
        return new Application();
    };
    return juce::JUCEApplicationBase::main(argc, const_cast<const char**>(argv));
}
