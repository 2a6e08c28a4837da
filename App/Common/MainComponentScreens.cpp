// MainComponent's user interface: the controls, their places, the painting and the screen
// of each sequence state.
#include "MainComponent.h"

#include "AlineButton.h"
#include "CustomLookAndFeel.h"
#include "Formatted.h"
#include "ImageLoader.h"
#include "TextFitting.h"
#include "TxtLoader.h"

#include <iterator>

const juce::Colour BackgroundColour { 234, 234, 234 };

namespace
{
// Places, relative to the component's width W and height H: the combo box and the progress
// bar share (20, H - 80, W - 40, 20); the buttons sit in the right slot (W - 120, H - 40)
// and the left slot (W - 230, H - 40).
constexpr int controlMargin = 20;
constexpr int controlBottomOffset = 80;
constexpr int controlHeight = 20;
constexpr int buttonWidth = 100;
constexpr int buttonHeight = 20;
constexpr int buttonBottomOffset = 40;
constexpr int rightSlotOffset = 120;
constexpr int leftSlotOffset = 230;
const juce::Rectangle<int> iconArea { 20, 15, 64, 64 };

const juce::Colour progressForegroundColour { 61, 61, 61 };
const juce::Colour progressBackgroundColour { 8, 8, 8 };
constexpr int boldStyle = juce::Font::bold;

// Text blocks: heading and wide blocks span the width from x 20, the side block stands
// beside the icon area, the body is indented under the heading.
constexpr float textHeight = 13.0f;
constexpr float blockTop = 20.0f;
constexpr float headingX = 20.0f;
constexpr float headingRightMargin = 20.0f;
constexpr float bodyX = 40.0f;
constexpr float bodyRightMargin = 20.0f;
constexpr float sideX = 105.0f;
constexpr float sideRightMargin = 20.0f;
const juce::String headingEnd = "\n\n";
constexpr int noCaption = -1;

// String indices of the language files.
enum StringIndex
{
    STR_TITLE = 5,
    STR_OK = 6,
    STR_START = 7,
    STR_CANCEL = 8,
    STR_CLOSE = 9,
    STR_LANGUAGE_HEADING = 10,
    STR_LANGUAGE_BODY = 11,
    STR_UPDATE_FILE_ERROR = 12,
    STR_NOT_CONNECTED = 13,
    STR_READY_HEADING = 14,
    STR_CURRENT_VERSION = 15,
    STR_UPDATE_VERSION = 16,
    STR_UPDATING_HEADING = 17,
    STR_UPDATING_BODY = 18,
    STR_COMPLETE = 19,
    STR_ERROR_FIRST = 20,
    STR_ERROR_SECOND = 21,
    STR_NO_PERMISSION = 22,
    STR_IN_USE = 23,
    STR_NO_UPDATE_FILES = 24
};

enum class Block
{
    heading,
    body,
    side,
    wide
};

// What fills a line's placeholders in: the model's name, or a version as major.minor. The last
// two make lines that show only when there is something to say: why the plugged-in controller
// is not held (the line's text is the reason's), and the folder that held no update file at all
// (on a line of its own after the text).
enum class Fill
{
    none,
    model,
    deviceVersion,
    updateVersion,
    openFailure,
    searchedFolder
};

constexpr int noText = -1;

struct Line
{
    int text = noText;
    Fill fill = Fill::none;
};

// A block of up to two lines; a block without a first line is not shown.
struct TextBlock
{
    Block kind = Block::wide;
    Line first;
    Line second {};
};

// Everything a screen shows. A screen of two buttons has OK on the right and Cancel on the
// left; a screen of one has Cancel alone, in the right slot, as that button only leaves.
struct ScreenRow
{
    TextBlock blocks[2];
    bool warning;
    int rightCaption;
    int leftCaption;
    bool combo;
    bool progress;
};

constexpr bool withWarning = true;
constexpr bool withCombo = true;
constexpr bool withProgress = true;

// One row per sequence state, in the order of Sequence, then the screen that stands for every
// state after the language screen when there are no update files.
constexpr ScreenRow screens[] = {
    // SEQ_SELECT_LANGUAGE
    { { { Block::heading, { STR_LANGUAGE_HEADING } }, { Block::body, { STR_LANGUAGE_BODY } } },
      !withWarning, STR_OK, STR_CANCEL, withCombo, !withProgress },
    // SEQ_NOT_CONNECTED
    { { { Block::side, { STR_NOT_CONNECTED, Fill::model }, { noText, Fill::openFailure } } },
      withWarning, STR_CLOSE, noCaption, !withCombo, !withProgress },
    // SEQ_READY
    { { { Block::heading, { STR_READY_HEADING, Fill::model } },
        { Block::body, { STR_CURRENT_VERSION, Fill::deviceVersion }, { STR_UPDATE_VERSION, Fill::updateVersion } } },
      !withWarning, STR_START, STR_CLOSE, !withCombo, !withProgress },
    // SEQ_UPDATING
    { { { Block::heading, { STR_UPDATING_HEADING, Fill::model } }, { Block::body, { STR_UPDATING_BODY } } },
      !withWarning, noCaption, noCaption, !withCombo, withProgress },
    // SEQ_COMPLETE
    { { { Block::wide, { STR_COMPLETE, Fill::model } } },
      !withWarning, STR_OK, noCaption, !withCombo, !withProgress },
    // SEQ_ERROR
    { { { Block::side, { STR_ERROR_FIRST }, { STR_ERROR_SECOND } } },
      withWarning, STR_OK, noCaption, !withCombo, !withProgress },
    // no update files
    { { { Block::side, { STR_UPDATE_FILE_ERROR }, { STR_NO_UPDATE_FILES, Fill::searchedFolder } } },
      withWarning, STR_OK, noCaption, !withCombo, !withProgress },
};

constexpr int updateFileErrorScreen = SEQ_ERROR + 1;
static_assert(std::size(screens) == updateFileErrorScreen + 1, "one row per sequence state, then the update-file error");

// Without update files the sequence stops after the language screen, whatever state it is in.
// An update file that changed before anything was sent ends the update on the same screen.
int screenFor(int sequence, int model, bool updateFilesChanged)
{
    if ((sequence != SEQ_SELECT_LANGUAGE && model == 0) || (sequence == SEQ_ERROR && updateFilesChanged))
        return updateFileErrorScreen;
    return sequence >= SEQ_SELECT_LANGUAGE && sequence <= SEQ_ERROR ? sequence : SEQ_ERROR;
}

float blockWidth(Block kind, float width)
{
    switch (kind)
    {
    case Block::body:
        return width - bodyX - bodyRightMargin;
    case Block::side:
        return width - sideX - sideRightMargin;
    case Block::heading:
    case Block::wide:
        break;
    }
    return width - headingX - headingRightMargin;
}

void addBlock(juce::GlyphArrangement& screenText, Block kind, const juce::String& text,
              const juce::String& fontName, float width, float height)
{
    float x = headingX;
    float y = blockTop;
    int style = juce::Font::plain;

    switch (kind)
    {
    case Block::heading:
        style = boldStyle;
        break;
    case Block::body:
        // One empty line below the heading's last line of text, however many lines the heading
        // took. Its closing line breaks are no measure: where they stand depends on the
        // platform's fonts (Windows' put them at the origin).
        x = bodyX;
        y = screenText.getBoundingBox(0, -1, false).getBottom() + textHeight;
        break;
    case Block::side:
        x = sideX;
        break;
    case Block::wide:
        break;
    }

    const float blockHeight = height - y;
    screenText.addFittedText(juce::Font(fontName, textHeight, style), text, x, y, blockWidth(kind, width),
                             blockHeight, juce::Justification::topLeft,
                             (int) (blockHeight / textHeight), minimumHorizontalScale);
}

// A path on one line of `width`: whole, or with as many of its leading folders left out as it
// takes, then characters of the last one; its end, the folder itself, is what matters most.
juce::String fittedFromLeft(const juce::String& path, const juce::Font& font, float width)
{
    const juce::String leftOut = "...";
    const auto fits = [&](const juce::String& text) { return font.getStringWidthFloat(text) < width; };
    if (fits(path))
        return path;
    const juce::juce_wchar separator = juce::File::getSeparatorChar();
    for (int at = path.indexOfChar(1, separator); at > 0; at = path.indexOfChar(at + 1, separator))
        if (fits(leftOut + path.substring(at)))
            return leftOut + path.substring(at);
    for (int at = path.lastIndexOfChar(separator) + 1; at < path.length(); ++at)
        if (fits(leftOut + path.substring(at)))
            return leftOut + path.substring(at);
    return leftOut;
}

int openFailureText(OpenFailure failure)
{
    switch (failure)
    {
    case OpenFailure::permission:
        return STR_NO_PERMISSION;
    case OpenFailure::inUse:
        return STR_IN_USE;
    case OpenFailure::none:
    case OpenFailure::other:
        break;
    }
    return noText;
}

juce::String version(const juce::String& format, int value)
{
    return formatted(format.toRawUTF8(), value / 100, value % 100);
}

std::unique_ptr<AlineButton> createButton(MainComponent& owner, const char* name)
{
    auto button = std::make_unique<AlineButton>(name);
    owner.addAndMakeVisible(*button);
    button->addListener(&owner);
    button->setStyle(boldStyle);
    button->setColour(juce::TextButton::buttonColourId, BackgroundColour);
    button->setColour(juce::TextButton::buttonOnColourId, BackgroundColour);
    return button;
}
} // namespace

void MainComponent::createControls()
{
    const auto& texts = *TxtLoader::getInstance();

    m_pLangLookAndFeel = std::make_unique<LangLookAndFeel>();
    m_pLangCombo = std::make_unique<juce::ComboBox>("langs");
    addAndMakeVisible(*m_pLangCombo);
    m_pLangCombo->setLookAndFeel(m_pLangLookAndFeel.get());
    m_pLangCombo->addListener(this);
    m_pLangCombo->setWantsKeyboardFocus(false);
    // Item id = language index + 1, so ids skip the languages that are not offered.
    for (unsigned int i = 0; i < TxtLoader::languageCount; ++i)
        if (texts.isLocale(i))
            m_pLangCombo->addItem(texts.getLang(i), (int) i + 1);
    m_pLangCombo->setSelectedId((int) texts.getLocale() + 1, juce::dontSendNotification);

    m_pProgressLookAndFeel = std::make_unique<ProgressLookAndFeel>();
    m_pProgressBar = std::make_unique<juce::ProgressBar>(m_progressShown);
    addAndMakeVisible(*m_pProgressBar);
    m_pProgressBar->setLookAndFeel(m_pProgressLookAndFeel.get());
    m_pProgressBar->setColour(juce::ProgressBar::foregroundColourId, progressForegroundColour);
    m_pProgressBar->setColour(juce::ProgressBar::backgroundColourId, progressBackgroundColour);

    m_pOkButton = createButton(*this, "OK");
    m_pCancelButton = createButton(*this, "Cancel");
    // The screen takes the keyboard focus from the window and hands it to its right-slot button.
    setWantsKeyboardFocus(true);
    m_screenButtons.watch();
}

void MainComponent::deleteControls()
{
    // The controls go before the look-and-feels that they use.
    m_pLangCombo.reset();
    m_pProgressBar.reset();
    m_pOkButton.reset();
    m_pCancelButton.reset();
    m_pLangLookAndFeel.reset();
    m_pProgressLookAndFeel.reset();
}

juce::String MainComponent::pleaToWait() const
{
    return TxtLoader::getInstance()->getString(STR_UPDATING_BODY);
}

void MainComponent::paint(juce::Graphics& g)
{
    g.fillAll(BackgroundColour);

    if (m_shownScreen >= 0 && screens[m_shownScreen].warning)
    {
        if (const auto* warning = ImageLoader::getInstance()->getImage(0))
            g.drawImage(*warning, iconArea.getX(), iconArea.getY(), iconArea.getWidth(),
                        iconArea.getHeight(), 0, 0, warning->getWidth(), warning->getHeight(),
                        false);
    }

    g.setColour(juce::Colours::black);
    m_screenText.draw(g);
}

void MainComponent::resized()
{
    rebuildScreen();

    const juce::Rectangle<int> controlPlace(controlMargin, getHeight() - controlBottomOffset,
                                            getWidth() - 2 * controlMargin, controlHeight);
    m_pLangCombo->setBounds(controlPlace);
    m_pProgressBar->setBounds(controlPlace);
}

bool MainComponent::keyPressed(const juce::KeyPress& key)
{
    // Escape stands for the left-slot button (Cancel, Close) where one acts; Return reaches the
    // focused button itself.
    if (m_screenButtons.notePress(key))
        return true;
    if (key != juce::KeyPress::escapeKey)
        return false;
    if (auto* left = m_screenButtons.left())
        left->triggerClick();
    return true;
}

bool MainComponent::keyStateChanged(bool isKeyDown)
{
    if (!isKeyDown)
        m_screenButtons.noteRelease();
    return false;
}

void MainComponent::focusGained(FocusChangeType)
{
    m_screenButtons.focusRight();
}

void MainComponent::comboBoxChanged(juce::ComboBox* comboBox)
{
    // Only the box's own display changes, to the font of the language just picked; the
    // choice is applied when OK is pressed.
    if (comboBox == m_pLangCombo.get())
        m_pLangCombo->resized();
}

void MainComponent::showScreen(const UpdateSession::Facts& facts)
{
    const auto& texts = *TxtLoader::getInstance();
    const auto& fontName = texts.getFont();
    juce::Font::setFallbackFontName(fontName);

    if (auto* window = getParentComponent())
        window->setName(texts.getString(STR_TITLE));

    const int screen = screenFor(facts.sequence, facts.model, facts.updateFilesChanged);
    const ScreenRow& row = screens[screen];
    const float width = (float) getWidth();
    const float height = (float) getHeight();
    const char* modelName = texts.getString((unsigned int) (facts.model + 1)).toRawUTF8();
    const auto text = [&](int index) -> const juce::String& {
        return texts.getString((unsigned int) index);
    };
    const auto lineText = [&](const Line& line, Block kind) -> juce::String {
        switch (line.fill)
        {
        case Fill::model:
            return formatted(text(line.text).toRawUTF8(), modelName);
        case Fill::deviceVersion:
            return version(text(line.text), facts.deviceVersion);
        case Fill::updateVersion:
            return version(text(line.text), facts.updateVersion);
        case Fill::openFailure:
        {
            const int reason = openFailureText(facts.openFailure);
            return reason != noText ? text(reason) : juce::String();
        }
        case Fill::searchedFolder:
            if (facts.folderWithoutUpdateFiles == juce::File())
                return {};
            return text(line.text) + "\n"
                   + fittedFromLeft(facts.folderWithoutUpdateFiles.getFullPathName(),
                                    juce::Font(fontName, textHeight, juce::Font::plain), blockWidth(kind, width));
        case Fill::none:
            break;
        }
        return line.text != noText ? text(line.text) : juce::String();
    };

    m_screenText.clear();
    for (const auto& block : row.blocks)
    {
        if (block.first.text == noText)
            continue;
        auto blockText = lineText(block.first, block.kind);
        const auto second = lineText(block.second, block.kind);
        if (second.isNotEmpty())
            blockText << "\n" << second;
        if (block.kind == Block::heading)
            blockText << headingEnd;
        addBlock(m_screenText, block.kind, blockText, fontName, width, height);
    }

    // A rebuild discards a language picked but not confirmed.
    m_pLangCombo->setVisible(row.combo);
    if (row.combo)
    {
        m_pLangCombo->setSelectedId((int) texts.getLocale() + 1, juce::dontSendNotification);
        m_pLangCombo->resized();
    }
    m_pProgressBar->setVisible(row.progress);

    // The font first: setButtonText repaints also when the caption stays the same.
    m_pOkButton->setFont(fontName);
    m_pCancelButton->setFont(fontName);

    const bool twoButtons = row.leftCaption != noCaption;
    AlineButton* const right = row.rightCaption == noCaption ? nullptr
                               : twoButtons                  ? m_pOkButton.get()
                                                             : m_pCancelButton.get();
    AlineButton* const left = twoButtons ? m_pCancelButton.get() : nullptr;
    m_pOkButton->setVisible(twoButtons);
    m_pCancelButton->setVisible(right != nullptr);

    const int buttonY = getHeight() - buttonBottomOffset;
    if (right != nullptr)
    {
        right->setButtonText(text(row.rightCaption));
        right->setBounds(getWidth() - rightSlotOffset, buttonY, buttonWidth, buttonHeight);
    }
    if (left != nullptr)
    {
        left->setButtonText(text(row.leftCaption));
        left->setBounds(getWidth() - leftSlotOffset, buttonY, buttonWidth, buttonHeight);
    }
    if (screen != m_shownScreen)
    {
        m_shownScreen = screen;
        m_screenButtons.show(right, left);
    }

    repaint();
}
