// The screen of every sequence state: title, text, controls, captions, places, the warning
// image and the fonts, for the models and several languages, read back from a real
// MainComponent inside a parent that stands for the window.
#include "Drawing.h"
#include "EmulatedHidBackend.h"
#include "ExecutableFile.h"
#include "MessageLoop.h"
#include "ScreenControls.h"
#include "TxtLoader.h"
#include "UpdateFileWriter.h"
#include "UpdateFiles.h"

#include <gtest/gtest.h>

#include <functional>

namespace
{
constexpr int windowWidth = 406;
constexpr int windowHeight = 156;
const juce::Rectangle<int> controlPlace { 20, 76, 366, 20 };
const juce::Rectangle<int> rightSlot { 286, 116, 100, 20 };
const juce::Rectangle<int> leftSlot { 176, 116, 100, 20 };
const juce::Rectangle<float> iconArea { 20, 15, 64, 64 };
// The text beside the warning image: from its left edge to the right margin, down to the buttons.
const juce::Rectangle<float> sideBlock { 105, 20, 281, 96 };
constexpr int deviceVersion = 102;
constexpr int updateVersion = 105;
constexpr int hidden = -1;
constexpr float lineHeight = 13.0f;

constexpr int stringNotConnected = 13;
constexpr int stringUpdateFileError = 12;
constexpr int stringNoUpdateFiles = 24;
const juce::String leftOut = "...";

enum Language
{
    english = 0,
    traditionalChinese = 9,
    korean = 10,
    japanese = 11
};

juce::String versionText(int version)
{
    return juce::String(version / 100) + "." + juce::String(version % 100).paddedLeft('0', 2);
}

// The expected text, filled in without the formatter under test.
juce::String fill(const juce::String& text, const juce::String& model, int version = 0)
{
    return text.replace("%s", model).replace("%d.%02d", versionText(version));
}

struct ScreenRow
{
    const char* name;
    std::function<juce::String(const TxtLoader&, const juce::String& model)> text;
    float textX; // 20 for a heading or wide block, 105 beside the icon
    bool warning;
    int okCaption; // string index, or hidden
    int cancelCaption;
    bool cancelLeft;
    bool combo;
    bool progress;
    bool folder = false; // the text is followed by the folder that holds no update file
};

const ScreenRow languageScreen { "language",
                                 [](const TxtLoader& t, const juce::String&) {
                                     return t.getString(10) + "\n\n" + t.getString(11);
                                 },
                                 20.0f, false, 6, 8, true, true, false };
// The test binary's folder holds no update file.
const ScreenRow updateFileErrorScreen { "update-file error",
                                        [](const TxtLoader& t, const juce::String&) {
                                            return t.getString(stringUpdateFileError) + "\n"
                                                   + t.getString(stringNoUpdateFiles) + "\n";
                                        },
                                        105.0f, true, hidden, 6, false, false, false, true };

// The screens with a model, by sequence state.
const ScreenRow modelScreens[] = {
    languageScreen,
    { "not connected", [](const TxtLoader& t, const juce::String& m) { return fill(t.getString(13), m); },
      105.0f, true, hidden, 9, false, false, false },
    { "ready",
      [](const TxtLoader& t, const juce::String& m) {
          return fill(t.getString(14), m) + "\n\n" + fill(t.getString(15), m, deviceVersion) + "\n"
                 + fill(t.getString(16), m, updateVersion);
      },
      20.0f, false, 7, 9, true, false, false },
    { "updating",
      [](const TxtLoader& t, const juce::String& m) { return fill(t.getString(17), m) + "\n\n" + t.getString(18); },
      20.0f, false, hidden, hidden, false, false, true },
    { "complete", [](const TxtLoader& t, const juce::String& m) { return fill(t.getString(19), m); }, 20.0f,
      false, hidden, 6, false, false, false },
    { "error", [](const TxtLoader& t, const juce::String&) { return t.getString(20) + "\n" + t.getString(21); },
      105.0f, true, hidden, 6, false, false, false },
};

juce::String updateFolder()
{
    return getExecutableFile().getParentDirectory().getFullPathName();
}

// The folder as a screen names it: whole, or its end after "...".
bool namesTheFolder(const juce::String& shown)
{
    const juce::String folder = updateFolder();
    return shown == folder
           || (shown.startsWith(leftOut) && shown.length() > leftOut.length()
               && folder.endsWith(shown.substring(leftOut.length())));
}

// The screen text is `expected`, then, for a screen that names it, the folder.
void expectText(const juce::String& text, const juce::String& expected, bool folder)
{
    if (!folder)
    {
        EXPECT_EQ(text, expected);
        return;
    }
    EXPECT_TRUE(text.startsWith(expected)) << text;
    EXPECT_TRUE(namesTheFolder(text.substring(expected.length()))) << text;
}

const ScreenRow& rowFor(int sequence, int model)
{
    if (sequence == SEQ_SELECT_LANGUAGE)
        return languageScreen;
    return model == 0 ? updateFileErrorScreen : modelScreens[sequence];
}

// The warning sign's yellow, which nothing else on the screens has.
int yellowPixels(const juce::Image& image)
{
    int count = 0;
    for (int y = 0; y < image.getHeight(); ++y)
        for (int x = 0; x < image.getWidth(); ++x)
        {
            const auto c = image.getPixelAt(x, y);
            count += c.getRed() > 200 && c.getGreen() > 150 && c.getBlue() < 100 ? 1 : 0;
        }
    return count;
}
} // namespace

class ScreensTest : public testing::Test
{
protected:
    void SetUp() override { remake(); }
    void TearDown() override
    {
        main.reset();
        HidCtrl::setBackendFactory(nullptr);
    }

    // A new MainComponent, which looks at the update folder and the controller afresh. The old
    // one goes first: the text loader is one for both.
    void remake()
    {
        main.reset();
        main = std::make_unique<MainComponent>();
        window.addAndMakeVisible(*main);
        main->setSize(windowWidth, windowHeight);
    }

    // A new MainComponent that finds the KRM-A5's update file beside it, as the program with a
    // controller of that model would; the file goes again once it has been looked at.
    void remakeForTheA5()
    {
        constexpr int modelA5 = 1;
        constexpr int records = 2;
        const juce::File folder(updateFolder());
        ASSERT_TRUE(UpdateFileWriter::write(folder, modelA5, UpdateFiles::IMAGE_MAIN, updateVersion,
                                            UpdateFileWriter::sampleBody(records, 1)));
        remake();
        EXPECT_TRUE(folder.getChildFile(UpdateFiles::fileName(modelA5, UpdateFiles::IMAGE_MAIN)).deleteFile());
        EXPECT_EQ(main->session().model(), modelA5);
    }

    // The next MainComponent's controller: the emulated one, plugged in but never to be opened
    // for `refusal`; `backend` then points to it.
    void refusingController(OpenFailure refusal, bool plugged, EmulatedHidBackend** backend = nullptr)
    {
        EmulatedHidBackend::Options options;
        options.refusal = refusal;
        options.plugged = plugged;
        HidCtrl::setBackendFactory([this, options, backend] {
            auto made = std::make_unique<EmulatedHidBackend>(controller, options);
            if (backend != nullptr)
                *backend = made.get();
            return made;
        });
    }

    // Every glyph of the screen text lies inside `area`.
    void expectTextInside(const juce::Rectangle<float>& area) const
    {
        auto glyphs = controls().screenGlyphs();
        for (int i = 0; i < glyphs.getNumGlyphs(); ++i)
        {
            const auto& glyph = glyphs.getGlyph(i);
            if (glyph.isWhitespace())
                continue;
            EXPECT_TRUE(area.contains(glyph.getBounds()))
                << juce::String::charToString(glyph.getCharacter()) << " at " << glyph.getBounds().toString();
        }
    }

    // Nothing on the screen, controls included, is drawn as a missing-glyph box or left blank.
    void expectEveryGlyphDrawn() const
    {
        for (const auto& glyph : paint().glyphs)
            EXPECT_TRUE(drawsOwnGlyph(glyph.font, glyph.character))
                << glyph.character << " in " << glyph.font.getTypefaceName();
    }

    ScreenControls controls() const { return ScreenControls(*main); }
    const TxtLoader& texts() const { return *TxtLoader::getInstance(); }

    void show(unsigned int language, int sequence, int model)
    {
        TxtLoader::getInstance()->setLocale(language);
        controls().showScreen(sequence, model, deviceVersion, updateVersion);
    }

    // A key pressed and let go on the screen, as the window hands it over; true when the screen
    // took the press.
    bool press(const juce::KeyPress& key)
    {
        const bool taken = main->keyPressed(key);
        main->keyStateChanged(false);
        return taken;
    }

    struct Painted
    {
        juce::Image image;
        std::vector<RecordingRenderer::Glyph> glyphs;
        std::vector<RecordingRenderer::DrawnImage> images;
    };

    Painted paint() const
    {
        Painted painted { transparentImage(windowWidth, windowHeight), {}, {} };
        RecordingRenderer renderer(painted.image);
        juce::Graphics g(renderer);
        main->paintEntireComponent(g, false);
        painted.glyphs = renderer.glyphs;
        painted.images = renderer.images;
        return painted;
    }

    // The glyphs of the component's own painting: the screen text, without the controls.
    std::vector<RecordingRenderer::Glyph> paintScreenText() const
    {
        auto image = transparentImage(windowWidth, windowHeight);
        RecordingRenderer renderer(image);
        juce::Graphics g(renderer);
        main->paint(g);
        return renderer.glyphs;
    }

    ControllerEmulator controller; // before the MainComponent, whose backend may use it
    juce::Component window; // stands for the main window: the title goes to its name
    std::unique_ptr<MainComponent> main;
};

TEST_F(ScreensTest, EveryStateModelAndLanguageShowsItsScreen)
{
    for (const unsigned int language : { english, japanese, traditionalChinese, korean })
        for (int model = 0; model <= 3; ++model)
            for (int sequence = SEQ_SELECT_LANGUAGE; sequence <= SEQ_ERROR; ++sequence)
            {
                show(language, sequence, model);
                const auto& row = rowFor(sequence, model);
                const auto modelName = texts().getString((unsigned int) model + 1);
                SCOPED_TRACE(testing::Message() << row.name << ", language " << language << ", model " << model);

                EXPECT_EQ(window.getName(), texts().getString(5));
                expectText(controls().screenText(), row.text(texts(), modelName), row.folder);
                EXPECT_FLOAT_EQ(controls().screenGlyphs().getGlyph(0).getLeft(), row.textX);

                auto& ok = controls().okButton();
                auto& cancel = controls().cancelButton();
                EXPECT_EQ(ok.isVisible(), row.okCaption != hidden);
                EXPECT_EQ(cancel.isVisible(), row.cancelCaption != hidden);
                if (row.okCaption != hidden)
                {
                    EXPECT_EQ(ok.getButtonText(), texts().getString((unsigned int) row.okCaption));
                    EXPECT_EQ(ok.getBounds(), rightSlot);
                }
                if (row.cancelCaption != hidden)
                {
                    EXPECT_EQ(cancel.getButtonText(), texts().getString((unsigned int) row.cancelCaption));
                    EXPECT_EQ(cancel.getBounds(), row.cancelLeft ? leftSlot : rightSlot);
                }
                EXPECT_EQ(controls().langCombo().isVisible(), row.combo);
                EXPECT_EQ(controls().langCombo().getBounds(), controlPlace);
                EXPECT_EQ(controls().progressBar().isVisible(), row.progress);
                EXPECT_EQ(controls().progressBar().getBounds(), controlPlace);
                if (row.combo)
                {
                    EXPECT_EQ(controls().langCombo().getSelectedId(), (int) language + 1);
                }

                const auto painted = paint();
                EXPECT_EQ(yellowPixels(painted.image) > 0, row.warning);
                ASSERT_EQ(painted.images.size(), row.warning ? 1u : 0u);
                if (row.warning)
                {
                    EXPECT_EQ(painted.images.front().area, iconArea);
                }
            }
}

TEST_F(ScreensTest, EnglishScreensReadAsDesigned)
{
    struct Case
    {
        int sequence;
        int model;
        const char* text;
    };
    const Case cases[] = {
        { SEQ_SELECT_LANGUAGE, 0, "Language Selections\n\nPlease select a language." },
        { SEQ_READY, 0, "There is an error in the update file.\nNo update files were found in this folder:\n" },
        { SEQ_NOT_CONNECTED, 1, "Your KRM-A5 is not connected." },
        { SEQ_READY, 1, "Updates the version of your KRM-A5 firmware.\n\n"
                        "Current Version: Ver. 1.02\nUpdate Version: Ver. 1.05" },
        { SEQ_UPDATING, 2, "Updating your KRM-B5 firmware.\n\n"
                           "Please wait for a few moments until the update process is complete." },
        { SEQ_COMPLETE, 3, "The update of your version of the KRM-TIDE firmware is now complete." },
        { SEQ_ERROR, 3, "An error has occurred.\nIt was not possible to update the program." },
    };
    for (const auto& c : cases)
    {
        show(english, c.sequence, c.model);
        expectText(controls().screenText(), c.text, c.model == 0 && c.sequence != SEQ_SELECT_LANGUAGE);
        EXPECT_EQ(window.getName(), "Updater Program");
    }
}

TEST_F(ScreensTest, NotConnectedSaysWhyAPluggedInControllerIsNotHeldInEveryLanguage)
{
    struct Reason
    {
        OpenFailure failure;
        int text; // string index, or hidden
    };
    const Reason reasons[] = {
        { OpenFailure::none, hidden },
        { OpenFailure::permission, 22 },
        { OpenFailure::inUse, 23 },
        { OpenFailure::other, hidden }, // stderr names it; the user can do nothing about it here
    };
    for (const auto& reason : reasons)
    {
        refusingController(reason.failure, true);
        remakeForTheA5();
        for (unsigned int language = 0; language < TxtLoader::languageCount; ++language)
        {
            SCOPED_TRACE(testing::Message() << "reason " << static_cast<int>(reason.failure) << ", language " << language);
            show(language, SEQ_NOT_CONNECTED, 1);
            juce::String expected = fill(texts().getString(stringNotConnected), texts().getString(2));
            if (reason.text != hidden)
                expected << "\n" << texts().getString((unsigned int) reason.text);
            EXPECT_EQ(controls().screenText(), expected);
            expectTextInside(sideBlock);
            expectEveryGlyphDrawn();
        }
    }
}

TEST_F(ScreensTest, TheReasonComesAndGoesWithTheControllerOnTheNotConnectedScreen)
{
    EmulatedHidBackend* backend = nullptr;
    refusingController(OpenFailure::inUse, false, &backend);
    remakeForTheA5();
    ASSERT_NE(backend, nullptr);
    // The session's own not-connected screen, which its controller's events rebuild: OK on the
    // language screen with no controller held.
    TxtLoader::getInstance()->setLocale(english);
    main->rebuildScreen();
    controls().clickOk();
    ASSERT_EQ(main->session().sequence(), SEQ_NOT_CONNECTED);
    const juce::String notConnected = "Your KRM-A5 is not connected.";
    EXPECT_EQ(controls().screenText(), notConnected);

    backend->plug();
    EXPECT_TRUE(MessageLoop::runUntil([&] { return controls().screenText() != notConnected; }));
    EXPECT_EQ(controls().screenText(), notConnected + "\n" + texts().getString(23));
    backend->unplug();
    EXPECT_TRUE(MessageLoop::runUntil([&] { return controls().screenText() == notConnected; }));
}

TEST_F(ScreensTest, WithoutAnyUpdateFileTheErrorNamesTheFolderOnOneLineThatFits)
{
    constexpr int narrowWidth = 200; // too narrow for the test's folder
    for (const int width : { windowWidth, narrowWidth })
        for (unsigned int language = 0; language < TxtLoader::languageCount; ++language)
        {
            SCOPED_TRACE(testing::Message() << "width " << width << ", language " << language);
            main->setSize(width, windowHeight);
            show(language, SEQ_NOT_CONNECTED, 0);
            const juce::String head = updateFileErrorScreen.text(texts(), {});
            const juce::String text = controls().screenText();
            expectText(text, head, true);
            if (width == narrowWidth)
            {
                EXPECT_TRUE(text.substring(head.length()).startsWith(leftOut)) << text;
            }

            // The folder stands on one line of its own, inside the block.
            auto glyphs = controls().screenGlyphs();
            const float folderY = glyphs.getGlyph(head.length()).getBaselineY();
            for (int i = head.length(); i < glyphs.getNumGlyphs(); ++i)
                EXPECT_FLOAT_EQ(glyphs.getGlyph(i).getBaselineY(), folderY) << i;
            EXPECT_GT(folderY, glyphs.getGlyph(head.length() - 2).getBaselineY());
            EXPECT_LE(glyphs.getBoundingBox(head.length(), -1, true).getRight(), (float) width - 20.0f);
            if (width == windowWidth)
            {
                expectTextInside(sideBlock);
                expectEveryGlyphDrawn();
            }
        }
}

TEST_F(ScreensTest, AnUpdateFileThatFailsItsCheckKeepsTheErrorAsItWas)
{
    const juce::File broken = juce::File(updateFolder()).getChildFile(UpdateFiles::fileName(2, UpdateFiles::IMAGE_USB));
    ASSERT_TRUE(broken.replaceWithText("not an update file"));
    remake(); // the folder is looked at once, at start
    EXPECT_TRUE(broken.deleteFile());
    for (unsigned int language = 0; language < TxtLoader::languageCount; ++language)
    {
        show(language, SEQ_NOT_CONNECTED, 0);
        EXPECT_EQ(controls().screenText(), texts().getString(stringUpdateFileError)) << language;
    }
}

TEST_F(ScreensTest, VersionsAreShownInHundredths)
{
    struct Case
    {
        int version;
        const char* shown;
    };
    for (const auto& c : { Case { 102, "1.02" }, Case { 5, "0.05" }, Case { 1000, "10.00" }, Case { 1234, "12.34" } })
    {
        TxtLoader::getInstance()->setLocale(english);
        controls().showScreen(SEQ_READY, 1, c.version, c.version);
        const auto expected = juce::String("Current Version: Ver. ") + c.shown + "\nUpdate Version: Ver. " + c.shown;
        EXPECT_TRUE(controls().screenText().endsWith(expected)) << controls().screenText();
    }
}

TEST_F(ScreensTest, BodyStartsOneEmptyLineBelowTheHeading)
{
    // At 406 the heading takes one line; at 200 it wraps, and the body still follows it.
    for (const int width : { windowWidth, 200 })
    {
        main->setSize(width, windowHeight);
        show(english, SEQ_READY, 1);
        auto glyphs = controls().screenGlyphs();
        const auto text = controls().screenText();
        const int headingEnd = text.indexOf("\n\n");
        ASSERT_GT(headingEnd, 0);
        const auto heading = glyphs.getGlyph(headingEnd - 1).getBounds();
        const auto body = glyphs.getGlyph(headingEnd + 2).getBounds();
        EXPECT_FLOAT_EQ(glyphs.getGlyph(0).getBounds().getY(), 20.0f);
        EXPECT_EQ(heading.getY() > 20.0f, width < windowWidth) << width;
        EXPECT_FLOAT_EQ(body.getX(), 40.0f);
        EXPECT_NEAR(body.getY(), heading.getBottom() + lineHeight, 0.01f) << width;
    }
}

TEST_F(ScreensTest, HeadingIsBoldAndEveryTextIsInTheLanguagesFont)
{
    for (unsigned int language = 0; language < TxtLoader::languageCount; ++language)
        for (const int model : { 0, 1 })
            for (int sequence = SEQ_SELECT_LANGUAGE; sequence <= SEQ_ERROR; ++sequence)
            {
                show(language, sequence, model);
                SCOPED_TRACE(testing::Message() << "language " << language << ", state " << sequence << ", model " << model);
                const auto& font = texts().getFont();
                EXPECT_EQ(juce::Font::getFallbackFontName(), font);

                // The screen text as paint draws it, without the whitespace, which is not
                // drawn (the no-break space neither); a heading runs up to its closing "\n\n".
                constexpr juce::juce_wchar noBreakSpace = 0x00A0;
                const auto text = controls().screenText();
                const int headingEnd = text.indexOf("\n\n");
                std::vector<bool> bold;
                for (int i = 0; i < text.length(); ++i)
                    if (!juce::CharacterFunctions::isWhitespace(text[i]) && text[i] != noBreakSpace)
                        bold.push_back(i < headingEnd);
                const auto drawn = paintScreenText();
                ASSERT_EQ(drawn.size(), bold.size());
                for (size_t i = 0; i < drawn.size(); ++i)
                {
                    EXPECT_EQ(drawn[i].font.getTypefaceName(), font);
                    EXPECT_EQ(drawn[i].font.isBold(), bold[i]) << i;
                    EXPECT_FLOAT_EQ(drawn[i].font.getHeight(), lineHeight);
                }

                expectEveryGlyphDrawn();
            }
}

TEST_F(ScreensTest, ButtonsAndComboTakeTheLanguagesFont)
{
    for (const unsigned int language : { english, japanese, traditionalChinese, korean })
    {
        show(language, SEQ_SELECT_LANGUAGE, 1);
        const auto& font = texts().getFont();
        for (auto* button : { &controls().okButton(), &controls().cancelButton() })
        {
            auto image = transparentImage(button->getWidth(), button->getHeight());
            RecordingRenderer renderer(image);
            juce::Graphics g(renderer);
            button->paintEntireComponent(g, false);
            ASSERT_FALSE(renderer.glyphs.empty());
            for (const auto& glyph : renderer.glyphs)
            {
                EXPECT_EQ(glyph.font.getTypefaceName(), font) << language;
                EXPECT_TRUE(glyph.font.isBold());
            }
        }
        auto* label = dynamic_cast<juce::Label*>(controls().langCombo().getChildComponent(0));
        ASSERT_NE(label, nullptr);
        EXPECT_EQ(label->getText(), texts().getLang(language));
        EXPECT_EQ(label->getFont().getTypefaceName(), font);
    }
}

TEST_F(ScreensTest, PickingALanguageChangesOnlyTheComboDisplayUntilRebuilt)
{
    show(english, SEQ_SELECT_LANGUAGE, 1);
    const auto text = controls().screenText();
    auto& combo = controls().langCombo();
    auto* label = dynamic_cast<juce::Label*>(combo.getChildComponent(0));
    ASSERT_NE(label, nullptr);

    combo.setSelectedId(japanese + 1, juce::sendNotificationSync);
    EXPECT_EQ(label->getFont().getTypefaceName(), texts().getFont(japanese));
    EXPECT_EQ(controls().screenText(), text);
    EXPECT_EQ(controls().okButton().getButtonText(), "OK");
    EXPECT_EQ(texts().getLocale(), (unsigned int) english);

    // A rebuild puts the box back on the current language, in its font.
    main->rebuildScreen();
    EXPECT_EQ(combo.getSelectedId(), english + 1);
    EXPECT_EQ(label->getFont().getTypefaceName(), texts().getFont(english));
}

TEST_F(ScreensTest, ComboOffersEveryLanguageByIndexPlusOne)
{
    auto& combo = controls().langCombo();
    EXPECT_EQ(combo.getName(), "langs");
    EXPECT_FALSE(combo.getWantsKeyboardFocus());
    ASSERT_EQ(combo.getNumItems(), TxtLoader::languageCount);
    for (int i = 0; i < TxtLoader::languageCount; ++i)
    {
        EXPECT_EQ(combo.getItemId(i), i + 1);
        EXPECT_EQ(combo.getItemText(i), texts().getLang((unsigned int) i));
    }
}

TEST_F(ScreensTest, ScreenTextIsBlackOnTheBackground)
{
    show(english, SEQ_SELECT_LANGUAGE, 1);
    const auto image = paint().image;
    EXPECT_EQ(image.getPixelAt(0, 0), BackgroundColour);
    EXPECT_EQ(image.getPixelAt(windowWidth - 1, windowHeight - 1), BackgroundColour);
    // The bold heading's stems cover whole pixels.
    auto darkest = juce::Colours::white;
    for (int y = 20; y < 20 + (int) lineHeight; ++y)
        for (int x = 20; x < windowWidth - 20; ++x)
            if (image.getPixelAt(x, y).getBrightness() < darkest.getBrightness())
                darkest = image.getPixelAt(x, y);
    EXPECT_LE(colourDistance(darkest, juce::Colours::black), 2);
}

TEST_F(ScreensTest, ButtonsAndProgressBarHaveTheirSettings)
{
    for (auto* button : { &controls().okButton(), &controls().cancelButton() })
    {
        EXPECT_EQ(button->findColour(juce::TextButton::buttonColourId), BackgroundColour);
        EXPECT_EQ(button->findColour(juce::TextButton::buttonOnColourId), BackgroundColour);
    }
    EXPECT_EQ(controls().okButton().getName(), "OK");
    EXPECT_EQ(controls().cancelButton().getName(), "Cancel");
    EXPECT_EQ(controls().progressBar().findColour(juce::ProgressBar::foregroundColourId), juce::Colour(61, 61, 61));
    EXPECT_EQ(controls().progressBar().findColour(juce::ProgressBar::backgroundColourId), juce::Colour(8, 8, 8));
}

namespace
{
// The desktop's double-click time, shortened for a test and given back after it.
class DoubleClickTime
{
public:
    explicit DoubleClickTime(int ms) { juce::MouseEvent::setDoubleClickTimeout(ms); }
    ~DoubleClickTime() { juce::MouseEvent::setDoubleClickTimeout(m_saved); }

private:
    const int m_saved = juce::MouseEvent::getDoubleClickTimeout();
};

// Runs the message loop for `ms`, so that every click posted and every timer due meanwhile has
// been handled.
void runFor(int ms)
{
    bool done = false;
    juce::Timer::callAfterDelay(ms, [&done] { done = true; });
    while (!done)
        juce::MessageManager::getInstance()->runDispatchLoopUntil(5);
}

struct ClickCounter : juce::Button::Listener
{
    void buttonClicked(juce::Button*) override { ++clicks; }
    int clicks = 0;
};

constexpr int shortDoubleClickMs = 50;
constexpr int pastDoubleClickMs = 4 * shortDoubleClickMs;
static_assert(pastDoubleClickMs > ScreenButtons::releaseSettleMs, "a release settles within the waits below");

struct ButtonsRow
{
    const char* name;
    int sequence;
    int model;
    bool ok;     // OK stands on this screen
    bool cancel; // Cancel stands on this screen
    bool escape; // Escape clicks Cancel: it stands in the left slot
};

const ButtonsRow buttonRows[] = {
    { "language", SEQ_SELECT_LANGUAGE, 1, true, true, true },
    { "not connected", SEQ_NOT_CONNECTED, 1, false, true, false },
    { "ready", SEQ_READY, 1, true, true, true },
    { "updating", SEQ_UPDATING, 1, false, false, false },
    { "complete", SEQ_COMPLETE, 1, false, true, false },
    { "error", SEQ_ERROR, 1, false, true, false },
    { "update-file error", SEQ_NOT_CONNECTED, 0, false, true, false },
};
} // namespace

TEST_F(ScreensTest, AScreensButtonsActOnlyOnceItHasBeenOnShowForTheDoubleClickTime)
{
    const DoubleClickTime doubleClick(shortDoubleClickMs);
    AlineButton& ok = controls().okButton();
    AlineButton& cancel = controls().cancelButton();
    show(english, SEQ_UPDATING, 1); // a screen before the first row's
    for (const auto& row : buttonRows)
    {
        SCOPED_TRACE(row.name);
        show(english, row.sequence, row.model);
        EXPECT_FALSE(ok.isEnabled());
        EXPECT_FALSE(cancel.isEnabled());
        runFor(pastDoubleClickMs);
        EXPECT_EQ(ok.isEnabled(), row.ok);
        EXPECT_EQ(cancel.isEnabled(), row.cancel);
        // The same screen built again (a new language, say) is no new screen.
        show(japanese, row.sequence, row.model);
        EXPECT_EQ(ok.isEnabled(), row.ok);
        EXPECT_EQ(cancel.isEnabled(), row.cancel);
    }
}

TEST_F(ScreensTest, APressHeldFromBeforeTheButtonsActKeepsThemStillUntilItEnds)
{
    const DoubleClickTime doubleClick(shortDoubleClickMs);
    // Enabled under a held mouse button, a button would take its release as a click.
    show(english, SEQ_UPDATING, 1);
    show(english, SEQ_READY, 1);
    juce::ModifierKeys::currentModifiers = juce::ModifierKeys(juce::ModifierKeys::leftButtonModifier);
    runFor(pastDoubleClickMs);
    EXPECT_FALSE(controls().okButton().isEnabled()) << "mouse button held";
    juce::ModifierKeys::currentModifiers = juce::ModifierKeys();
    runFor(pastDoubleClickMs);
    EXPECT_TRUE(controls().okButton().isEnabled()) << "mouse button released";

    // Focused under a held key, a button would take the key's repeats as presses.
    constexpr int repeatMs = 20;
    show(english, SEQ_UPDATING, 1);
    show(english, SEQ_READY, 1);
    for (int elapsed = 0; elapsed < pastDoubleClickMs; elapsed += repeatMs)
    {
        main->keyPressed(juce::KeyPress(juce::KeyPress::returnKey));
        runFor(repeatMs);
    }
    EXPECT_FALSE(controls().okButton().isEnabled()) << "key repeating";
    main->keyStateChanged(false);
    runFor(pastDoubleClickMs);
    EXPECT_TRUE(controls().okButton().isEnabled()) << "key released";
}

TEST_F(ScreensTest, AKeyHeldDownFromTheScreenBeforeNeverActsOnTheNext)
{
    // The desktop's first repeat can come after the double-click time: the key that pressed OK
    // must not press Start with it.
    const DoubleClickTime doubleClick(shortDoubleClickMs);
    ClickCounter cancelClicks;
    controls().cancelButton().addListener(&cancelClicks);
    for (const auto key : { juce::KeyPress::returnKey, juce::KeyPress::escapeKey })
    {
        SCOPED_TRACE(key);
        show(english, SEQ_UPDATING, 1);
        show(english, SEQ_SELECT_LANGUAGE, 1);
        runFor(pastDoubleClickMs);
        main->keyPressed(juce::KeyPress(key)); // down, and held
        show(english, SEQ_READY, 1);
        runFor(pastDoubleClickMs);
        ASSERT_TRUE(controls().okButton().isEnabled()) << "the buttons act for other presses";
        EXPECT_TRUE(main->keyPressed(juce::KeyPress(key))) << "a repeat of the held key is swallowed";
        // The X server sends a repeat as a release and a press at once: such a release is none.
        main->keyStateChanged(false);
        EXPECT_TRUE(main->keyPressed(juce::KeyPress(key))) << "a repeat after its release is swallowed";
        runFor(pastDoubleClickMs);
        EXPECT_TRUE(main->keyPressed(juce::KeyPress(key))) << "and so are the repeats after it";
        runFor(pastDoubleClickMs);
        EXPECT_EQ(cancelClicks.clicks, 0);

        main->keyStateChanged(false); // let go
        runFor(pastDoubleClickMs);
        EXPECT_EQ(press(juce::KeyPress(key)), key == juce::KeyPress::escapeKey) << "pressed again, it acts";
        runFor(pastDoubleClickMs);
        runFor(pastDoubleClickMs);
        EXPECT_EQ(cancelClicks.clicks, key == juce::KeyPress::escapeKey ? 1 : 0);
        cancelClicks.clicks = 0;
    }
    controls().cancelButton().removeListener(&cancelClicks);
}

TEST_F(ScreensTest, AClickQueuedOnOneScreenDoesNotActOnTheNext)
{
    const DoubleClickTime doubleClick(shortDoubleClickMs);
    ClickCounter okClicks;
    controls().okButton().addListener(&okClicks);
    show(english, SEQ_READY, 1);
    runFor(pastDoubleClickMs);

    // Return pressed on Start posts a click; the screen changes before it is delivered.
    controls().okButton().triggerClick();
    show(english, SEQ_UPDATING, 1);
    runFor(pastDoubleClickMs);
    EXPECT_EQ(okClicks.clicks, 0) << "a hidden button never acts";

    controls().okButton().triggerClick();
    show(english, SEQ_SELECT_LANGUAGE, 1); // OK again, in the same slot
    runFor(pastDoubleClickMs);
    EXPECT_EQ(okClicks.clicks, 0) << "nor does one of the next screen";

    controls().okButton().triggerClick();
    runFor(pastDoubleClickMs);
    EXPECT_EQ(okClicks.clicks, 1) << "a click made on the screen itself acts";
    controls().okButton().removeListener(&okClicks);
}

TEST_F(ScreensTest, EscapeClicksTheLeftSlotButtonWhereOneActsAndReturnNothingElse)
{
    const DoubleClickTime doubleClick(shortDoubleClickMs);
    ClickCounter okClicks;
    ClickCounter cancelClicks;
    controls().okButton().addListener(&okClicks);
    controls().cancelButton().addListener(&cancelClicks);
    const juce::KeyPress escape(juce::KeyPress::escapeKey);
    show(english, SEQ_UPDATING, 1); // a screen before the first row's
    for (const auto& row : buttonRows)
    {
        SCOPED_TRACE(row.name);
        cancelClicks.clicks = 0;
        show(english, row.sequence, row.model);
        press(escape); // before the buttons act
        runFor(pastDoubleClickMs);
        EXPECT_EQ(cancelClicks.clicks, 0);

        press(escape);
        EXPECT_FALSE(press(juce::KeyPress(juce::KeyPress::returnKey))) << "Return is the focused button's";
        runFor(pastDoubleClickMs);
        EXPECT_EQ(cancelClicks.clicks, row.escape ? 1 : 0);
    }
    EXPECT_EQ(okClicks.clicks, 0);
    controls().okButton().removeListener(&okClicks);
    controls().cancelButton().removeListener(&cancelClicks);
}

