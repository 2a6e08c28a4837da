// The screen button: its caption's font, colour and fitting, its colours, and the repaint that
// setButtonText always asks for.
#include "AlineButton.h"
#include "Drawing.h"

#include <gtest/gtest.h>

namespace
{
const juce::String latinFont = "Liberation Sans";
const juce::String japaneseFont = "Noto Sans CJK JP";

// Counts the repaints asked of a component (the framework tells its cached image first).
struct RepaintCounter : juce::CachedComponentImage
{
    // Not reached from paintOf, which calls paintEntireComponent itself and so goes past the
    // cached image.
    void paint(juce::Graphics&) override {}
    bool invalidateAll() override { return count(); }
    bool invalidate(const juce::Rectangle<int>&) override { return count(); }
    void releaseResources() override {}
    // False tells the framework to stop there, so a repaint is counted without a window being
    // asked to redraw.
    bool count()
    {
        ++repaints;
        return false;
    }
    int repaints = 0;
};

struct Painted
{
    juce::Image image;
    std::vector<RecordingRenderer::Glyph> glyphs;
};

// Paints at once into an image of the component's size, with no window. The renderer records the
// glyphs during that same paint, so pixels and glyphs belong together.
Painted paintOf(juce::Component& component)
{
    Painted painted { transparentImage(component.getWidth(), component.getHeight()), {} };
    RecordingRenderer renderer(painted.image);
    juce::Graphics g(renderer);
    component.paintEntireComponent(g, false);
    painted.glyphs = renderer.glyphs;
    return painted;
}

struct Button
{
    explicit Button(const juce::String& caption, int width = 100, int height = 20)
    {
        button = std::make_unique<AlineButton>(caption);
        button->setColour(juce::TextButton::buttonColourId, juce::Colour(0xFFEAEAEA));
        button->setSize(width, height);
        // A hidden component ignores repaint(), and the counter would stay at 0.
        button->setVisible(true);
        counter = new RepaintCounter;
        button->setCachedComponentImage(counter); // owned by the button; installing it repaints
        // Leaves out the repaint caused by installing the counter, so tests count from their own
        // first call.
        counter->repaints = 0;
    }
    std::unique_ptr<AlineButton> button;
    RepaintCounter* counter = nullptr;
};

// Goes by brightness and ignores alpha, so a fully transparent black pixel counts as darkest;
// callers start 4 pixels in from the left and top edges. White comes back when nothing is darker.
juce::Colour darkestPixel(const juce::Image& image, juce::Rectangle<int> area)
{
    auto darkest = juce::Colours::white;
    for (int y = area.getY(); y < area.getBottom(); ++y)
        for (int x = area.getX(); x < area.getRight(); ++x)
            if (image.getPixelAt(x, y).getBrightness() < darkest.getBrightness())
                darkest = image.getPixelAt(x, y);
    return darkest;
}
} // namespace

TEST(AlineButton, FreshButtonIsBlackWithItsNameAsCaption)
{
    // Made directly, since the Button helper sets a colour of its own and would hide the default.
    AlineButton button("OK");
    EXPECT_EQ(button.getName(), "OK");
    EXPECT_EQ(button.getButtonText(), "OK");
    EXPECT_EQ(button.findColour(juce::TextButton::buttonColourId), juce::Colours::black);
    EXPECT_EQ(button.findColour(juce::TextButton::buttonOnColourId), juce::Colours::black);

    // Black makes the outline and the middle of the lozenge black too.
    button.setSize(100, 20);
    const auto painted = paintOf(button);
    EXPECT_EQ(painted.image.getPixelAt(50, 0), juce::Colours::black);
    EXPECT_EQ(painted.image.getPixelAt(50, 19), juce::Colours::black);
    EXPECT_LE(colourDistance(painted.image.getPixelAt(2, 10), juce::Colours::black), 16);
    // The default typeface, plain, centred in the box.
    ASSERT_EQ(painted.glyphs.size(), 2u);
    EXPECT_EQ(painted.glyphs.front().font.getTypefaceName(), juce::Font::getDefaultSansSerifFontName());
    EXPECT_EQ(painted.glyphs.front().font.getStyleFlags(), juce::Font::plain);
}

TEST(AlineButton, CaptionFontIsTheButtonsTypefaceAndStyleAtMostThirteenHigh)
{
    struct Case
    {
        int height;
        float fontHeight;
    };
    // The font height is 0.8 of the button's, capped at 13: 10 gives 8 and 15 gives 12, while 20
    // would give 16 and 40 would give 32, so both get 13.
    for (const auto& c : { Case { 10, 8.0f }, Case { 15, 12.0f }, Case { 20, 13.0f }, Case { 40, 13.0f } })
    {
        Button b("Close", 100, c.height);
        b.button->setFont(latinFont);
        b.button->setStyle(juce::Font::bold | juce::Font::italic);
        const auto painted = paintOf(*b.button);
        ASSERT_EQ(painted.glyphs.size(), 5u) << c.height;
        for (const auto& glyph : painted.glyphs)
        {
            EXPECT_EQ(glyph.font.getTypefaceName(), latinFont);
            EXPECT_FLOAT_EQ(glyph.font.getHeight(), c.fontHeight) << c.height;
            EXPECT_TRUE(glyph.font.isBold());
            EXPECT_TRUE(glyph.font.isItalic());
        }
    }
}

TEST(AlineButton, CaptionIsNearBlackAlsoWhileHeldDown)
{
    for (const auto state : { juce::Button::buttonNormal, juce::Button::buttonDown })
    {
        Button b("MMM");
        b.button->setFont(latinFont);
        b.button->setStyle(juce::Font::bold);
        b.button->setState(state);
        const auto painted = paintOf(*b.button);
        // The area leaves out the outline. Broad bold strokes cover some pixels completely, so the
        // darkest one shows the caption's colour itself rather than a blend with the light fill.
        EXPECT_LE(colourDistance(darkestPixel(painted.image, { 4, 4, 92, 12 }),
                                 juce::Colour(AlineButton::captionColour)),
                  1)
            << state;
    }
}

TEST(AlineButton, CaptionIsCentredInItsBoxUnlessAlignedOtherwise)
{
    Button b("OK");
    b.button->setFont(latinFont);
    // The first column from x = 4 with a dark pixel in rows 4 to 15 is the caption's left edge;
    // -1, when there is none, fails the lower bounds checked below.
    const auto inkLeft = [](const juce::Image& image) {
        for (int x = 4; x < image.getWidth(); ++x)
            if (darkestPixel(image, { x, 4, 1, 12 }).getBrightness() < 0.3f)
                return x;
        return -1;
    };
    const int centred = inkLeft(paintOf(*b.button).image);
    EXPECT_GT(centred, 30);
    EXPECT_LT(centred, 50);

    b.button->setAline(juce::Justification::centredLeft);
    EXPECT_EQ(b.counter->repaints, 0);
    const int left = inkLeft(paintOf(*b.button).image);
    EXPECT_GE(left, 4);
    EXPECT_LT(left, 8);
}

TEST(AlineButton, SettersOnlyStoreAndSetButtonTextAlwaysRepaints)
{
    Button b("OK");
    b.button->setFont(latinFont);
    b.button->setStyle(juce::Font::bold);
    EXPECT_EQ(b.counter->repaints, 0);
    // No repaint was asked for, yet the next paint uses the stored font.
    EXPECT_EQ(paintOf(*b.button).glyphs.front().font.getTypefaceName(), latinFont);

    b.button->setFont(japaneseFont);
    // The caption is the same as before and still one repaint follows, which is how a font or
    // style set earlier gets onto the screen.
    b.button->setButtonText("OK");
    EXPECT_EQ(b.counter->repaints, 1);
    const auto painted = paintOf(*b.button);
    EXPECT_EQ(painted.glyphs.front().font.getTypefaceName(), japaneseFont);
    EXPECT_TRUE(painted.glyphs.front().font.isBold());

    b.button->setButtonText("Start");
    // A changed caption also asks for one repaint, not two.
    EXPECT_EQ(b.counter->repaints, 2);
    EXPECT_EQ(b.button->getButtonText(), "Start");
}

TEST(AlineButton, WideCaptionIsCompressedToNoLessThanSeventyPercent)
{
    struct Case
    {
        juce::String caption;
        // Bounds of the horizontal scale, 1 being the natural width. An upper bound of 0.99 shows
        // that squeezing took place, and equal bounds of 0.7 that it stopped at the limit.
        float minScale, maxScale;
    };
    // "Updates" fits the 92-pixel box; the longer captions need squeezing, the longest more
    // than 70 % can give and loses its end to the ellipsis.
    for (const auto& c : { Case { "Updates", 1.0f, 1.0f }, Case { "Updates and more", 0.7f, 0.99f },
                           Case { "Updates and more and more and more", 0.7f, 0.7f } })
    {
        Button b(c.caption);
        b.button->setFont(latinFont);
        const auto painted = paintOf(*b.button);
        // An empty list would let the loop below pass without checking anything.
        ASSERT_FALSE(painted.glyphs.empty());
        for (const auto& glyph : painted.glyphs)
        {
            // Glyph numbers depend on the font, so they are looked up in the glyph's own font; the
            // ellipsis may be full stops or the single character U+2026.
            if (glyph.character == glyphFor(glyph.font, '.') || glyph.character == glyphFor(glyph.font, 0x2026))
                continue; // the ellipsis is set unsqueezed
            EXPECT_GE(glyph.font.getHorizontalScale(), c.minScale - 0.001f) << c.caption;
            EXPECT_LE(glyph.font.getHorizontalScale(), c.maxScale + 0.001f) << c.caption;
        }
    }
}
