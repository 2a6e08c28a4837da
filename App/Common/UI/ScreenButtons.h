#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

// Keeps the buttons of a screen to one press, one step: no click, double-click or key press
// made on one screen acts on the next. When a new screen shows, every button of the screen
// component stops acting at once, also for a click the framework has already queued (when it
// delivers a queued click it asks only whether the button is enabled, not whether it is
// visible). The new screen's buttons act only once they have been on show for the desktop's
// double-click time, with no mouse button held and no key pressed within that time; then the
// right-slot one takes the keyboard focus, if the screen has it, so that Return acts on it. The
// buttons are told apart from enabled ones by nothing drawn.
class ScreenButtons : private juce::Timer
{
public:
    explicit ScreenButtons(juce::Component& screen) : m_screen(screen) {}

    // A new screen with `right` and `left` in the button slots (null for an empty slot).
    void show(juce::Button* right, juce::Button* left);
    // A key went down on the screen while none of its buttons had the focus.
    void notePress();
    // The left-slot button while it acts, else null.
    juce::Button* left() const;
    // Gives the keyboard focus to the right-slot button if it acts.
    void focusRight();

private:
    void timerCallback() override;

    juce::Component& m_screen;
    juce::Component::SafePointer<juce::Button> m_right;
    juce::Component::SafePointer<juce::Button> m_left;
    juce::uint32 m_lastPressMs = 0;
};
