/*
 * Starts copies of a program as forked child processes and checks that SingleInstance lets one of
 * them run per user and tells it of later starts. Tests steer the choice of folder through
 * XDG_RUNTIME_DIR, HOME and what stands in /tmp under the copy's name, then look for the lock or
 * socket on disk. A child inherits the environment and working folder as they are at the fork, so
 * these have to be set before otherCopy or inChild is called. The first copy's callback is waited
 * for by dispatching messages afterwards.
 */
#include "SingleInstance.h"

#include <gtest/gtest.h>
#include <juce_events/juce_events.h>

#include <pwd.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <map>
#include <optional>

namespace
{
using Outcome = SingleInstance::Outcome;

constexpr int loopSliceMs = 10;
constexpr int patienceMs = 5000; // a safety net for a broken hand-off, not a timing check
constexpr int socketPathLimit = 108; // sizeof(sockaddr_un::sun_path)

// Short: the socket of a copy that falls back to the home folder is
// <home>/.cache/<name>/<name>.socket, and a socket address holds 107 bytes.
juce::String uniqueName()
{
    // At most 14 characters, 6 of prefix and 8 hex digits. Under a scratch home such as
    // /tmp/krm-si-XXXXXX/home (23 characters) the fallback socket path comes to 67, well within
    // the limit. The random part keeps tests and parallel runs from meeting each other's locks.
    return "KRMSI-" + juce::String::toHexString(juce::Random::getSystemRandom().nextInt());
}

// The folder in /tmp that a copy uses when $XDG_RUNTIME_DIR cannot be.
juce::File tmpFolderOf(const juce::String& name, uid_t uid = getuid())
{
    return juce::File("/tmp/" + name + "-" + juce::String(static_cast<juce::int64>(uid)));
}

bool pumpUntil(const std::function<bool()>& done)
{
    // Counts slices, not elapsed time: at most 500 of 10 ms each. `done` is asked before the first
    // slice, so a condition that already holds costs no wait.
    for (int waited = 0; waited < patienceMs && !done(); waited += loopSliceMs)
        juce::MessageManager::getInstance()->runDispatchLoopUntil(loopSliceMs);
    return done();
}

// Runs `body` in a child process and returns its exit status.
int inChild(const std::function<int()>& body)
{
    // The child works on a copy of this process's memory, so nothing `body` changes in captured
    // variables is seen here; its only answer is the exit status, of which 8 bits survive (-1
    // arrives as 255). _exit skips the exit handlers and static destructors inherited from the
    // test program. A child ended by a signal gives -1.
    const pid_t pid = fork();
    if (pid == 0)
        _exit(body());
    int status = 0;
    waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// What acquire() gives a copy started now in another process, with this process's environment.
int otherCopy(const juce::String& name)
{
    // The temporary is destroyed before the lambda returns, so a copy that did become the first
    // gives the rule up again before its process ends.
    return inChild([&name] { return static_cast<int>(SingleInstance(name).acquire([] {})); });
}

// Environment variables set or unset for the life of the object.
class ScopedEnvironment
{
public:
    void set(const char* variable, const std::optional<juce::String>& value)
    {
        // Only the first call for a variable saves its value. Saving again on a second call would
        // record the test's own setting and restore that instead of the original.
        if (m_saved.count(variable) == 0)
        {
            const char* old = std::getenv(variable);
            m_saved[variable] = old != nullptr ? std::optional<std::string>(old) : std::nullopt;
        }
        if (value)
            setenv(variable, value->toRawUTF8(), 1);
        else
            unsetenv(variable);
    }

    ~ScopedEnvironment()
    {
        // A saved nullopt means the variable did not exist, which is put back by unsetting it; an
        // empty value would be a different state.
        for (const auto& [variable, value] : m_saved)
            if (value)
                setenv(variable.c_str(), value->c_str(), 1);
            else
                unsetenv(variable.c_str());
    }

private:
    std::map<std::string, std::optional<std::string>> m_saved;
};

// A fresh folder of this user's, removed with everything in it at the end.
class ScratchFolder
{
public:
    ScratchFolder()
    {
        // A writable array, because mkdtemp replaces the X's in place with the name it chose. The
        // folder is made with mode 0700.
        char pattern[] = "/tmp/krm-si-XXXXXX";
        m_folder = juce::File(juce::String(mkdtemp(pattern)));
    }
    ~ScratchFolder() { m_folder.deleteRecursively(); }
    const juce::File& folder() const { return m_folder; }

    // A folder inside, made with `mode` whatever the umask.
    juce::File make(const juce::String& name, mode_t mode) const
    {
        const juce::File made = m_folder.getChildFile(name);
        // mkdir's mode is cut by the umask: 0777 under a umask of 022 would give 0755, and the
        // cases that need a folder open to everyone would test nothing. The chmod sets the exact
        // mode.
        mkdir(made.getFullPathName().toRawUTF8(), mode);
        chmod(made.getFullPathName().toRawUTF8(), mode);
        return made;
    }

private:
    juce::File m_folder;
};

bool exists(const juce::File& file)
{
    struct stat info {};
    // lstat looks at the entry itself, so a link counts as existing even when its target does not.
    return lstat(file.getFullPathName().toRawUTF8(), &info) == 0;
}
} // namespace

TEST(SingleInstance, SecondCopyIsRefusedAndTheFirstIsTold)
{
    const juce::String name = uniqueName();
    int told = 0;
    SingleInstance first(name);
    ASSERT_EQ(first.acquire([&told] { ++told; }), Outcome::first);

    // otherCopy blocks until the child has ended, and no messages are dispatched here meanwhile.
    // The refusal therefore cannot depend on this loop running, and the count is waited for
    // afterwards.
    EXPECT_EQ(otherCopy(name), static_cast<int>(Outcome::anotherRuns));
    EXPECT_TRUE(pumpUntil([&told] { return told == 1; }));

    // A second round shows that the first copy goes on listening after it has been told once.
    EXPECT_EQ(otherCopy(name), static_cast<int>(Outcome::anotherRuns));
    EXPECT_TRUE(pumpUntil([&told] { return told == 2; }));
}

// The copy after one that quit or crashed takes the rule over and is told of later starts.
TEST(SingleInstance, TheNextCopyIsToldAfterTheFirstQuitOrCrashed)
{
    for (const bool crash : { false, true })
    {
        SCOPED_TRACE(crash ? "killed" : "quit");
        const juce::String name = uniqueName();
        // `ready` carries the holder's result to the test; `go` keeps the holder alive until the
        // test writes to it or kills it.
        int ready[2], go[2];
        ASSERT_EQ(pipe(ready), 0);
        ASSERT_EQ(pipe(go), 0);
        const pid_t holder = fork();
        if (holder == 0)
        {
            {
                SingleInstance copy(name);
                // Sent as a letter because an assertion failing in the child would not reach the
                // parent's test result.
                const char state = copy.acquire([] {}) == Outcome::first ? 'y' : 'n';
                [[maybe_unused]] auto written = write(ready[1], &state, 1);
                char order = 0;
                [[maybe_unused]] auto got = read(go[0], &order, 1); // a crash is a kill in here
            }
            _exit(0);
        }
        char state = 0;
        // Blocks until the holder has finished acquire(), so the copy started below cannot get
        // there first.
        ASSERT_EQ(read(ready[0], &state, 1), 1);
        ASSERT_EQ(state, 'y');
        EXPECT_EQ(otherCopy(name), static_cast<int>(Outcome::anotherRuns));

        // SIGKILL ends the holder inside read(), so its destructor never runs and whatever it left
        // on disk stays. The byte instead lets the inner block end, which destroys `copy` before
        // _exit; _exit alone would not.
        if (crash)
            kill(holder, SIGKILL);
        else
            ASSERT_EQ(write(go[1], "q", 1), 1);
        // Waits until the holder is really gone, since kill() returns without waiting for that.
        // Otherwise `next` could still find the rule held.
        waitpid(holder, nullptr, 0);
        for (int fd : { ready[0], ready[1], go[0], go[1] })
            close(fd);

        int told = 0;
        SingleInstance next(name);
        ASSERT_EQ(next.acquire([&told] { ++told; }), Outcome::first);
        EXPECT_EQ(otherCopy(name), static_cast<int>(Outcome::anotherRuns));
        EXPECT_TRUE(pumpUntil([&told] { return told == 1; }));
    }
}

TEST(SingleInstance, QuittingRemovesTheSocket)
{
    const ScratchFolder scratch;
    // Declared after `scratch`, so it is destroyed first: the environment is restored before the
    // folder it points to is deleted.
    ScopedEnvironment environment;
    const juce::File runtime = scratch.make("runtime", S_IRWXU);
    environment.set("XDG_RUNTIME_DIR", runtime.getFullPathName());
    const juce::String name = uniqueName();
    {
        SingleInstance copy(name);
        ASSERT_EQ(copy.acquire([] {}), Outcome::first);
        EXPECT_TRUE(exists(runtime.getChildFile(name + ".socket")));
    }
    EXPECT_FALSE(exists(runtime.getChildFile(name + ".socket")));
}

// A folder that is not safe is passed over for the next candidate, and the rule holds there:
// the lock lands in the folder expected, a second copy is refused and the first is told.
TEST(SingleInstance, FoldersThatCannotBeTrustedArePassedOver)
{
    enum class Tmp
    {
        fresh,   // /tmp/<name>-<uid> is not there yet
        link,    // a link to a folder of this user's
        open,    // this user's, but anyone may write to it
    };
    enum class Expected
    {
        runtime,
        tmp,
        home,
    };
    struct Case
    {
        const char* what;
        // A function, because each case gets its own scratch folder, which exists only once the
        // loop has reached it. nullopt leaves the variable unset.
        std::function<std::optional<juce::String>(const ScratchFolder&)> runtime; // XDG_RUNTIME_DIR
        Tmp tmp;
        Expected expected;
    };
    // With 108 characters the folder's name alone fills the address, so any socket path inside is
    // too long, yet it stays below the 255 bytes a Linux file name may have and the folder can be
    // made.
    const juce::String longName = juce::String::repeatedString("x", socketPathLimit);
    const Case cases[] = {
        { "a private runtime folder is used", [](const ScratchFolder& s) { return s.make("runtime", S_IRWXU).getFullPathName(); },
          Tmp::fresh, Expected::runtime },
        { "a relative runtime folder is not taken from the working folder", [](const ScratchFolder& s) {
              // The folder is really made, and the loop makes the scratch folder the working
              // folder, so "runtime" would resolve to a private, usable folder. Only its being
              // relative rules it out.
              s.make("runtime", S_IRWXU);
              return juce::String("runtime"); },
          Tmp::fresh, Expected::tmp },
        { "a runtime folder too long for a socket address", [&](const ScratchFolder& s) { return s.make(longName, S_IRWXU).getFullPathName(); },
          Tmp::fresh, Expected::tmp },
        { "a runtime folder that is a link", [](const ScratchFolder& s) {
              const juce::File link = s.folder().getChildFile("runtime-link");
              // The target is private and this user's, which leaves the link itself as the only
              // ground for passing it over. EXPECT_EQ, since ASSERT_EQ returns without a value and
              // cannot be used in a lambda that returns one.
              EXPECT_EQ(symlink(s.make("runtime", S_IRWXU).getFullPathName().toRawUTF8(), link.getFullPathName().toRawUTF8()), 0);
              return link.getFullPathName(); },
          Tmp::fresh, Expected::tmp },
        { "a runtime folder anyone may write to", [](const ScratchFolder& s) { return s.make("runtime", S_IRWXU | S_IRWXG | S_IRWXO).getFullPathName(); },
          Tmp::fresh, Expected::tmp },
        { "no runtime folder: the one in /tmp", [](const ScratchFolder&) { return std::nullopt; }, Tmp::fresh, Expected::tmp },
        { "the one in /tmp is a link", [](const ScratchFolder&) { return std::nullopt; }, Tmp::link, Expected::home },
        { "anyone may write to the one in /tmp", [](const ScratchFolder&) { return std::nullopt; }, Tmp::open, Expected::home },
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        const ScratchFolder scratch;
        const juce::String name = uniqueName();
        const juce::File tmp = tmpFolderOf(name);
        if (c.tmp == Tmp::link)
        {
            // As with the runtime link, the target is a private folder, so a check that followed
            // the link would find nothing wrong.
            ASSERT_EQ(symlink(scratch.make("mine", S_IRWXU).getFullPathName().toRawUTF8(), tmp.getFullPathName().toRawUTF8()), 0);
        }
        if (c.tmp == Tmp::open)
        {
            ASSERT_EQ(mkdir(tmp.getFullPathName().toRawUTF8(), S_IRWXU), 0);
            ASSERT_EQ(chmod(tmp.getFullPathName().toRawUTF8(), S_IRWXU | S_IRWXG | S_IRWXO), 0);
        }
        const juce::File home = scratch.make("home", S_IRWXU);
        // Kept to be restored at the end of the case, before `scratch` deletes the folder that is
        // the working folder until then.
        const juce::File workingFolder = juce::File::getCurrentWorkingDirectory();
        ASSERT_TRUE(scratch.folder().setAsCurrentWorkingDirectory());
        ScopedEnvironment environment;
        const std::optional<juce::String> runtime = c.runtime(scratch);
        environment.set("XDG_RUNTIME_DIR", runtime);
        environment.set("HOME", home.getFullPathName());

        {
            // The block ends the first copy before the folders it uses are cleared away.
            int told = 0;
            SingleInstance first(name);
            ASSERT_EQ(first.acquire([&told] { ++told; }), Outcome::first);
            // `runtime` is dereferenced only where the runtime folder is expected, and that case
            // supplies a value.
            const juce::File expected = c.expected == Expected::runtime ? juce::File(*runtime)
                                        : c.expected == Expected::tmp   ? tmp
                                                                        : home.getChildFile(".cache/" + name);
            EXPECT_TRUE(exists(expected.getChildFile(name + ".lock"))) << expected.getFullPathName();
            // Fails only if a lock lies in the scratch folder's "runtime" although another folder
            // was expected, as when a relative path or a link had been followed to it.
            EXPECT_FALSE(exists(scratch.folder().getChildFile("runtime/" + name + ".lock")) && c.expected != Expected::runtime);
            EXPECT_EQ(otherCopy(name), static_cast<int>(Outcome::anotherRuns));
            EXPECT_TRUE(pumpUntil([&told] { return told == 1; }));
        }
        workingFolder.setAsCurrentWorkingDirectory();
        // unlink takes away the link alone; its target lies in the scratch folder and goes with
        // it.
        if (c.tmp == Tmp::link)
            unlink(tmp.getFullPathName().toRawUTF8());
        else
            tmp.deleteRecursively();
    }
}

TEST(SingleInstance, WithNoSafeFolderTheRuleIsNotDroppedButTheCopyDoesNotStart)
{
    const ScratchFolder scratch;
    const juce::String name = uniqueName();
    const juce::File tmp = tmpFolderOf(name);
    // Takes away the /tmp candidate; with the runtime variable unset and HOME relative, none is
    // left that may be used.
    ASSERT_EQ(symlink(scratch.make("mine", S_IRWXU).getFullPathName().toRawUTF8(), tmp.getFullPathName().toRawUTF8()), 0);
    ScopedEnvironment environment;
    environment.set("XDG_RUNTIME_DIR", std::nullopt);
    environment.set("HOME", juce::String("home")); // relative: no folder of this user's

    SingleInstance copy(name);
    EXPECT_EQ(copy.acquire([] {}), Outcome::noSafeFolder);
    // The rejected folders are still listed, in the order of preference and with the relative home
    // path as it was given.
    EXPECT_EQ(copy.candidateFolders(), juce::StringArray(tmp.getFullPathName(), "home/.cache/" + name));
    unlink(tmp.getFullPathName().toRawUTF8());
}

// Another local user, the first to make /tmp/<name>-<uid>, must not switch the rule off.
TEST(SingleInstance, AFolderInTmpThatAnotherUserMadeDoesNotSwitchTheRuleOff)
{
    if (getuid() != 0)
        GTEST_SKIP() << "making a folder that belongs to another user needs root; not tested as uid " << getuid();
    const passwd* nobody = getpwnam("nobody");
    ASSERT_NE(nobody, nullptr);
    const ScratchFolder scratch;
    const juce::String name = uniqueName();
    const juce::File theirs = tmpFolderOf(name);
    // Root can write to the folder in either mode, so a failed write would not reveal it. With
    // 0700 the owner is the only thing wrong; with 0777 the mode is wrong as well.
    for (const mode_t mode : { mode_t(S_IRWXU), mode_t(S_IRWXU | S_IRWXG | S_IRWXO) })
    {
        SCOPED_TRACE(mode);
        ASSERT_EQ(mkdir(theirs.getFullPathName().toRawUTF8(), mode), 0);
        ASSERT_EQ(chmod(theirs.getFullPathName().toRawUTF8(), mode), 0);
        ASSERT_EQ(chown(theirs.getFullPathName().toRawUTF8(), nobody->pw_uid, nobody->pw_gid), 0);
        // The mode is written in decimal, giving home-448 and home-511, so the second round does
        // not find the first one's lock folder.
        const juce::File home = scratch.make("home-" + juce::String(mode), S_IRWXU);
        ScopedEnvironment environment;
        environment.set("XDG_RUNTIME_DIR", std::nullopt);
        environment.set("HOME", home.getFullPathName());

        int told = 0;
        {
            SingleInstance first(name);
            ASSERT_EQ(first.acquire([&told] { ++told; }), Outcome::first);
            EXPECT_TRUE(exists(home.getChildFile(".cache/" + name + "/" + name + ".lock")));
            EXPECT_EQ(otherCopy(name), static_cast<int>(Outcome::anotherRuns));
            EXPECT_TRUE(pumpUntil([&told] { return told == 1; }));
        }
        // Neither copy may have left anything in the other user's folder, not even before turning
        // to the home folder.
        EXPECT_TRUE(theirs.findChildFiles(juce::File::findFilesAndDirectories, false).isEmpty());
        // The next round makes the same path again, and its mkdir must not find it there.
        theirs.deleteRecursively();
    }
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
    ASSERT_EQ(mine.acquire([&told] { ++told; }), Outcome::first);

    const uid_t other = nobody->pw_uid;
    const gid_t group = nobody->pw_gid;
    // A root whose own folder only root may enter (a chroot made with mktemp -d) leaves the
    // other user no /tmp to make a folder in; that machine cannot show what this test asks.
    constexpr int noTmpForOthers = 100;
    const int status = inChild([&] {
        // The inherited value would name a folder of root's session; without it the child turns to
        // /tmp, under a name with its own uid.
        unsetenv("XDG_RUNTIME_DIR");
        // The group has to change first: after setuid the process is no longer root and setgid
        // would be refused. A failure ends as status 255.
        if (setgid(group) != 0 || setuid(other) != 0)
            return -1;
        // access() judges by the real user id, which setuid has changed too because the caller was
        // root.
        if (access("/tmp", W_OK | X_OK) != 0)
            return noTmpForOthers;
        SingleInstance theirs(name);
        return static_cast<int>(theirs.acquire([] {}));
    });
    if (status == noTmpForOthers)
        GTEST_SKIP() << "user " << other << " cannot make a folder in /tmp on this machine";
    EXPECT_EQ(status, static_cast<int>(Outcome::first));
    // A fixed wait, because the test is that nothing arrives: pumpUntil with told == 0 would
    // return at once without dispatching anything.
    juce::MessageManager::getInstance()->runDispatchLoopUntil(100);
    EXPECT_EQ(told, 0);
    // The folder bears the other user's uid, which has to be passed here; root may delete it.
    tmpFolderOf(name, other).deleteRecursively();
}
