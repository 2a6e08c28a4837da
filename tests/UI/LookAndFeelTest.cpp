// The custom look-and-feels, painted into images: the button lozenge, the progress bar and
// the rows and display font of the language list.
#include "AlineButton.h"
#include "CustomLookAndFeel.h"
#include "Drawing.h"
#include "TxtLoader.h"

#include <gtest/gtest.h>

namespace
{
// These three greys have equal red, green and blue, which is what lets darkestInColumn compare by
// the red channel alone.
const juce::Colour buttonColour(0xFFEAEAEA);
const juce::Colour outlineColour(0xFF898989);
const juce::Colour middleColour(0xFFC3C3C3);
// The largest difference in a channel that colourDistance may report where the colour should be
// flat: straight edges and the middle of a gradient.
constexpr int tolerance = 2;
// Anti-aliased curves, and gradients sampled at pixel centres, half a pixel off their stops.
constexpr int curveTolerance = 4;
constexpr int gradientEndTolerance = 6;

// The component needs its size before this call, since the image takes its dimensions from it. The
// image starts fully transparent, so a pixel that still has alpha 0 was not painted; the corner
// and empty-background checks rely on that.
juce::Image paintOf(juce::Component& component)
{
    auto image = transparentImage(component.getWidth(), component.getHeight());
    juce::Graphics g(image);
    component.paintEntireComponent(g, false);
    return image;
}

// Gives each test its own button with a known colour and size, so that a state or connected edge
// set by one test cannot reach another.
struct ScreenButton
{
    explicit ScreenButton(int width = 100, int height = 20)
    {
        button.setColour(juce::TextButton::buttonColourId, buttonColour);
        button.setSize(width, height);
    }
    AlineButton button { {} };
};

// The darkest pixel of a column between two rows, by its red channel (the greys are neutral).
juce::Colour darkestInColumn(const juce::Image& image, int x, int fromY, int toY)
{
    // Both end rows are included, and the first is the starting value, so a range of one row
    // works. The rows must be painted ones: a transparent pixel reads as red 0 and would win as
    // the darkest.
    auto darkest = image.getPixelAt(x, fromY);
    for (int y = fromY; y <= toY; ++y)
        if (image.getPixelAt(x, y).getRed() < darkest.getRed())
            darkest = image.getPixelAt(x, y);
    return darkest;
}
} // namespace

// With no connected edges, both ends are round. At height 20 the left end's centre is at (10, 10),
// and the centre of pixel (1, 1) is 8.5 away on both axes, about 12.0 in all, so it lies well
// outside the radius of 9.5.
TEST(BtnLookAndFeel, FreeButtonIsALozengeWithGreyOutlineAndGradient)
{
    ScreenButton screenButton;
    const auto image = paintOf(screenButton.button);

    // Outline on the straight edges and at the ends of the semicircles.
    for (const auto& point : { juce::Point<int>(50, 0), juce::Point<int>(50, 19) })
        EXPECT_LE(colourDistance(image.getPixelAt(point.x, point.y), outlineColour), tolerance)
            << point.toString();
    for (const auto& point : { juce::Point<int>(0, 10), juce::Point<int>(99, 10) })
        EXPECT_LE(colourDistance(image.getPixelAt(point.x, point.y), outlineColour), curveTolerance)
            << point.toString();
    // Semicircular ends of radius 9.5: the corners stay empty.
    for (const auto& point : { juce::Point<int>(0, 0), juce::Point<int>(1, 1), juce::Point<int>(98, 18),
                                juce::Point<int>(99, 19) })
        EXPECT_EQ(image.getPixelAt(point.x, point.y).getAlpha(), 0) << point.toString();
    // White at the top and bottom, the darkened button colour in the middle.
    EXPECT_GE(image.getPixelAt(50, 1).getRed(), 0xF0);
    EXPECT_GE(image.getPixelAt(50, 18).getRed(), 0xF0);
    // Rows 0 and 19 are left out because the outline there is darker (0x89) than the middle (0xC3)
    // and would be found instead. Together with the next check this shows that the gradient's
    // darkest point is at half height, not merely somewhere in the column.
    EXPECT_LE(colourDistance(darkestInColumn(image, 50, 1, 18), middleColour), tolerance);
    EXPECT_LE(colourDistance(image.getPixelAt(50, 10), middleColour), tolerance);
}

TEST(BtnLookAndFeel, HeldDownIsBlueWhateverTheColourAndHoverChangesNothing)
{
    // One button is painted three times, with only its state changed in between, so any difference
    // between the images comes from the state. setState stands in for the mouse, which would need
    // a window.
    ScreenButton screenButton;
    const auto normal = paintOf(screenButton.button);
    screenButton.button.setState(juce::Button::buttonOver);
    const auto hovered = paintOf(screenButton.button);
    screenButton.button.setState(juce::Button::buttonDown);
    const auto held = paintOf(screenButton.button);

    // ASSERT ends the test at the first differing pixel; EXPECT could report up to 2000 of them
    // for one wrong colour.
    for (int y = 0; y < normal.getHeight(); ++y)
        for (int x = 0; x < normal.getWidth(); ++x)
            ASSERT_EQ(normal.getPixelAt(x, y), hovered.getPixelAt(x, y)) << x << ", " << y;

    EXPECT_LE(colourDistance(held.getPixelAt(50, 10), juce::Colour(BtnLookAndFeel::pressedMiddleColour)),
              tolerance);
    // Rows 1 and 18 are next to the outline, not on the gradient's end stops, so the pressed
    // colours get twice the usual end tolerance, 12 per channel.
    EXPECT_LE(colourDistance(held.getPixelAt(50, 1), juce::Colour(BtnLookAndFeel::pressedTopColour)),
              2 * gradientEndTolerance);
    EXPECT_LE(colourDistance(held.getPixelAt(50, 18), juce::Colour(BtnLookAndFeel::pressedBottomColour)),
              2 * gradientEndTolerance);
    // The outline keeps the button's colour.
    EXPECT_LE(colourDistance(held.getPixelAt(50, 0), outlineColour), tolerance);
}

TEST(BtnLookAndFeel, ConnectedSidesKeepSquareCorners)
{
    struct Case
    {
        int edges;
        bool topLeft, topRight, bottomLeft, bottomRight; // square corners
    };
    // A connected side squares both of its corners: ConnectedOnLeft, for example, expects paint at
    // top left and bottom left and nothing at the two right corners.
    const Case cases[] = {
        { juce::Button::ConnectedOnLeft, true, false, true, false },
        { juce::Button::ConnectedOnRight, false, true, false, true },
        { juce::Button::ConnectedOnTop, true, true, false, false },
        { juce::Button::ConnectedOnBottom, false, false, true, true },
    };
    for (const auto& c : cases)
    {
        ScreenButton screenButton;
        screenButton.button.setConnectedEdges(c.edges);
        const auto image = paintOf(screenButton.button);
        // Any alpha above 0 counts as square, so a corner pixel that the anti-aliased outline
        // covers only in part is still recognised. A round corner leaves the pixel at exactly 0.
        const auto corner = [&](int x, int y) { return image.getPixelAt(x, y).getAlpha() > 0; };
        EXPECT_EQ(corner(0, 0), c.topLeft) << c.edges;
        EXPECT_EQ(corner(99, 0), c.topRight) << c.edges;
        EXPECT_EQ(corner(0, 19), c.bottomLeft) << c.edges;
        EXPECT_EQ(corner(99, 19), c.bottomRight) << c.edges;
    }
}

TEST(BtnLookAndFeel, NoBackgroundOnceTheIndentedHeightIsOnePixel)
{
    struct Case
    {
        int height;
        bool drawn;
    };
    // The shape is indented by half a pixel at top and bottom: height 2 leaves 1 and nothing is
    // drawn, height 3 leaves 2 and the button appears. These are the two sides of the limit.
    for (const auto& c : { Case { 2, false }, Case { 3, true } })
    {
        ScreenButton screenButton(100, c.height);
        const auto image = paintOf(screenButton.button);
        bool anything = false;
        for (int y = 0; y < image.getHeight(); ++y)
            for (int x = 0; x < image.getWidth(); ++x)
                anything = anything || image.getPixelAt(x, y).getAlpha() > 0;
        EXPECT_EQ(anything, c.drawn) << c.height;
    }
}

namespace
{
constexpr int barWidth = 104; // 100 pixels of bar between the 2-pixel insets
constexpr int barHeight = 20;
const juce::Colour barBackground(8, 8, 8);

// The progress drawn is the argument, not the bar's own value; the bar only supplies its colours.
// ProgressBar keeps a reference to the double it is given, so `value` is declared first and
// outlives it.
juce::Image paintBar(double progress, const juce::String& text = {})
{
    ProgressLookAndFeel lookAndFeel;
    double value = 0.0;
    juce::ProgressBar bar(value);
    bar.setColour(juce::ProgressBar::backgroundColourId, barBackground);
    auto image = transparentImage(barWidth, barHeight);
    juce::Graphics g(image);
    lookAndFeel.drawProgressBar(g, bar, barWidth, barHeight, progress, text);
    return image;
}
} // namespace

TEST(ProgressLookAndFeel, FillWidthFollowsProgressAndIsCapped)
{
    struct Case
    {
        double progress;
        int filledColumns;
    };
    // The bar has 100 columns to fill, so 0.5 gives 50. Values outside 0 to 1 are held to the
    // ends: 1.5 fills 100 columns, not 150, and -0.5 fills none.
    for (const auto& c : { Case { 0.0, 0 }, Case { 0.5, 50 }, Case { 1.0, 100 }, Case { 1.5, 100 },
                           Case { -0.5, 0 } })
    {
        const auto image = paintBar(c.progress);
        int filled = 0;
        // A column counts as filled when its middle pixel differs at all from the background, so
        // even a faint, partly covered column at the end of the fill would make the count wrong.
        for (int x = 0; x < barWidth; ++x)
            if (image.getPixelAt(x, barHeight / 2) != barBackground)
                ++filled;
        EXPECT_EQ(filled, c.filledColumns) << c.progress;
        if (c.filledColumns > 0)
        {
            // A correct count could still start at the wrong place, so this pins the left edge:
            // the first filled column is the inset itself and the one before it is background.
            EXPECT_NE(image.getPixelAt(ProgressLookAndFeel::inset, barHeight / 2), barBackground);
            EXPECT_EQ(image.getPixelAt(ProgressLookAndFeel::inset - 1, barHeight / 2), barBackground);
        }
        EXPECT_EQ(image.getPixelAt(0, 0), barBackground);
        // Rows 1 and 18 stay background even at full progress, so the inset applies above and
        // below the fill as well as at its sides.
        EXPECT_EQ(image.getPixelAt(barWidth / 2, 1), barBackground);
        EXPECT_EQ(image.getPixelAt(barWidth / 2, barHeight - 2), barBackground);
    }
}

TEST(ProgressLookAndFeel, GreyGradientEndsTwoRowsAboveTheFill)
{
    const auto image = paintBar(1.0);
    EXPECT_LE(colourDistance(image.getPixelAt(10, 2), juce::Colour(0xFFA7A7A7)), gradientEndTolerance);
    // The darkest grey, 0x64, is darker than both the top (0xA7) and the bottom (0x6C), so the
    // gradient falls to a low point and then lightens a little. Rows 2 to 17 are the whole fill.
    EXPECT_LE(colourDistance(darkestInColumn(image, 10, 2, barHeight - 3), juce::Colour(0xFF646464)), tolerance);
    EXPECT_LE(colourDistance(image.getPixelAt(10, barHeight - 4), juce::Colour(0xFF6C6C6C)), tolerance);
    // Row 17 lies past the gradient's last stop, where the last colour simply continues, so it
    // must equal row 16 exactly and not just within a tolerance.
    EXPECT_EQ(image.getPixelAt(10, barHeight - 3), image.getPixelAt(10, barHeight - 4));
}

TEST(ProgressLookAndFeel, TextIsWhiteAndCentred)
{
    // Progress 0 leaves no fill behind the text. Only pixels that a glyph covers fully are pure
    // white, and some must fall on each side of column 52, the middle.
    const auto image = paintBar(0.0, "50%");
    int whiteLeft = 0;
    int whiteRight = 0;
    for (int y = 0; y < barHeight; ++y)
        for (int x = 0; x < barWidth; ++x)
            if (image.getPixelAt(x, y) == juce::Colours::white)
                ++(x < barWidth / 2 ? whiteLeft : whiteRight);
    EXPECT_GT(whiteLeft, 0);
    EXPECT_GT(whiteRight, 0);
}

class LangLookAndFeelTest : public testing::Test
{
protected:
    // The tests dereference TxtLoader's single instance, so it has to exist before the first of
    // them runs and stay until the last is done.
    static void SetUpTestSuite() { TxtLoader::createInstance(); }
    static void TearDownTestSuite() { TxtLoader::releaseInstance(); }

    static constexpr int rowWidth = 200;
    static constexpr int rowHeight = 18; // the combo box's 20 pixels less its border

    // Draws one row into `image` and returns the glyphs drawn.
    std::vector<RecordingRenderer::Glyph> drawRow(juce::Image& image, const juce::String& text,
                                                  bool highlighted)
    {
        // Graphics only refers to the renderer it is given, so the renderer is declared first and
        // outlives it. The glyphs are copied out before both go.
        RecordingRenderer renderer(image);
        juce::Graphics g(renderer);
        // The flags are, in order: separator, active, highlighted, ticked and has a submenu. After
        // the text come the shortcut text, the icon and the text colour, none of which these rows
        // have.
        lookAndFeel.drawPopupMenuItem(g, image.getBounds(), false, true, highlighted, false, false,
                                      text, {}, nullptr, nullptr);
        return renderer.glyphs;
    }

    LangLookAndFeel lookAndFeel;
};

TEST_F(LangLookAndFeelTest, HighlightedRowIsFilledNavy)
{
    for (const bool highlighted : { true, false })
    {
        auto image = transparentImage(rowWidth, rowHeight);
        drawRow(image, "English", highlighted);
        // The default colour is transparent black, which is what an unpainted pixel reads as, so
        // the plain row is checked for having no fill. The fill leaves a border of one pixel,
        // hence the empty corners below.
        const auto fill = highlighted ? juce::Colour(LangLookAndFeel::highlightColour) : juce::Colour();
        EXPECT_EQ(image.getPixelAt(1, 1), fill);
        EXPECT_EQ(image.getPixelAt(rowWidth - 2, rowHeight - 2), fill);
        EXPECT_EQ(image.getPixelAt(0, 0).getAlpha(), 0);
        EXPECT_EQ(image.getPixelAt(rowWidth - 1, rowHeight - 1).getAlpha(), 0);
    }
}

TEST_F(LangLookAndFeelTest, EveryLanguageNameIsDrawnInItsOwnFontWithRealGlyphs)
{
    const auto& texts = *TxtLoader::getInstance();
    for (unsigned int i = 0; i < TxtLoader::languageCount; ++i)
    {
        auto image = transparentImage(rowWidth, rowHeight);
        const auto glyphs = drawRow(image, texts.getLang(i), false);
        // Without this a row that drew nothing would pass, because the loop below would have no
        // glyph to check.
        ASSERT_FALSE(glyphs.empty()) << i;
        for (const auto& glyph : glyphs)
        {
            // The name alone proves little: a font that is not installed is replaced under the
            // name asked for. drawsOwnGlyph below catches that, and characters the font lacks. The
            // expected height is 18 / 1.3, about 13.85.
            EXPECT_EQ(glyph.font.getTypefaceName(), texts.getFont(i)) << i;
            EXPECT_FLOAT_EQ(glyph.font.getHeight(), rowHeight / 1.3f) << i;
            EXPECT_TRUE(drawsOwnGlyph(glyph.font, glyph.character))
                << texts.getLang(i) << " in " << glyph.font.getTypefaceName();
        }
    }
}

TEST_F(LangLookAndFeelTest, OtherRowsKeepTheMenuFontAndNamesMatchIgnoringCase)
{
    auto image = transparentImage(rowWidth, rowHeight);
    const auto other = drawRow(image, "Other", false);
    ASSERT_FALSE(other.empty());
    EXPECT_EQ(other.front().font.getTypefaceName(), lookAndFeel.getPopupMenuFont().getTypefaceName());

    const auto& texts = *TxtLoader::getInstance();
    // This row is painted over the first one in the same image, which does not matter because only
    // the recorded glyphs are read.
    const auto upper = drawRow(image, texts.getLang(1).toUpperCase(), false);
    ASSERT_FALSE(upper.empty());
    EXPECT_EQ(upper.front().font.getTypefaceName(), texts.getFont(1));
}

TEST_F(LangLookAndFeelTest, ComboBoxShowsTheSelectedLanguageInItsFont)
{
    const auto& texts = *TxtLoader::getInstance();
    juce::ComboBox box;
    // Ids start at 1 because a combo box uses 0 for no selection; the language index is therefore
    // the id less one.
    for (unsigned int i = 0; i < TxtLoader::languageCount; ++i)
        box.addItem(texts.getLang(i), (int) i + 1);

    struct Case
    {
        int selectedId;
        int height;
        float fontHeight;
    };
    // The expected heights fit 0.85 of the box's height with a cap of 15: 10 gives 8.5, while 20
    // would give 17 and 40 would give 34, so both become 15.
    for (const auto& c : { Case { 12, 20, 15.0f }, Case { 1, 10, 8.5f }, Case { 9, 40, 15.0f } })
    {
        box.setSize(300, c.height);
        box.setSelectedId(c.selectedId, juce::dontSendNotification);
        const auto font = lookAndFeel.getComboBoxFont(box);
        EXPECT_EQ(font.getTypefaceName(), texts.getFont((unsigned int) c.selectedId - 1));
        EXPECT_FLOAT_EQ(font.getHeight(), c.fontHeight);
        EXPECT_EQ(font.getStyleFlags(), juce::Font::plain);
    }

    // Id 0 clears the selection. Less one it is no language index, so the font expected here
    // carries no typeface name.
    box.setSelectedId(0, juce::dontSendNotification);
    EXPECT_EQ(lookAndFeel.getComboBoxFont(box).getTypefaceName(), juce::String());
}

// The check that the font tests above rely on tells real glyphs from missing-glyph boxes.
TEST(MissingGlyphCheck, TellsGlyphsFromBoxesAndMissingFonts)
{
    struct Case
    {
        const char* font;
        juce::juce_wchar character;
        bool own;
    };
    // Both ways to fail are covered: Liberation Sans exists but has no glyph for 0x65E5, while "No
    // Such Font" does get an 'A' drawn, but by a substitute, which must not count as its own.
    for (const auto& c : { Case { "Liberation Sans", 'A', true }, Case { "Liberation Sans", 0x65E5, false },
                           Case { "Noto Sans CJK JP", 0x65E5, true }, Case { "Noto Sans CJK KR", 0xD55C, true },
                           Case { "Noto Sans CJK TC", 0x9AD4, true }, Case { "No Such Font", 'A', false } })
    {
        const juce::Font font(c.font, 13.0f, juce::Font::plain);
        // glyphFor turns the character into the number the renderer would record on this platform,
        // so the check gets the same kind of input as in the tests above.
        EXPECT_EQ(drawsOwnGlyph(font, glyphFor(font, c.character)), c.own)
            << c.font << " " << (int) c.character;
    }
}
