#include "ExecutableFile.h"
#include "FontFolders.h"
#include "MainWindow.h"
#include "SignalWatcher.h"
#include "SingleInstance.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <csignal>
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
        switch (singleInstance.acquire([this] { anotherInstanceStarted({}); }))
        {
        case SingleInstance::Outcome::first:
            break;
        case SingleInstance::Outcome::anotherRuns:
            quit(); // the running copy has been asked to come to the front
            return;
        case SingleInstance::Outcome::noSafeFolder:
            // Two copies could write one controller at once: better not to start.
            std::fprintf(stderr,
                         KRM_MESSAGE_PREFIX "not started: it keeps to one running copy through a folder of your own, "
                         "and none of these is one (each is missing, a link, another user's, or writable by others): %s\n",
                         singleInstance.candidateFolders().joinIntoString(", ").toRawUTF8());
            setApplicationReturnValue(1);
            quit();
            return;
        }
        // Linux has no application menu: the session's SIGTERM, a terminal's Ctrl+C and a
        // closed terminal's SIGHUP are its quit commands. They take the framework's quit
        // path, so the worker ends before the device controller goes. Closing the terminal the
        // program was started from is no request to stop writing firmware, though: a
        // half-written controller may no longer start, so SIGHUP leaves a transfer alone.
        quitSignals.watch({ SIGTERM, SIGINT, SIGHUP }, [this](int signal) {
            if (signal == SIGHUP && mainWindow != nullptr && mainWindow->isUpdating())
                return;
            systemRequestedQuit();
        });
        mainWindow = std::make_unique<MainWindow>();
    }

    void shutdown() override { mainWindow.reset(); }

    const juce::String getApplicationName() override { return KRM_APP_NAME; }
    const juce::String getApplicationVersion() override { return KRM_APP_VERSION; }

    // The framework's own single-instance lock is shared by all users and never reaches the
    // running copy on Linux; SingleInstance enforces the rule per user instead.
    bool moreThanOneInstanceAllowed() override { return true; }

    void anotherInstanceStarted(const juce::String&) override
    {
        if (mainWindow != nullptr && mainWindow->isVisible())
            mainWindow->toFront(true);
    }

private:
    SingleInstance singleInstance { KRM_APP_NAME };
    SignalWatcher quitSignals;
    std::unique_ptr<MainWindow> mainWindow;
};

int main(int argc, char* argv[])
{
    // While no other thread runs, and before the framework's first text scans the fonts.
    FontFolders::narrowScan(getExecutableFile().getParentDirectory().getChildFile(FontFolders::programFolderName));
    juce::JUCEApplicationBase::createInstance = []() -> juce::JUCEApplicationBase* {
        return new Application();
    };
    return juce::JUCEApplicationBase::main(argc, const_cast<const char**>(argv));
}
