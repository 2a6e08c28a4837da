#include "SingleInstance.h"

#include <gtest/gtest.h>
#include <juce_events/juce_events.h>

#include <pwd.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

namespace
{
constexpr int loopSliceMs = 10;
constexpr int patienceMs = 5000; // a safety net for a broken hand-off, not a timing check

juce::String uniqueName()
{
    return "KRMSingleInstanceTest-" + juce::String(getpid()) + "-" + juce::String(juce::Random::getSystemRandom().nextInt(1 << 30));
}

bool pumpUntil(const std::function<bool()>& done)
{
    for (int waited = 0; waited < patienceMs && !done(); waited += loopSliceMs)
        juce::MessageManager::getInstance()->runDispatchLoopUntil(loopSliceMs);
    return done();
}

// Runs `body` in a child process and returns its exit status.
int inChild(const std::function<int()>& body)
{
    const pid_t pid = fork();
    if (pid == 0)
        _exit(body());
    int status = 0;
    waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}
} // namespace

TEST(SingleInstance, SecondCopyIsRefusedAndTheFirstIsTold)
{
    const juce::String name = uniqueName();
    int told = 0;
    SingleInstance first(name);
    ASSERT_TRUE(first.acquire([&told] { ++told; }));

    EXPECT_EQ(inChild([&name] { return SingleInstance(name).acquire([] {}) ? 1 : 0; }), 0);
    EXPECT_TRUE(pumpUntil([&told] { return told == 1; }));

    EXPECT_EQ(inChild([&name] { return SingleInstance(name).acquire([] {}) ? 1 : 0; }), 0);
    EXPECT_TRUE(pumpUntil([&told] { return told == 2; }));
}

TEST(SingleInstance, ACrashedCopyDoesNotBlockTheNext)
{
    const juce::String name = uniqueName();
    int ready[2];
    ASSERT_EQ(pipe(ready), 0);
    const pid_t holder = fork();
    if (holder == 0)
    {
        SingleInstance copy(name);
        const char state = copy.acquire([] {}) ? 'y' : 'n';
        [[maybe_unused]] auto written = write(ready[1], &state, 1);
        pause(); // until killed: no destructor runs, the socket file stays behind
        _exit(0);
    }
    char state = 0;
    ASSERT_EQ(read(ready[0], &state, 1), 1);
    ASSERT_EQ(state, 'y');

    EXPECT_FALSE(SingleInstance(name).acquire([] {}));
    kill(holder, SIGKILL);
    waitpid(holder, nullptr, 0);

    SingleInstance next(name);
    EXPECT_TRUE(next.acquire([] {}));
    close(ready[0]);
    close(ready[1]);
}

TEST(SingleInstance, AnotherUsersCopyNeitherBlocksNorIsTold)
{
    if (getuid() != 0)
        GTEST_SKIP() << "switching users needs root";
    const passwd* nobody = getpwnam("nobody");
    ASSERT_NE(nobody, nullptr);

    const juce::String name = uniqueName();
    int told = 0;
    SingleInstance mine(name);
    ASSERT_TRUE(mine.acquire([&told] { ++told; }));

    const uid_t other = nobody->pw_uid;
    const gid_t group = nobody->pw_gid;
    const int status = inChild([&] {
        unsetenv("XDG_RUNTIME_DIR");
        if (setgid(group) != 0 || setuid(other) != 0)
            return 2;
        SingleInstance theirs(name);
        return theirs.acquire([] {}) ? 1 : 0;
    });
    EXPECT_EQ(status, 1);
    juce::MessageManager::getInstance()->runDispatchLoopUntil(100);
    EXPECT_EQ(told, 0);
    juce::File("/tmp/" + name + "-" + juce::String(static_cast<int>(other))).deleteRecursively();
}
