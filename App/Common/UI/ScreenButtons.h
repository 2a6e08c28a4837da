#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <map>
#include <memory>

// Keeps the buttons of a screen to one press, one step: no click, double-click, burst of clicks
// or key press made on one screen acts on the next. When a new screen shows, every button of the
// screen component stops acting at once, also for a click the framework has already queued
// (when it delivers a queued click it asks only whether the button is enabled, not whether it
// is visible). The new screen's buttons act only once input has been quiet for the desktop's
// double-click time: every press restarts that time, mouse or key, on any control, enabled or
// not, taken by a button or not, and no mouse button may be held. Then the right-slot one takes
// the keyboard focus, if the screen has it, so that Return acts on it. A key that was down when
// the screen showed never acts on it, whatever the desktop's auto-repeat: its repeats are
// swallowed until it is let go and pressed again. The buttons are told apart from enabled ones
// by nothing drawn.
class ScreenButtons : private juce::Timer, private juce::KeyListener, private juce::MouseListener
{
public:
    explicit ScreenButtons(juce::Component& screen) : m_screen(screen) {}
    ~ScreenButtons() override;

    // Hears every press made on the screen's controls and every mouse press on the screen; once
    // the controls exist. The screen itself passes on its own keys.
    void watch();
    // A new screen with `right` and `left` in the button slots (null for an empty slot).
    void show(juce::Button* right, juce::Button* left);
    // A key went down on the screen or one of its controls; true when the press must not act.
    bool notePress(const juce::KeyPress& key);
    // A key was let go, or seemed to: the X server sends a held key's repeats as a release and a
    // press at once, and the press may reach the program a moment after the release. A key counts
    // as let go only when no press of it followed within releaseSettleMs.
    void noteRelease();

    static constexpr int releaseSettleMs = 150;
    // The left-slot button while it acts, else null.
    juce::Button* left() const;
    // Gives the keyboard focus to the right-slot button if it acts.
    void focusRight();

private:
    void timerCallback() override;
    // Before the control under it: true swallows the press.
    bool keyPressed(const juce::KeyPress& key, juce::Component*) override;
    bool keyStateChanged(bool isKeyDown, juce::Component*) override;
    void mouseDown(const juce::MouseEvent&) override;
    // Forgets the keys that are up and were not pressed after the key event `release`.
    void settleRelease(juce::uint64 release);

    juce::Component& m_screen;
    juce::Component::SafePointer<juce::Button> m_right;
    juce::Component::SafePointer<juce::Button> m_left;
    juce::uint32 m_lastPressMs = 0;
    juce::uint64 m_keyEvents = 0;           // counts presses and releases, to tell their order
    std::map<int, juce::uint64> m_keysDown; // key codes pressed and not let go since, with the last press's count
    juce::Array<int> m_heldOver;            // of those, the ones down when this screen showed
    // Lets a settling that is still due find out that these buttons have gone.
    std::shared_ptr<ScreenButtons*> m_self = std::make_shared<ScreenButtons*>(this);
};
