#pragma once

// Helpers for tests that paint into an image: a renderer that also records the glyphs drawn,
// the check that a glyph is a real one and not a missing-glyph box, and colour comparison.
#include <juce_gui_basics/juce_gui_basics.h>

#include <algorithm>
#include <cstdlib>
#include <vector>

// Paints like the software renderer and records every glyph with the font it is drawn in, and
// every image with the area it is drawn into.
class RecordingRenderer : public juce::LowLevelGraphicsSoftwareRenderer
{
public:
    struct Glyph
    {
        juce::Font font;
        juce::juce_wchar character;
    };
    struct DrawnImage
    {
        juce::Image image;
        juce::Rectangle<float> area;
    };

    explicit RecordingRenderer(const juce::Image& target) : juce::LowLevelGraphicsSoftwareRenderer(target) {}

    void drawGlyph(int glyphNumber, const juce::AffineTransform& t) override
    {
        glyphs.push_back({ getFont(), (juce::juce_wchar) glyphNumber });
        juce::LowLevelGraphicsSoftwareRenderer::drawGlyph(glyphNumber, t);
    }

    void drawImage(const juce::Image& image, const juce::AffineTransform& t) override
    {
        images.push_back({ image, image.getBounds().toFloat().transformedBy(t) });
        juce::LowLevelGraphicsSoftwareRenderer::drawImage(image, t);
    }

    std::vector<Glyph> glyphs;
    std::vector<DrawnImage> images;
};

// Whether `font` draws `c` with an outline of its own. On Linux a font that lacks a character
// draws its missing-glyph outline (the one it also gives a noncharacter), and a font that does
// not exist borrows every glyph from the fallback font.
inline bool drawsOwnGlyph(const juce::Font& font, juce::juce_wchar c)
{
    constexpr int noncharacter = 0xFDD0;
    auto typeface = font.getTypefacePtr();
    if (!juce::Font::findAllTypefaceNames().contains(typeface->getName()))
        return false;
    juce::Path glyph;
    juce::Path missing;
    typeface->getOutlineForGlyph((int) c, glyph);
    typeface->getOutlineForGlyph(noncharacter, missing);
    return glyph != missing;
}

// The largest difference between the channels of two colours, alpha included.
inline int colourDistance(juce::Colour a, juce::Colour b)
{
    return std::max({ std::abs(a.getAlpha() - b.getAlpha()), std::abs(a.getRed() - b.getRed()),
                      std::abs(a.getGreen() - b.getGreen()), std::abs(a.getBlue() - b.getBlue()) });
}

inline juce::Image transparentImage(int width, int height)
{
    return juce::Image(juce::Image::ARGB, width, height, true);
}
