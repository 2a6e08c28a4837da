// The Windows sleep inhibitor: the calling thread's execution state as Windows (here Wine) keeps
// it, read back through SetThreadExecutionState, which answers with the state before the call.
#include "SleepInhibitor.h"

#include <gtest/gtest.h>
#include <windows.h>

namespace
{
constexpr const char* reason = "Writing firmware to the KRM-A5";
// The updating screen's plea to wait, in the user's language (here Japanese).
const juce::String shownReason = juce::String::fromUTF8(u8"しばらくお待ちください。");
constexpr EXECUTION_STATE keptAwake = ES_CONTINUOUS | ES_SYSTEM_REQUIRED;

EXECUTION_STATE currentState()
{
    const EXECUTION_STATE state = SetThreadExecutionState(ES_CONTINUOUS);
    SetThreadExecutionState(state);
    return state;
}

class SleepInhibitorTest : public testing::Test
{
protected:
    // Every case starts from a thread that asks for nothing.
    void SetUp() override { SetThreadExecutionState(ES_CONTINUOUS); }
};

TEST_F(SleepInhibitorTest, HoldKeepsTheComputerAwakeUntilRelease)
{
    SleepInhibitor inhibitor;
    ASSERT_TRUE(inhibitor.hold(reason, shownReason));
    EXPECT_EQ(currentState(), keptAwake);
    EXPECT_TRUE(inhibitor.hold(reason, shownReason)); // already held
    EXPECT_EQ(currentState(), keptAwake);

    inhibitor.release();
    EXPECT_EQ(currentState(), (EXECUTION_STATE) ES_CONTINUOUS);
    inhibitor.release(); // nothing held: nothing changes
    EXPECT_EQ(currentState(), (EXECUTION_STATE) ES_CONTINUOUS);

    ASSERT_TRUE(inhibitor.hold(reason, shownReason)); // a later transfer holds it again
    EXPECT_EQ(currentState(), keptAwake);
}

TEST_F(SleepInhibitorTest, DestructionReleases)
{
    {
        SleepInhibitor inhibitor;
        ASSERT_TRUE(inhibitor.hold(reason, shownReason));
    }
    EXPECT_EQ(currentState(), (EXECUTION_STATE) ES_CONTINUOUS);
}

TEST_F(SleepInhibitorTest, AnInhibitorThatHoldsNothingLeavesOthersAlone)
{
    SleepInhibitor holder;
    ASSERT_TRUE(holder.hold(reason, shownReason));
    {
        SleepInhibitor idle;
        idle.release();
    }
    EXPECT_EQ(currentState(), keptAwake);
}
} // namespace
