#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

class MainComponent;

// The one top-level window: native title bar without buttons, not resizable, always on top.
class MainWindow : public juce::ResizableWindow
{
public:
    static constexpr const char* initialTitle = "KRMUpdateProgram";

    MainWindow();
    ~MainWindow() override = default;

private:
    MainComponent* mainComponent = nullptr; // owned by the content slot
};
