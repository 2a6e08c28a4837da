#pragma once

#include <juce_core/juce_core.h>

#include <windows.h>

// An object that takes a name before the program does, as a squatter would: a mutex or an
// event of `name` with the access rule `rule` (SDDL), held while it lives. In both, the
// placeholder {SID} stands for the user's SID.
class Squatter
{
public:
    enum class Kind
    {
        mutex,
        event
    };

    Squatter(Kind kind, const juce::String& name, const juce::String& rule);
    ~Squatter();

    // True when the object was made with the rule (or opened, where it already was).
    bool held() const { return m_handle != nullptr; }
    DWORD error() const { return m_error; }

    // The user's SID as text; empty when the token cannot be read.
    static juce::String userSid();
    static juce::String filled(const juce::String& text);

private:
    HANDLE m_handle = nullptr;
    DWORD m_error = 0;

    JUCE_DECLARE_NON_COPYABLE(Squatter)
};
