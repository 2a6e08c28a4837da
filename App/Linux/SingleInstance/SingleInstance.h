#pragma once

#include <juce_core/juce_core.h>

#include <functional>

// One running copy per user. The first copy holds an flock on a file in a folder that only
// this user can change (released by the kernel even when the copy crashes) and listens on a
// Unix socket beside it; a later copy finds the lock taken, knocks on the socket and ends.
//
// The folder is the first of these that is safe: $XDG_RUNTIME_DIR, /tmp/<name>-<uid>, then
// $HOME/.cache/<name>. Safe means an absolute path whose socket path fits a socket address,
// naming a real folder (not a link) owned by this user that nobody else may write to. A folder
// that another user made, or that anyone else may change, is passed over: it could let that
// user switch the rule off or steer this user's copy.
class SingleInstance
{
public:
    enum class Outcome
    {
        first,        // no other copy of this user runs; this one holds the rule
        anotherRuns,  // another copy runs and has been told of this start
        noSafeFolder, // no candidate folder is safe: the rule cannot be kept
    };

    explicit SingleInstance(const juce::String& name);
    ~SingleInstance();

    // On `first`, `onAnotherStart` runs on the message thread whenever a later copy starts.
    Outcome acquire(std::function<void()> onAnotherStart);

    // The folders tried, in order, for messages about them.
    juce::StringArray candidateFolders() const;

private:
    void listen(const juce::File& socketFile);
    void acceptAll();
    juce::File socketFileIn(const juce::File& folder) const;

    juce::String m_name;
    int m_lockFd = -1;
    int m_listenFd = -1;
    juce::File m_socketFile;
    std::function<void()> m_onAnotherStart;

    JUCE_DECLARE_NON_COPYABLE(SingleInstance)
};
