#include "ScreenButtons.h"

namespace
{
// How often the buttons look again whether a press that began before they acted has ended.
constexpr int pressCheckMs = 50;

bool acts(const juce::Button* button)
{
    return button != nullptr && button->isEnabled() && button->isVisible();
}

}

ScreenButtons::~ScreenButtons()
{
    m_screen.removeMouseListener(this);
}

void ScreenButtons::watch()
{
    // Key presses reach the focused control first, and a focused button takes the Return that
    // presses it: the screen alone would never hear it.
    for (auto* child : m_screen.getChildren())
        child->addKeyListener(this);
    m_screen.addMouseListener(this, true);
}

void ScreenButtons::show(juce::Button* right, juce::Button* left)
{
    m_heldOver.clear();
    for (const auto& key : m_keysDown)
        m_heldOver.add(key.first);
    stopTimer();
    // Forgotten first: a button that loses the focus here hands it to the screen, which must
    // not pass it on to one of the buttons being stopped.
    m_right = nullptr;
    m_left = nullptr;
    for (auto* child : m_screen.getChildren())
        if (auto* button = dynamic_cast<juce::Button*>(child))
            button->setEnabled(false);
    m_right = right;
    m_left = left;
    startTimer(juce::MouseEvent::getDoubleClickTimeout());
}

bool ScreenButtons::notePress(const juce::KeyPress& key)
{
    m_lastPressMs = juce::Time::getMillisecondCounter();
    m_keysDown[key.getKeyCode()] = ++m_keyEvents;
    return m_heldOver.contains(key.getKeyCode());
}

void ScreenButtons::noteRelease()
{
    const juce::uint64 release = ++m_keyEvents;
    juce::Timer::callAfterDelay(releaseSettleMs, [self = std::weak_ptr<ScreenButtons*>(m_self), release] {
        if (const auto buttons = self.lock())
            (*buttons)->settleRelease(release);
    });
}

void ScreenButtons::settleRelease(juce::uint64 release)
{
    for (auto key = m_keysDown.begin(); key != m_keysDown.end();)
    {
        if (key->second < release && !juce::KeyPress::isKeyCurrentlyDown(key->first))
        {
            m_heldOver.removeFirstMatchingValue(key->first);
            key = m_keysDown.erase(key);
        }
        else
            ++key;
    }
}

bool ScreenButtons::keyPressed(const juce::KeyPress& key, juce::Component*)
{
    return notePress(key);
}

bool ScreenButtons::keyStateChanged(bool isKeyDown, juce::Component*)
{
    if (!isKeyDown)
        noteRelease();
    return false;
}

void ScreenButtons::mouseDown(const juce::MouseEvent&)
{
    m_lastPressMs = juce::Time::getMillisecondCounter();
}

juce::Button* ScreenButtons::left() const
{
    return acts(m_left) ? m_left.getComponent() : nullptr;
}

void ScreenButtons::focusRight()
{
    if (acts(m_right))
        m_right->grabKeyboardFocus();
}

void ScreenButtons::timerCallback()
{
    // A press that began before the buttons acted ends before they act: enabled under a held
    // mouse button, a button would take its release as a click. A held key's repeats keep the
    // buttons from acting while they come, and are swallowed after.
    const auto sinceKeyPressMs = juce::Time::getMillisecondCounter() - m_lastPressMs;
    if (juce::ModifierKeys::currentModifiers.isAnyMouseButtonDown()
        || sinceKeyPressMs < static_cast<juce::uint32>(juce::MouseEvent::getDoubleClickTimeout()))
    {
        startTimer(pressCheckMs);
        return;
    }
    stopTimer();
    for (auto* button : { m_right.getComponent(), m_left.getComponent() })
        if (button != nullptr)
            button->setEnabled(true);
    // Only within the screen: a window in the background is not brought forward.
    if (m_screen.hasKeyboardFocus(true))
        focusRight();
}
