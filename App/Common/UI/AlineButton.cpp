/*
 * Paints a push button whose caption has its own typeface, style and justification. The setters
 * only store values, and paintButton reads them at the next paint, so a caller changes them first
 * and calls setButtonText last. The background is delegated to the look-and-feel that the button
 * owns, attached in the constructor and detached before it is destroyed.
 */
#include "AlineButton.h"

#include "TextFitting.h"

AlineButton::AlineButton(const juce::String& text)
    : juce::Button(text), m_pLookAndFeel(std::make_unique<BtnLookAndFeel>())
{
    setLookAndFeel(m_pLookAndFeel.get());
    setColour(juce::TextButton::buttonColourId, juce::Colours::black);
    setColour(juce::TextButton::buttonOnColourId, juce::Colours::black);
}

AlineButton::~AlineButton()
{
    // A look-and-feel must outlive every component that still uses it.
    setLookAndFeel(nullptr);
    m_pLookAndFeel.reset();
}

void AlineButton::setButtonText(const juce::String& newText)
{
    // The base class ignores an unchanged caption, so without this branch a new font alone would
    // not show.
    if (newText == getButtonText())
        repaint();
    else
        juce::Button::setButtonText(newText);
}

void AlineButton::setAline(const juce::Justification& justification)
{
    m_justification = justification;
}

void AlineButton::setFont(const juce::String& typefaceName)
{
    m_fontName = typefaceName;
}

void AlineButton::setStyle(const int& styleFlags)
{
    m_style = styleFlags;
}

void AlineButton::paintButton(juce::Graphics& g, bool isMouseOverButton, bool isButtonDown)
{
    const auto colourId = getToggleState() ? juce::TextButton::buttonOnColourId
                                           : juce::TextButton::buttonColourId;
    getLookAndFeel().drawButtonBackground(g, *this, findColour(colourId), isMouseOverButton,
                                          isButtonDown);

    // The height follows the button up to a cap: 15 pixels high gives 12, while 20 would give 16
    // and is held at 13.
    g.setFont(juce::Font(m_fontName, juce::jmin(maxFontHeight, (float) getHeight() * fontToHeight),
                         m_style));
    g.setColour(juce::Colour(captionColour));
    g.drawFittedText(getButtonText(), captionInset, captionInset, getWidth() - 2 * captionInset,
                     getHeight() - 2 * captionInset, m_justification, 1, minimumHorizontalScale);
}
