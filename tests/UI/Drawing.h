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
        int character; // the glyph's number: its character on Linux, the font's index on Windows
    };
    struct DrawnImage
    {
        juce::Image image;
        juce::Rectangle<float> area;
    };

    explicit RecordingRenderer(const juce::Image& target) : juce::LowLevelGraphicsSoftwareRenderer(target) {}

    void drawGlyph(int glyphNumber, const juce::AffineTransform& t) override
    {
        glyphs.push_back({ getFont(), glyphNumber });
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

// The number of the glyph `font` draws for `c`: on Linux the character itself, on Windows the
// font's own glyph index.
inline int glyphFor(const juce::Font& font, juce::juce_wchar c)
{
    juce::Array<int> glyphs;
    juce::Array<float> offsets;
    font.getTypefacePtr()->getGlyphPositions(juce::String::charToString(c), glyphs, offsets);
    return glyphs.isEmpty() ? -1 : glyphs.getFirst();
}

// Whether `font` draws glyph `glyph` (as the renderer numbers it) with an outline of its own,
// from a family the framework knows. On Linux glyphs are numbered by character, and a font that
// lacks a character draws its missing-glyph outline (the one it also gives a noncharacter). On
// Windows they are the font's own glyph indices: a character the font lacks gets an index that
// names no glyph, which draws nothing, and index 0 is the missing-glyph box. On both a font that
// does not exist is stood in for by another one, under the name asked for.
inline bool drawsOwnGlyph(const juce::Font& font, int glyph)
{
#if JUCE_WINDOWS
    constexpr int missingGlyph = 0;
    constexpr int noGlyph = 0xFFFF;
    if (glyph == noGlyph)
        return false;
#else
    constexpr int missingGlyph = 0xFDD0; // a noncharacter
#endif
    // The families the framework knows, which stay the same through a test run.
    static const juce::StringArray known = juce::Font::findAllTypefaceNames();
    auto typeface = font.getTypefacePtr();
    if (!known.contains(typeface->getName()))
        return false;
    juce::Path outline;
    juce::Path missing;
    typeface->getOutlineForGlyph(glyph, outline);
    typeface->getOutlineForGlyph(missingGlyph, missing);
    return outline != missing;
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
