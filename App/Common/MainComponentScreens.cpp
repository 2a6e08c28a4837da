// MainComponent's user interface: the controls, their places, the painting and the screen
// of each sequence state.
#include "MainComponent.h"

#include "AlineButton.h"
#include "CustomLookAndFeel.h"
#include "Formatted.h"
#include "ImageLoader.h"
#include "TxtLoader.h"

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
constexpr float minimumHorizontalScale = 0.7f;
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
    STR_ERROR_SECOND = 21
};

enum class Screen
{
    language,
    updateFileError,
    notConnected,
    ready,
    updating,
    complete,
    error
};

// Without update files the sequence stops after the language screen, whatever state it is in.
Screen screenFor(int sequence, int model)
{
    if (sequence == SEQ_SELECT_LANGUAGE)
        return Screen::language;
    if (model == 0)
        return Screen::updateFileError;
    switch (sequence)
    {
    case SEQ_NOT_CONNECTED:
        return Screen::notConnected;
    case SEQ_READY:
        return Screen::ready;
    case SEQ_UPDATING:
        return Screen::updating;
    case SEQ_COMPLETE:
        return Screen::complete;
    default:
        return Screen::error;
    }
}

bool showsWarning(Screen screen)
{
    return screen == Screen::updateFileError || screen == Screen::notConnected
           || screen == Screen::error;
}

enum class Block
{
    heading,
    body,
    side,
    wide
};

void addBlock(juce::GlyphArrangement& screenText, Block kind, const juce::String& text,
              const juce::String& fontName, float width, float height)
{
    float x = headingX;
    float y = blockTop;
    float blockWidth = width - headingX - headingRightMargin;
    int style = juce::Font::plain;

    switch (kind)
    {
    case Block::heading:
        style = boldStyle;
        break;
    case Block::body:
        // Below the heading's last glyph, its closing line break: the body starts after the
        // empty line that ends the heading, however many lines the heading took.
        x = bodyX;
        y = screenText.getBoundingBox(screenText.getNumGlyphs() - 1, 1, true).getBottom();
        blockWidth = width - bodyX - bodyRightMargin;
        break;
    case Block::side:
        x = sideX;
        blockWidth = width - sideX - sideRightMargin;
        break;
    case Block::wide:
        break;
    }

    const float blockHeight = height - y;
    screenText.addFittedText(juce::Font(fontName, textHeight, style), text, x, y, blockWidth,
                             blockHeight, juce::Justification::topLeft,
                             (int) (blockHeight / textHeight), minimumHorizontalScale);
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

void MainComponent::paint(juce::Graphics& g)
{
    g.fillAll(BackgroundColour);

    if (showsWarning(screenFor(m_sequence, m_model)))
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
    updateCtrl();

    const juce::Rectangle<int> controlPlace(controlMargin, getHeight() - controlBottomOffset,
                                            getWidth() - 2 * controlMargin, controlHeight);
    m_pLangCombo->setBounds(controlPlace);
    m_pProgressBar->setBounds(controlPlace);
}

bool MainComponent::keyPressed(const juce::KeyPress& key)
{
    // Escape stands for the left-slot button (Cancel, Close) where one acts; Return reaches the
    // focused button itself.
    m_screenButtons.notePress();
    if (key != juce::KeyPress::escapeKey)
        return false;
    if (auto* left = m_screenButtons.left())
        left->triggerClick();
    return true;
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

void MainComponent::updateCtrl()
{
    const auto& texts = *TxtLoader::getInstance();
    const auto& fontName = texts.getFont();
    juce::Font::setFallbackFontName(fontName);

    if (auto* window = getParentComponent())
        window->setName(texts.getString(STR_TITLE));

    const auto screen = screenFor(m_sequence, m_model);
    const float width = (float) getWidth();
    const float height = (float) getHeight();
    const char* modelName = texts.getString((unsigned int) (m_model + 1)).toRawUTF8();
    const auto add = [&](Block kind, const juce::String& text) {
        addBlock(m_screenText, kind, text, fontName, width, height);
    };
    const auto text = [&](int index) -> const juce::String& {
        return texts.getString((unsigned int) index);
    };
    const auto withModel = [&](int index) { return formatted(text(index).toRawUTF8(), modelName); };

    m_screenText.clear();
    switch (screen)
    {
    case Screen::language:
        add(Block::heading, text(STR_LANGUAGE_HEADING) + headingEnd);
        add(Block::body, text(STR_LANGUAGE_BODY));
        break;
    case Screen::updateFileError:
        add(Block::side, text(STR_UPDATE_FILE_ERROR));
        break;
    case Screen::notConnected:
        add(Block::side, withModel(STR_NOT_CONNECTED));
        break;
    case Screen::ready:
        add(Block::heading, withModel(STR_READY_HEADING) + headingEnd);
        add(Block::body, version(text(STR_CURRENT_VERSION), m_deviceVersion) + "\n"
                             + version(text(STR_UPDATE_VERSION), m_updateVersion));
        break;
    case Screen::updating:
        add(Block::heading, withModel(STR_UPDATING_HEADING) + headingEnd);
        add(Block::body, text(STR_UPDATING_BODY));
        break;
    case Screen::complete:
        add(Block::wide, withModel(STR_COMPLETE));
        break;
    case Screen::error:
        add(Block::side, text(STR_ERROR_FIRST) + "\n" + text(STR_ERROR_SECOND));
        break;
    }

    // A rebuild discards a language picked but not confirmed.
    m_pLangCombo->setVisible(screen == Screen::language);
    if (screen == Screen::language)
    {
        m_pLangCombo->setSelectedId((int) texts.getLocale() + 1, juce::dontSendNotification);
        m_pLangCombo->resized();
    }
    m_pProgressBar->setVisible(screen == Screen::updating);

    // The font first: setButtonText repaints also when the caption stays the same.
    m_pOkButton->setFont(fontName);
    m_pCancelButton->setFont(fontName);

    int okCaption = noCaption;
    int cancelCaption = noCaption;
    switch (screen)
    {
    case Screen::language:
        okCaption = STR_OK;
        cancelCaption = STR_CANCEL;
        break;
    case Screen::ready:
        okCaption = STR_START;
        cancelCaption = STR_CLOSE;
        break;
    case Screen::notConnected:
        cancelCaption = STR_CLOSE;
        break;
    case Screen::updateFileError:
    case Screen::complete:
    case Screen::error:
        cancelCaption = STR_OK;
        break;
    case Screen::updating:
        break;
    }

    const int buttonY = getHeight() - buttonBottomOffset;
    const juce::Rectangle<int> rightSlot(getWidth() - rightSlotOffset, buttonY, buttonWidth, buttonHeight);
    const juce::Rectangle<int> leftSlot(getWidth() - leftSlotOffset, buttonY, buttonWidth, buttonHeight);

    m_pOkButton->setVisible(okCaption != noCaption);
    m_pCancelButton->setVisible(cancelCaption != noCaption);
    if (okCaption != noCaption)
    {
        m_pOkButton->setButtonText(text(okCaption));
        m_pOkButton->setBounds(rightSlot);
    }
    if (cancelCaption != noCaption)
    {
        m_pCancelButton->setButtonText(text(cancelCaption));
        m_pCancelButton->setBounds(okCaption != noCaption ? leftSlot : rightSlot);
    }
    if (static_cast<int>(screen) != m_shownScreen)
    {
        m_shownScreen = static_cast<int>(screen);
        AlineButton* const ok = okCaption != noCaption ? m_pOkButton.get() : nullptr;
        AlineButton* const cancel = cancelCaption != noCaption ? m_pCancelButton.get() : nullptr;
        m_screenButtons.show(ok != nullptr ? ok : cancel, ok != nullptr ? cancel : nullptr);
    }

    repaint();
}
