#pragma once

// The screen of a real MainComponent as the tests look at it, through its public face only: its
// controls, found among its children by the names it gives them (the progress bar is the only
// one of its kind), its text, and any screen rebuilt from the session's facts with a state,
// model and versions of the test's choosing.
#include "AlineButton.h"
#include "MainComponent.h"

#include <cstdio>
#include <cstdlib>

class ScreenControls
{
public:
    explicit ScreenControls(MainComponent& component) : m_component(component) {}

    AlineButton& okButton() const { return child<AlineButton>("OK"); }
    AlineButton& cancelButton() const { return child<AlineButton>("Cancel"); }
    juce::ComboBox& langCombo() const { return child<juce::ComboBox>("langs"); }
    juce::ProgressBar& progressBar() const { return child<juce::ProgressBar>({}); }

    // A click as the button hands it to the screen, whether or not the button acts yet.
    void clickOk() { m_component.buttonClicked(&okButton()); }
    void clickCancel() { m_component.buttonClicked(&cancelButton()); }

    juce::GlyphArrangement screenGlyphs() const { return m_component.screenText(); }

    juce::String screenText() const
    {
        juce::String text;
        auto glyphs = m_component.screenText();
        for (int i = 0; i < glyphs.getNumGlyphs(); ++i)
            text += juce::String::charToString(glyphs.getGlyph(i).getCharacter());
        return text;
    }

    // Rebuilds the screen as the session's state change does, for the given state, model and
    // versions, with the rest of what the session knows.
    void showScreen(int sequence, int model, int deviceVersion, int updateVersion)
    {
        auto facts = m_component.session().facts();
        facts.sequence = sequence;
        facts.model = model;
        facts.deviceVersion = deviceVersion;
        facts.updateVersion = updateVersion;
        m_component.showScreen(facts);
    }

private:
    // Every control exists from the component's start to its end: one that is missing is a
    // broken build of the screen, and no test can go on.
    template <typename Control>
    Control& child(const juce::String& name) const
    {
        for (auto* each : m_component.getChildren())
            if (auto* control = dynamic_cast<Control*>(each); control != nullptr && (name.isEmpty() || each->getName() == name))
                return *control;
        std::fprintf(stderr, "MainComponent has no control named \"%s\"\n", name.toRawUTF8());
        std::abort();
    }

    MainComponent& m_component;
};
