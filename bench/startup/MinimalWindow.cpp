// The baseline of the start-up benchmark: the least JUCE program with a window like the
// updater's (400 x 150 content under a native title bar, centred, on top), built from the same
// JUCE library with the same flags.
#include <juce_gui_basics/juce_gui_basics.h>

namespace
{
constexpr int width = 400;
constexpr int height = 150;

class Content : public juce::Component
{
public:
    Content() { setSize(width, height); }
    void paint(juce::Graphics& g) override { g.fillAll(juce::Colours::lightgrey); }
};
} // namespace

class MinimalWindow : public juce::JUCEApplication
{
public:
    const juce::String getApplicationName() override { return "MinimalWindow"; }
    const juce::String getApplicationVersion() override { return "1.0"; }
    bool moreThanOneInstanceAllowed() override { return true; }

    void initialise(const juce::String&) override
    {
        window = std::make_unique<juce::ResizableWindow>(getApplicationName(), true);
        window->setContentOwned(new Content(), true);
        window->centreWithSize(width, height);
        window->setAlwaysOnTop(true);
        window->setVisible(true);
        window->setUsingNativeTitleBar(true);
    }

    void shutdown() override { window.reset(); }

private:
    std::unique_ptr<juce::ResizableWindow> window;
};

START_JUCE_APPLICATION(MinimalWindow)
