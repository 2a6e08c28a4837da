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

void ScreenButtons::show(juce::Button* right, juce::Button* left)
{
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

void ScreenButtons::notePress()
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
    // mouse button, a button would take its release as a click, and focused under a held key,
    // the key's repeats as presses. The framework's view of the keys misses releases, so a key
    // counts as held while its presses (repeats included) keep coming.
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
