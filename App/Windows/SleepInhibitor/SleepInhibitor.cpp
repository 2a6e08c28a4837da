#include "SleepInhibitor.h"

#include <windows.h>

#include <cstdio>

SleepInhibitor::~SleepInhibitor()
{
    release();
}

bool SleepInhibitor::hold(const juce::String&)
{
    if (m_held)
        return true;
    // The power request API would show a reason, but Wine, where the tests run, lacks it.
    if (SetThreadExecutionState(ES_CONTINUOUS | ES_SYSTEM_REQUIRED) == 0)
    {
        std::fprintf(stderr, KRM_MESSAGE_PREFIX "cannot keep the computer awake during the update; "
                             "the update goes on without it\n");
        return false;
    }
    m_held = true;
    return true;
}

void SleepInhibitor::release()
{
    if (!m_held)
        return;
    SetThreadExecutionState(ES_CONTINUOUS);
    m_held = false;
}
