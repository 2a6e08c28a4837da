#pragma once

#include "CustomLookAndFeel.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

// The push button of the screens. It draws its caption itself, in a typeface, style and
// justification of its own, so that each screen can set its captions in the current
// language's font; the background is its own BtnLookAndFeel's lozenge. Colours are the
// framework's text-button colour ids, read from the button itself.
class AlineButton : public juce::Button
{
public:
    static constexpr float maxFontHeight = 13.0f;
    static constexpr float fontToHeight = 0.8f;
    static constexpr int captionInset = 4;
    static constexpr juce::uint32 captionColour = 0xFF101010;

    explicit AlineButton(const juce::String& text);
    ~AlineButton() override;

    // Always repaints, also when the caption stays the same: the setters below only store, and
    // the screens rely on this call to show a new font.
    void setButtonText(const juce::String& newText);
    void setAline(const juce::Justification& justification);
    void setFont(const juce::String& typefaceName);
    void setStyle(const int& styleFlags);

protected:
    void paintButton(juce::Graphics& g, bool isMouseOverButton, bool isButtonDown) override;

private:
    std::unique_ptr<BtnLookAndFeel> m_pLookAndFeel;
    juce::Justification m_justification { juce::Justification::centred };
    juce::String m_fontName { juce::Font::getDefaultSansSerifFontName() };
    int m_style = juce::Font::plain;

    JUCE_DECLARE_NON_COPYABLE(AlineButton)
};
