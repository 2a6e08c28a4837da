#pragma once

#include <juce_core/juce_core.h>

#include <functional>

// One running copy per user. The first copy holds an flock on a file in the user's private
// runtime folder (released by the kernel even when the copy crashes) and listens on a Unix
// socket beside it; a later copy finds the lock taken, knocks on the socket and ends.
class SingleInstance
{
public:
    explicit SingleInstance(const juce::String& name);
    ~SingleInstance();

    // True when no other copy of this user runs; `onAnotherStart` then runs on the message
    // thread whenever a later copy starts. False when another copy runs: it has been told.
    bool acquire(std::function<void()> onAnotherStart);

private:
    juce::File privateFolder() const;
    void listen(const juce::File& socketFile);
    void acceptAll();

    juce::String m_name;
    int m_lockFd = -1;
    int m_listenFd = -1;
    juce::File m_socketFile;
    std::function<void()> m_onAnotherStart;

    JUCE_DECLARE_NON_COPYABLE(SingleInstance)
};
