#pragma once

#include "AlineButton.h"
#include "CustomLookAndFeel.h"
#include "ProgressRelay.h"
#include "ScreenButtons.h"
#include "UpdateSession.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

extern const juce::Colour BackgroundColour;

// The window's content: the screen of the update session's state, with its controls, and the
// buttons, whose steps the session takes. It owns the session and rebuilds the screen whenever
// the session says that something it shows has changed.
class MainComponent : public juce::Component,
                      public juce::ComboBox::Listener,
                      public juce::Button::Listener,
                      private UpdateSession::Listener
{
public:
    static constexpr int initialWidth = 400;
    static constexpr int initialHeight = 150;

    MainComponent();
    ~MainComponent() override;

    void paint(juce::Graphics& g) override;
    void resized() override;
    bool keyPressed(const juce::KeyPress& key) override;
    bool keyStateChanged(bool isKeyDown) override;
    void focusGained(FocusChangeType cause) override;
    void comboBoxChanged(juce::ComboBox* comboBox) override;
    void buttonClicked(juce::Button* button) override;

    UpdateSession& session() { return m_session; }
    const UpdateSession& session() const { return m_session; }

    // Rebuilds the screen of the session's state.
    void rebuildScreen();
    // Rebuilds the screen for `facts`, which rebuildScreen takes from the session; any screen
    // can so be looked at without leading a session to it.
    void showScreen(const UpdateSession::Facts& facts);
    // The screen's text as laid out and painted, without the controls.
    juce::GlyphArrangement screenText() const { return m_screenText; }
    // The value the progress bar shows.
    double shownProgress() const { return m_progressShown; }

private:
    void sessionChanged() override;
    void openFailureChanged() override;
    juce::String pleaToWait() const override;

    // Screens (MainComponentScreens.cpp): the controls are built after the session has looked
    // for the update files and the controller, and deleted before it goes.
    void createControls();
    void deleteControls();

    // First in, last out: the controls and the progress relay need it until they go.
    UpdateSession m_session { *this };

    juce::GlyphArrangement m_screenText;
    std::unique_ptr<LangLookAndFeel> m_pLangLookAndFeel;
    std::unique_ptr<juce::ComboBox> m_pLangCombo;
    std::unique_ptr<ProgressLookAndFeel> m_pProgressLookAndFeel;
    // The bar reads a plain double on its own timer, so it watches m_progressShown, which
    // m_progressRelay copies from the worker's value on the message thread.
    double m_progressShown = 0.0;
    ProgressRelay m_progressRelay { m_session.progress(), m_progressShown };
    std::unique_ptr<juce::ProgressBar> m_pProgressBar;
    std::unique_ptr<AlineButton> m_pOkButton;
    std::unique_ptr<AlineButton> m_pCancelButton;
    ScreenButtons m_screenButtons { *this };
    int m_shownScreen = -1; // the screen painted, and the one the buttons were last set up for

    JUCE_DECLARE_NON_COPYABLE(MainComponent)
};
