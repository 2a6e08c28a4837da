#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

// The three look-and-feels change single controls only; everything else keeps the classic
// framework drawing (LookAndFeel_V2), light controls on the light window background.

// The language list: each language's own name is set in that language's font, so every name
// is legible in its own script whatever the current language is.
class LangLookAndFeel : public juce::LookAndFeel_V2
{
public:
    static constexpr juce::uint32 highlightColour = 0xFF000040;

    void drawPopupMenuItem(juce::Graphics& g, const juce::Rectangle<int>& area, bool isSeparator,
                           bool isActive, bool isHighlighted, bool isTicked, bool hasSubMenu,
                           const juce::String& text, const juce::String& shortcutKeyText,
                           const juce::Drawable* icon, const juce::Colour* textColourToUse) override;
    // The displayed name of the selected language, in that language's font.
    juce::Font getComboBoxFont(juce::ComboBox& box) override;
};

// The transfer progress as a grey gradient bar, its percentage in the language's font.
class ProgressLookAndFeel : public juce::LookAndFeel_V2
{
public:
    static constexpr int inset = 2;

    void drawProgressBar(juce::Graphics& g, juce::ProgressBar& bar, int width, int height,
                         double progress, const juce::String& textToShow) override;
};

// The screen buttons' background: a rounded lozenge with a three-stop vertical gradient that
// turns blue while the button is held down.
class BtnLookAndFeel : public juce::LookAndFeel_V2
{
public:
    static constexpr juce::uint32 pressedTopColour = 0xFFB9C8F0;
    static constexpr juce::uint32 pressedMiddleColour = 0xFF529CE7;
    static constexpr juce::uint32 pressedBottomColour = 0xFF8CDEFD;

    void drawButtonBackground(juce::Graphics& g, juce::Button& button,
                              const juce::Colour& backgroundColour, bool isMouseOverButton,
                              bool isButtonDown) override;

    // A negative cornerSize asks for fully rounded ends; a flat side keeps square corners.
    static void drawBackground(juce::Graphics& g, float x, float y, float width, float height,
                               const juce::Colour& colour, float outlineThickness, float cornerSize,
                               bool flatOnLeft, bool flatOnRight, bool flatOnTop, bool flatOnBottom,
                               bool isPressed);
};
