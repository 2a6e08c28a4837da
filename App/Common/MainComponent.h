#pragma once

#include "AlineButton.h"
#include "CustomLookAndFeel.h"
#include "HidCtrl.h"
#include "ProgressRelay.h"
#include "ScreenButtons.h"
#include "SleepInhibitor.h"
#include "UpdateFiles.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <atomic>
#include <memory>

enum Sequence
{
    SEQ_SELECT_LANGUAGE = 0,
    SEQ_NOT_CONNECTED = 1,
    SEQ_READY = 2,
    SEQ_UPDATING = 3,
    SEQ_COMPLETE = 4,
    SEQ_ERROR = 5
};

extern const juce::Colour BackgroundColour;

// The window's content and the controller of the update sequence at once: it owns the
// controls, the device controller and the worker thread that runs the transfer.
class MainComponent : public juce::Component,
                      public juce::AsyncUpdater,
                      public juce::Thread,
                      public HidHandler,
                      public juce::ComboBox::Listener,
                      public juce::Button::Listener
{
public:
    static constexpr int initialWidth = 400;
    static constexpr int initialHeight = 150;
    static constexpr int noPendingSequence = -1;

    MainComponent();
    ~MainComponent() override;

    void paint(juce::Graphics& g) override;
    void resized() override;
    bool keyPressed(const juce::KeyPress& key) override;
    bool keyStateChanged(bool isKeyDown) override;
    void focusGained(FocusChangeType cause) override;
    void handleAsyncUpdate() override;
    void run() override;
    void comboBoxChanged(juce::ComboBox* comboBox) override;
    void buttonClicked(juce::Button* button) override;
    void removalCallBack() override;
    void matchingCallBack() override;
    void inputCallBack() override;
    void openFailureCallBack() override;

    void updateSequence(int next);
    void quitSequence();
    void updateCtrl();
    // A request to quit while firmware is written waits for the write's end, which then carries
    // it out: a half-written controller may no longer start. True when the request is held.
    bool holdQuit();
    // Returns once no transfer runs; for a process that must end without its message loop.
    void awaitTransferEnd();

    int getSequence() const { return m_sequence; }
    int getModel() const { return m_model; }

private:
    friend class MainComponentProbe; // tests read the screen and the controls through it

    // Engine (MainComponentEngine.cpp)
    void postSequence(int next);
    void abortTransfer();
    // Screens (MainComponentScreens.cpp): the controls are built before the update files are
    // checked and deleted before the device controller goes.
    void createControls();
    void deleteControls();
    // The updating screen's plea to wait, in the chosen language: the reason the system shows
    // where it asks the user to wait for the write.
    juce::String pleaToWait() const;

    juce::GlyphArrangement m_screenText;
    std::unique_ptr<LangLookAndFeel> m_pLangLookAndFeel;
    std::unique_ptr<juce::ComboBox> m_pLangCombo;
    std::unique_ptr<ProgressLookAndFeel> m_pProgressLookAndFeel;
    // Written by the worker. The bar reads a plain double on its own timer, so it watches
    // m_progressShown, which m_progressRelay copies from m_progress on the message thread.
    std::atomic<double> m_progress { 0.0 };
    double m_progressShown = 0.0;
    ProgressRelay m_progressRelay { m_progress, m_progressShown };
    std::unique_ptr<juce::ProgressBar> m_pProgressBar;
    std::unique_ptr<AlineButton> m_pOkButton;
    std::unique_ptr<AlineButton> m_pCancelButton;
    ScreenButtons m_screenButtons { *this };
    int m_shownScreen = -1; // the screen the buttons were last set up for

    juce::CriticalSection m_lock;
    int m_model = 0;
    int m_recordCount[2] = { 0, 0 };
    // What validation saw of each image's file: the transfer sends a file only if it is still that one.
    UpdateFiles::Fingerprint m_validated[UpdateFiles::imageCount];
    int m_updateVersion = -1;
    // The folder the update files were looked for in, when it held none of them: the update-file
    // error screen names it. None when a file was there, if not a valid one.
    juce::File m_folderWithoutUpdateFiles;
    int m_deviceVersion = -1;
    int m_sequence = SEQ_SELECT_LANGUAGE;
    int m_pendingSequence = noPendingSequence;
    // Set by the worker before it posts SEQ_ERROR: an update file changed before anything was sent.
    std::atomic<bool> m_updateFilesChanged { false };
    bool m_quitHeld = false;
    std::unique_ptr<HidCtrl> m_pHidCtrl;
    // Held while firmware is written: a computer that sleeps mid-transfer leaves the controller
    // half-written.
    SleepInhibitor m_sleepInhibitor;

    JUCE_DECLARE_NON_COPYABLE(MainComponent)
};
