#pragma once

#include <juce_events/juce_events.h>

#include <functional>

// One running copy per user session. The first copy makes a mutex in the session's namespace,
// named after the program and the user's SID (Local\<name>-<SID>), owned by the user and open to
// no one else; a later copy finds it there, tells the running copy through the framework's
// broadcast and ends.
//
// An object of that name that the user did not make (another owner, a DACL that lets others in,
// another kind of object, or one this user may not open) could let its maker switch the rule off
// for this user: the rule then cannot be kept.
class SessionMutex : private juce::ActionListener
{
public:
    enum class Outcome
    {
        first,       // no other copy of this user runs; this one holds the rule
        anotherRuns, // another copy runs and has been told of this start
        untrusted,   // the name is taken by an object not the user's own, or cannot be made
    };

    explicit SessionMutex(const juce::String& name);
    ~SessionMutex() override;

    // On `first`, `onAnotherStart` runs on the message thread whenever a later copy starts.
    Outcome acquire(std::function<void()> onAnotherStart);

    // The mutex's name, and on `untrusted` what is wrong with it, for messages.
    juce::String objectName() const { return m_objectName; }
    juce::String problem() const { return m_problem; }

private:
    void actionListenerCallback(const juce::String& message) override;

    juce::String m_name;
    juce::String m_objectName;
    juce::String m_problem;
    void* m_mutex = nullptr;
    bool m_listening = false;
    std::function<void()> m_onAnotherStart;

    JUCE_DECLARE_NON_COPYABLE(SessionMutex)
};
