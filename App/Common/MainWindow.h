#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

class MainComponent;

// The one top-level window: native title bar without buttons, not resizable, always on top.
class MainWindow : public juce::ResizableWindow
{
public:
    static constexpr const char* initialTitle = KRM_APP_NAME;
    // The frame the window draws around its content until the native title bar takes over;
    // the content then fills the whole client area, frame included.
    static constexpr int frameBorder = 3;

    MainWindow();
    ~MainWindow() override = default;

    // True when firmware is being written, and the quit then waits for the write to end.
    bool holdQuit();
    // Returns once no firmware is being written.
    void awaitTransferEnd();

private:
    MainComponent* mainComponent = nullptr; // owned by the content slot
};
