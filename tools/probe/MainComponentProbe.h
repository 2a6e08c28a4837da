#pragma once

// Reads MainComponent's screen and controls, and sets the inputs of a screen rebuild, for tests
// that check what each sequence state shows; presses its buttons for the engine tests and the
// transfer benchmark.
#include "AlineButton.h"
#include "MainComponent.h"

class MainComponentProbe
{
public:
    explicit MainComponentProbe(MainComponent& component) : m_component(component) {}

    // Rebuilds the screen for the given inputs, as a state change does.
    void showScreen(int sequence, int model, int deviceVersion, int updateVersion)
    {
        m_component.m_sequence = sequence;
        m_component.m_model = model;
        m_component.m_deviceVersion = deviceVersion;
        m_component.m_updateVersion = updateVersion;
        m_component.updateCtrl();
    }

    juce::GlyphArrangement& screenGlyphs() const { return m_component.m_screenText; }

    juce::String screenText() const
    {
        juce::String text;
        auto& glyphs = m_component.m_screenText;
        for (int i = 0; i < glyphs.getNumGlyphs(); ++i)
            text += juce::String::charToString(glyphs.getGlyph(i).getCharacter());
        return text;
    }

    juce::ComboBox& langCombo() const { return *m_component.m_pLangCombo; }
    juce::ProgressBar& progressBar() const { return *m_component.m_pProgressBar; }
    AlineButton& okButton() const { return *m_component.m_pOkButton; }
    AlineButton& cancelButton() const { return *m_component.m_pCancelButton; }

    // The engine's side, for the sequence tests.
    void clickOk() { m_component.buttonClicked(m_component.m_pOkButton.get()); }
    void clickCancel() { m_component.buttonClicked(m_component.m_pCancelButton.get()); }
    int deviceVersion() const { return m_component.m_deviceVersion; }
    int updateVersion() const { return m_component.m_updateVersion; }
    double progress() const { return m_component.m_progress.load(); }
    double progressShown() const { return m_component.m_progressShown; }
    HidCtrl& hidCtrl() const { return *m_component.m_pHidCtrl; }

private:
    MainComponent& m_component;
};
