#include "ScreenButtons.h"

namespace
{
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
    stopTimer();
    for (auto* button : { m_right.getComponent(), m_left.getComponent() })
        if (button != nullptr)
            button->setEnabled(true);
    // Only within the screen: a window in the background is not brought forward.
    if (m_screen.hasKeyboardFocus(true))
        focusRight();
}
