// The Windows single-instance rule (here under Wine): a mutex in the session's namespace, named
// after the program and the user's SID, that only an object of the user's own making satisfies.
// Whatever else holds the name, made here beforehand as a squatter would, keeps the program
// from starting rather than from keeping the rule.
#include "SessionMutex.h"
#include "Squatter.h"

#include <gtest/gtest.h>

namespace
{
using Outcome = SessionMutex::Outcome;
using Kind = Squatter::Kind;

// A name of the test's own, so that no running program's rule is touched.
juce::String uniqueName()
{
    return "KRMSI-" + juce::String::toHexString(juce::Random::getSystemRandom().nextInt());
}

juce::String ruleName(const juce::String& name)
{
    return "Local\\" + name + "-" + Squatter::userSid();
}

TEST(SessionMutexTest, TheFirstCopyHoldsTheRuleInTheSessionUnderTheUsersSidAndALaterOneFindsIt)
{
    const auto name = uniqueName();
    ASSERT_TRUE(Squatter::userSid().startsWith("S-1-"));
    SessionMutex first(name);
    ASSERT_EQ(first.acquire([] {}), Outcome::first);
    EXPECT_EQ(first.objectName(), ruleName(name));

    SessionMutex second(name);
    EXPECT_EQ(second.acquire([] {}), Outcome::anotherRuns);
    EXPECT_EQ(second.problem(), "");
}

TEST(SessionMutexTest, TheRuleIsFreeAgainOnceTheFirstCopyHasGone)
{
    const auto name = uniqueName();
    {
        SessionMutex first(name);
        ASSERT_EQ(first.acquire([] {}), Outcome::first);
    }
    SessionMutex next(name);
    EXPECT_EQ(next.acquire([] {}), Outcome::first);
}

TEST(SessionMutexTest, TheFrameworksSharedLockHeldByAnyoneDoesNotMatter)
{
    const auto name = uniqueName();
    const Squatter oldLock(Kind::mutex, "Global\\juceAppLock_" + name, "D:(A;;GA;;;WD)");
    ASSERT_TRUE(oldLock.held());
    SessionMutex copy(name);
    EXPECT_EQ(copy.acquire([] {}), Outcome::first);
}

TEST(SessionMutexTest, AnObjectOfTheNameThatIsNotTheUsersOwnMeansTheRuleCannotBeKept)
{
    struct Case
    {
        const char* what;
        Kind kind;
        const char* rule;
        Outcome outcome;
        const char* problem;
    };
    const Case cases[] = {
        { "the user's own, as a copy makes it", Kind::mutex, "O:{SID}D:P(A;;GA;;;{SID})", Outcome::anotherRuns, "" },
        { "the user's own, closed to anonymous users", Kind::mutex, "O:{SID}D:P(D;;GA;;;AN)(A;;GA;;;{SID})",
          Outcome::anotherRuns, "" },
        { "open to everyone", Kind::mutex, "O:{SID}D:(A;;GA;;;WD)", Outcome::untrusted, "others may open it" },
        { "open to the user and to everyone", Kind::mutex, "O:{SID}D:(A;;GA;;;{SID})(A;;GA;;;WD)", Outcome::untrusted,
          "others may open it" },
        { "owned by everyone", Kind::mutex, "O:WDD:(A;;GA;;;{SID})", Outcome::untrusted, "another account owns it" },
        { "closed to the user", Kind::mutex, "O:{SID}D:P(D;;GA;;;{SID})", Outcome::untrusted,
          "this user may not open it" },
        { "an event", Kind::event, "O:{SID}D:P(A;;GA;;;{SID})", Outcome::untrusted, "it is not a mutex" },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        const auto name = uniqueName();
        const Squatter squatter(c.kind, ruleName(name), c.rule);
        ASSERT_TRUE(squatter.held()) << "error " << squatter.error();
        SessionMutex copy(name);
        EXPECT_EQ(copy.acquire([] {}), c.outcome);
        EXPECT_EQ(copy.problem(), c.problem);
    }
}
} // namespace
