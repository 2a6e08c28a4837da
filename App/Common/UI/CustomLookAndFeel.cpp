/*
 * Draws popup menu rows, a combo box's font, progress bars and button backgrounds for the
 * framework, which calls these overrides while it lays out and paints controls. The look-and-feels
 * keep no state of their own: sizes and colours come from the arguments and the constants below,
 * typefaces from the shared TxtLoader. For a button, drawButtonBackground turns the connected
 * sides into a rectangle and flat sides, and drawBackground shapes it with createRoundedPath, then
 * fills and outlines it.
 */
#include "CustomLookAndFeel.h"

#include "TextFitting.h"
#include "TxtLoader.h"

namespace
{
// Popup rows
constexpr float separatorInset = 5.5f;
// Both separator colours are translucent, so the dark line and the light one below it tint
// whatever menu background lies under them and look like a groove.
constexpr juce::uint32 separatorShadowColour = 0x33000000;
constexpr juce::uint32 separatorLightColour = 0x66FFFFFF;
constexpr float inactiveOpacity = 0.3f;
// The row height is divided by this, so a row 26 pixels high allows a font of at most 20.
constexpr float rowToFontHeight = 1.3f;
constexpr int rowTextRightBorder = 4;
constexpr int shortcutRightBorder = 8;
constexpr float shortcutHeightScale = 0.75f;
constexpr float shortcutHorizontalScale = 0.95f;
constexpr float arrowToAscent = 0.6f;
constexpr float arrowToRowHeight = 0.6f;
constexpr float arrowWidthToHeight = 0.6f;

// Combo box
constexpr float comboMaxFontHeight = 15.0f;
constexpr float comboFontToHeight = 0.85f;

// Progress bar
constexpr juce::uint32 barTopColour = 0xFFA7A7A7;
constexpr juce::uint32 barMiddleColour = 0xFF646464;
constexpr juce::uint32 barBottomColour = 0xFF6C6C6C;
constexpr float barTextToHeight = 0.8f;

// Button background
constexpr float connectedIndent = 0.1f;
// Half of the one-pixel outline falls outside the path, so an indent of half a pixel keeps the
// whole stroke within the button. A connected side goes almost to the edge to close the gap to its
// neighbour.
constexpr float freeIndent = 0.5f;
constexpr float buttonOutline = 1.0f;
// Any negative value does the same: drawBackground tests only the sign and works out the radius
// itself.
constexpr float roundEnds = -1.0f;
constexpr float middleDarkening = 0.2f;
constexpr float outlineDarkening = 0.7f;
constexpr double middleStop = 0.5;

// The font of the language whose own name `text` is, or `font` unchanged for any other text.
// A row must be set in a font that covers its script: on Linux a font that lacks a character
// draws its missing-glyph box rather than borrowing the glyph from another font.
juce::Font fontForRow(const juce::String& text, juce::Font font)
{
    const auto& texts = *TxtLoader::getInstance();
    // The match ignores case and the first language that fits wins. Only the typeface changes; the
    // height and style of the font passed in are kept.
    for (unsigned int i = 0; i < TxtLoader::languageCount; ++i)
    {
        if (text.equalsIgnoreCase(texts.getLang(i)))
        {
            font.setTypefaceName(texts.getFont(i));
            break;
        }
    }
    return font;
}

// Appends a rectangle with the chosen corners rounded, clockwise from the top left. Angles are
// clockwise from twelve o'clock, as Path::addArc takes them; each arc continues the outline.
void createRoundedPath(juce::Path& path, float x, float y, float width, float height,
                       float cornerSize, bool curveTopLeft, bool curveTopRight,
                       bool curveBottomLeft, bool curveBottomRight)
{
    using juce::MathConstants;
    const float c = cornerSize;
    const float c2 = cornerSize * 2.0f;
    const float right = x + width;
    const float bottom = y + height;

    // The outline starts below the corner, on the left edge, and the arc from nine to twelve
    // o'clock ends at x + c on the top edge. A square corner starts at the corner point itself.
    if (curveTopLeft)
    {
        path.startNewSubPath(x, y + c);
        path.addArc(x, y, c2, c2, MathConstants<float>::pi * 1.5f, MathConstants<float>::twoPi);
    }
    else
    {
        path.startNewSubPath(x, y);
    }

    if (curveTopRight)
    {
        path.lineTo(right - c, y);
        // addArc takes the box around the full circle, hence the offset of two radii from the
        // right edge although the arc spans only one.
        path.addArc(right - c2, y, c2, c2, 0.0f, MathConstants<float>::halfPi);
    }
    else
    {
        path.lineTo(right, y);
    }

    if (curveBottomRight)
    {
        path.lineTo(right, bottom - c);
        path.addArc(right - c2, bottom - c2, c2, c2, MathConstants<float>::halfPi,
                    MathConstants<float>::pi);
    }
    else
    {
        path.lineTo(right, bottom);
    }

    if (curveBottomLeft)
    {
        path.lineTo(x + c, bottom);
        path.addArc(x, bottom - c2, c2, c2, MathConstants<float>::pi,
                    MathConstants<float>::pi * 1.5f);
    }
    else
    {
        path.lineTo(x, bottom);
    }

    // Closing draws the left edge, from wherever the bottom left corner ended back up to the
    // starting point.
    path.closeSubPath();
}
} // namespace

void LangLookAndFeel::drawPopupMenuItem(juce::Graphics& g, const juce::Rectangle<int>& area,
                                        bool isSeparator, bool isActive, bool isHighlighted,
                                        bool isTicked, bool hasSubMenu, const juce::String& text,
                                        const juce::String& shortcutKeyText,
                                        const juce::Drawable* icon,
                                        const juce::Colour* textColourToUse)
{
    // The row is drawn in its own coordinates, origin at the row's top left.
    juce::Graphics::ScopedSaveState savedState(g);
    g.setOrigin(area.getPosition());
    const int width = area.getWidth();
    const int height = area.getHeight();
    const float halfH = (float) height * 0.5f;

    // A separator uses none of the text, icon or state arguments, so it returns before they are
    // looked at.
    if (isSeparator)
    {
        g.setColour(juce::Colour(separatorShadowColour));
        g.drawLine(separatorInset, halfH, (float) width - separatorInset, halfH);
        g.setColour(juce::Colour(separatorLightColour));
        g.drawLine(separatorInset, halfH + 1.0f, (float) width - separatorInset, halfH + 1.0f);
        return;
    }

    auto textColour = findColour(juce::PopupMenu::textColourId);
    if (textColourToUse != nullptr)
        textColour = *textColourToUse;

    // A highlighted row takes the highlighted text colour even when the caller gave a colour of
    // its own. The colour set here also serves the tick, the shortcut and the submenu arrow.
    if (isHighlighted)
    {
        g.setColour(juce::Colour(highlightColour));
        g.fillRect(1, 1, width - 2, height - 2);
        g.setColour(findColour(juce::PopupMenu::highlightedTextColourId));
    }
    else
    {
        g.setColour(textColour);
    }

    // Must follow the setColour calls above, since it changes the opacity of the current colour
    // and a later setColour would undo it.
    if (!isActive)
        g.setOpacity(inactiveOpacity);

    auto font = fontForRow(text, getPopupMenuFont());
    // The cap only shrinks: a font that already fits the row keeps its height.
    const float maxFontHeight = (float) height / rowToFontHeight;
    if (font.getHeight() > maxFontHeight)
        font.setHeight(maxFontHeight);
    g.setFont(font);

    // The column for icon or tick, in whole pixels: a row 26 high gives 130 / 4 = 32. It is
    // reserved even when empty, so that captions line up from row to row.
    const int leftBorder = (height * 5) / 4;

    // An icon takes the place of the tick when a row has both. It is never enlarged, and its
    // opacity is the last argument here, not the one set for the text.
    if (icon != nullptr)
    {
        icon->drawWithin(g, juce::Rectangle<float>(2.0f, 1.0f, (float) (leftBorder - 4), (float) (height - 2)),
                         juce::RectanglePlacement::centred | juce::RectanglePlacement::onlyReduceInSize,
                         1.0f);
    }
    else if (isTicked)
    {
        const auto tick = getTickShape(1.0f);
        const float th = font.getAscent();
        const float ty = halfH - th * 0.5f;
        // The tick is as tall as the font's ascent at most and centred on the row; the final true
        // keeps its proportions within the column.
        g.fillPath(tick, tick.getTransformToScaleToFit(2.0f, ty, (float) (leftBorder - 4), th, true));
    }

    // In a row of 200 by 26 the caption gets 200 - 32 - 4 = 164 pixels, on a single line.
    g.drawFittedText(text, leftBorder, 0, width - leftBorder - rowTextRightBorder, height,
                     juce::Justification::centredLeft, 1, minimumHorizontalScale);

    if (shortcutKeyText.isNotEmpty())
    {
        // Copied from the row's font after the cap, so the shortcut shrinks along with the caption
        // and keeps its typeface.
        auto shortcutFont = font;
        shortcutFont.setHeight(font.getHeight() * shortcutHeightScale);
        shortcutFont.setHorizontalScale(shortcutHorizontalScale);
        g.setFont(shortcutFont);
        g.drawText(shortcutKeyText, leftBorder, 0, width - leftBorder - shortcutRightBorder, height,
                   juce::Justification::centredRight, true);
    }

    if (hasSubMenu)
    {
        // Measured from the menu's font rather than the row's, so that arrows are the same size
        // whatever typeface or height a row ended up with.
        const float arrowH = arrowToAscent * getPopupMenuFont().getAscent();
        const float x = (float) width - (float) height * arrowToRowHeight;
        juce::Path arrow;
        arrow.addTriangle(x, halfH - arrowH * 0.5f, x, halfH + arrowH * 0.5f, x + arrowH * arrowWidthToHeight, halfH);
        g.fillPath(arrow);
    }
}

juce::Font LangLookAndFeel::getComboBoxFont(juce::ComboBox& box)
{
    // Item ids are language index + 1; with nothing selected the index is out of range and
    // the loader gives an empty typeface name.
    const auto language = static_cast<unsigned int>(box.getSelectedId() - 1);
    // A box 16 pixels high gives a font of 13.6; one of 20 would give 17 and is capped at 15.
    return juce::Font(TxtLoader::getInstance()->getFont(language),
                      juce::jmin(comboMaxFontHeight, (float) box.getHeight() * comboFontToHeight),
                      juce::Font::plain);
}

void ProgressLookAndFeel::drawProgressBar(juce::Graphics& g, juce::ProgressBar& bar, int width,
                                          int height, double progress,
                                          const juce::String& textToShow)
{
    // The bar's own background colour, not one inherited from its parents.
    g.fillAll(bar.findColour(juce::ProgressBar::backgroundColourId, false));

    // The gradient ends two rows above the fill, so the last two rows take the end colour.
    juce::ColourGradient gradient(juce::Colour(barTopColour), (float) inset, (float) inset,
                                  juce::Colour(barBottomColour), (float) inset,
                                  (float) (height - 2 * inset), false);
    // In a bar 20 high the gradient runs from 2 to 16, which puts the middle colour at 9, a little
    // above the centre.
    gradient.addColour(middleStop, juce::Colour(barMiddleColour));
    g.setGradientFill(gradient);

    const float fullWidth = (float) (width - 2 * inset);
    // Progress below 0 leaves the bar empty and above 1 fills it, so the fill never leaves the
    // inset. A bar 104 wide has 100 to fill, and 0.25 fills 25.
    const float filled = juce::jlimit(0.0f, fullWidth, (float) progress * fullWidth);
    g.fillRect((float) inset, (float) inset, filled, (float) (height - 2 * inset));

    if (textToShow.isNotEmpty())
    {
        g.setColour(juce::Colours::white);
        // In the language's font, as every text: the framework's default face is a system font.
        g.setFont(juce::Font(TxtLoader::getInstance()->getFont(), (float) height * barTextToHeight, juce::Font::plain));
        // Drawn after the fill and centred on the whole bar, so the text stays put as the filled
        // part grows beneath it.
        g.drawText(textToShow, 0, 0, width, height, juce::Justification::centred, false);
    }
}

void BtnLookAndFeel::drawButtonBackground(juce::Graphics& g, juce::Button& button,
                                          const juce::Colour& backgroundColour, bool,
                                          bool isButtonDown)
{
    // Hover, enablement and focus do not change the drawing.
    const bool left = button.isConnectedOnLeft();
    const bool right = button.isConnectedOnRight();
    const bool top = button.isConnectedOnTop();
    const bool bottom = button.isConnectedOnBottom();
    // A free button of 100 by 20 gives a rectangle of 99 by 19 at 0.5, 0.5. Connected on the left,
    // it starts at 0.1 and is 99.4 wide.
    const float indentLeft = left ? connectedIndent : freeIndent;
    const float indentRight = right ? connectedIndent : freeIndent;
    const float indentTop = top ? connectedIndent : freeIndent;
    const float indentBottom = bottom ? connectedIndent : freeIndent;

    drawBackground(g, indentLeft, indentTop, (float) button.getWidth() - indentLeft - indentRight,
                   (float) button.getHeight() - indentTop - indentBottom, backgroundColour,
                   buttonOutline, roundEnds, left, right, top, bottom, isButtonDown);
}

void BtnLookAndFeel::drawBackground(juce::Graphics& g, float x, float y, float width, float height,
                                    const juce::Colour& colour, float outlineThickness,
                                    float cornerSize, bool flatOnLeft, bool flatOnRight,
                                    bool flatOnTop, bool flatOnBottom, bool isPressed)
{
    // Also catches the negative sizes that the indents produce for a button of no width or height.
    if (width <= outlineThickness || height <= outlineThickness)
        return;

    // Half the shorter side makes the ends semicircles: 99 by 19 gives a radius of 9.5. An
    // explicit radius is used as given, so it should not exceed that half, or the arcs would
    // overlap.
    const float corner = cornerSize >= 0.0f ? cornerSize : juce::jmin(width * 0.5f, height * 0.5f);

    juce::Path path;
    // A corner is rounded only when both sides that meet there are free, so one flat side squares
    // two corners.
    createRoundedPath(path, x, y, width, height, corner, !(flatOnLeft || flatOnTop),
                      !(flatOnRight || flatOnTop), !(flatOnLeft || flatOnBottom),
                      !(flatOnRight || flatOnBottom));

    // The pressed colours are fixed and replace the button's colour in the fill; the outline below
    // still derives from it.
    const auto topColour = isPressed ? juce::Colour(pressedTopColour) : juce::Colours::white;
    const auto middleColour = isPressed ? juce::Colour(pressedMiddleColour) : colour.darker(middleDarkening);
    const auto bottomColour = isPressed ? juce::Colour(pressedBottomColour) : juce::Colours::white;

    // Both ends share one x, which makes the gradient vertical, and it spans the path's own height
    // rather than the component's.
    juce::ColourGradient gradient(topColour, 0.0f, y, bottomColour, 0.0f, y + height, false);
    gradient.addColour(middleStop, middleColour);
    g.setGradientFill(gradient);
    g.fillPath(path);

    // Stroked after the fill, because the inner half of the outline lies over the filled area and
    // would otherwise be covered.
    g.setColour(colour.darker(outlineDarkening));
    g.strokePath(path, juce::PathStrokeType(outlineThickness, juce::PathStrokeType::mitered,
                                            juce::PathStrokeType::butt));
}
