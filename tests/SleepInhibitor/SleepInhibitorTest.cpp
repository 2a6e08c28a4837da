// The sleep inhibitor against a private D-Bus daemon standing in for the system bus, with
// python3-dbusmock's logind template as logind: the real protocol, a stand-in service. Each
// test starts and stops its own daemon and mock.
#include "SleepInhibitor.h"

#include <gtest/gtest.h>
#include <systemd/sd-bus.h>

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <optional>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

namespace
{
constexpr int pollSliceMs = 20;
constexpr int patienceMs = 10000; // a safety net for a daemon that never comes up, not a timing check
// Debian's interpreter, where python3-dbusmock is installed; PATH may lead to another one.
constexpr const char* debianPython = "/usr/bin/python3";
constexpr const char* reason = "Writing firmware to the KRM-A5";
// The updating screen's plea to wait, in the user's language (here Japanese).
const juce::String shownReason = juce::String::fromUTF8(u8"しばらくお待ちください。");

struct Inhibitor
{
    std::string what, who, why, mode;
};

bool eventually(const std::function<bool()>& done)
{
    for (int waited = 0; waited < patienceMs && !done(); waited += pollSliceMs)
        std::this_thread::sleep_for(std::chrono::milliseconds(pollSliceMs));
    return done();
}

// A child process whose output goes to `log`; stopped and reaped when the object goes.
class Child
{
public:
    Child(const std::vector<std::string>& command, const juce::File& log)
    {
        std::vector<char*> argv;
        for (const std::string& word : command)
            argv.push_back(const_cast<char*>(word.c_str()));
        argv.push_back(nullptr);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, log.getFullPathName().toRawUTF8(),
                                         O_WRONLY | O_CREAT | O_APPEND, 0600);
        posix_spawn_file_actions_adddup2(&actions, STDOUT_FILENO, STDERR_FILENO);
        if (posix_spawnp(&m_pid, argv[0], &actions, nullptr, argv.data(), environ) != 0)
            m_pid = -1;
        posix_spawn_file_actions_destroy(&actions);
    }
    ~Child()
    {
        if (m_pid <= 0)
            return;
        kill(m_pid, SIGTERM);
        waitpid(m_pid, nullptr, 0);
    }
    bool started() const { return m_pid > 0; }

private:
    pid_t m_pid = -1;
};

// Calls `method` on `service` over the system bus (wherever DBUS_SYSTEM_BUS_ADDRESS points)
// and hands the reply to `read`; false when any step fails.
bool callSystemBus(const char* service, const char* path, const char* interface, const char* method,
                   const std::function<bool(sd_bus_message*)>& read)
{
    sd_bus* bus = nullptr;
    if (sd_bus_open_system(&bus) < 0)
        return false;
    sd_bus_message* reply = nullptr;
    bool ok = sd_bus_call_method(bus, service, path, interface, method, nullptr, &reply, "") >= 0
              && read(reply);
    sd_bus_message_unref(reply);
    sd_bus_flush_close_unref(bus);
    return ok;
}

bool busAnswers()
{
    return callSystemBus("org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
                         "GetId", [](sd_bus_message*) { return true; });
}

// What logind reports as held, or nothing when logind does not answer.
std::optional<std::vector<Inhibitor>> listInhibitors()
{
    std::vector<Inhibitor> found;
    const bool answered = callSystemBus(
        "org.freedesktop.login1", "/org/freedesktop/login1", "org.freedesktop.login1.Manager",
        "ListInhibitors", [&found](sd_bus_message* reply) {
            if (sd_bus_message_enter_container(reply, 'a', "(ssssuu)") < 0)
                return false;
            const char *what, *who, *why, *mode;
            uint32_t uid, pid;
            int read;
            while ((read = sd_bus_message_read(reply, "(ssssuu)", &what, &who, &why, &mode, &uid, &pid)) > 0)
                found.push_back({ what, who, why, mode });
            return read == 0;
        });
    if (!answered)
        return std::nullopt;
    return found;
}

// The number of locks logind holds; -1 when it does not answer.
int inhibitorCount()
{
    const auto held = listInhibitors();
    return held ? static_cast<int>(held->size()) : -1;
}

class SleepInhibitorTest : public testing::Test
{
protected:
    juce::File folder = juce::File::getSpecialLocation(juce::File::tempDirectory)
                            .getNonexistentChildFile("KRMSleepInhibitorTest", "");
    juce::File log = folder.getChildFile("children.log");
    std::optional<Child> daemon, logind;

    void SetUp() override
    {
        ASSERT_TRUE(folder.createDirectory());
        pointSystemBusAt(folder.getChildFile("bus"));
    }
    void TearDown() override
    {
        logind.reset();
        daemon.reset();
        folder.deleteRecursively();
    }

    // The bus address of a socket. A D-Bus address takes only some bytes as they are; any
    // other one, like the space and brackets of "KRMSleepInhibitorTest (2)" (the folder's name
    // when one from an interrupted run is left), is written %XX.
    static std::string busAddress(const juce::File& socket)
    {
        std::string address = "unix:path=";
        for (const unsigned char byte : socket.getFullPathName().toStdString())
        {
            if (std::isalnum(byte) || std::strchr("-_/.\\*", byte) != nullptr)
                address += static_cast<char>(byte);
            else
                address += juce::String::formatted("%%%02X", byte).toStdString();
        }
        return address;
    }

    static void pointSystemBusAt(const juce::File& socket)
    {
        setenv("DBUS_SYSTEM_BUS_ADDRESS", busAddress(socket).c_str(), 1);
    }

    void startBus()
    {
        daemon.emplace(std::vector<std::string> { "dbus-daemon", "--session", "--nofork",
                                                  "--address=" + busAddress(folder.getChildFile("bus")) },
                       log);
        ASSERT_TRUE(daemon->started());
        ASSERT_TRUE(eventually(busAnswers)) << log.loadFileAsString();
    }

    void startLogind()
    {
        startBus();
        logind.emplace(std::vector<std::string> { debianPython, "-m", "dbusmock", "--system", "--template", "logind" }, log);
        ASSERT_TRUE(logind->started());
        ASSERT_TRUE(eventually([] { return listInhibitors().has_value(); })) << log.loadFileAsString();
    }
};
} // namespace

TEST_F(SleepInhibitorTest, HoldsOneBlockingLockNamingTheProgramAndTheReason)
{
    startLogind();
    ASSERT_EQ(inhibitorCount(), 0);

    SleepInhibitor inhibitor;
    ASSERT_TRUE(inhibitor.hold(reason, shownReason));
    EXPECT_TRUE(inhibitor.hold(reason, shownReason)); // already held: no second lock

    const auto held = listInhibitors();
    ASSERT_TRUE(held.has_value());
    ASSERT_EQ(held->size(), 1u);
    EXPECT_EQ(held->front().what, "sleep:shutdown:idle");
    EXPECT_EQ(held->front().who, "KRMUpdateProgram");
    EXPECT_EQ(held->front().why, reason);
    EXPECT_EQ(held->front().mode, "block");
}

TEST_F(SleepInhibitorTest, ReleaseClosesTheLockAndAnotherHoldTakesANewOne)
{
    startLogind();
    SleepInhibitor inhibitor;
    ASSERT_TRUE(inhibitor.hold(reason, shownReason));
    ASSERT_EQ(inhibitorCount(), 1);

    inhibitor.release();
    EXPECT_TRUE(eventually([] { return inhibitorCount() == 0; }));
    inhibitor.release(); // nothing held: harmless

    ASSERT_TRUE(inhibitor.hold(reason, shownReason));
    EXPECT_EQ(inhibitorCount(), 1);
}

TEST_F(SleepInhibitorTest, DestructionReleasesTheLock)
{
    startLogind();
    {
        SleepInhibitor inhibitor;
        ASSERT_TRUE(inhibitor.hold(reason, shownReason));
        ASSERT_EQ(inhibitorCount(), 1);
    }
    EXPECT_TRUE(eventually([] { return inhibitorCount() == 0; }));
}

TEST_F(SleepInhibitorTest, NoBusMeansNoLockAndNoHarm)
{
    pointSystemBusAt(folder.getChildFile("nothing-listens-here"));
    SleepInhibitor inhibitor;
    testing::internal::CaptureStderr();
    EXPECT_FALSE(inhibitor.hold(reason, shownReason));
    const std::string message = testing::internal::GetCapturedStderr();
    // One sentence for the person watching: the update is not stopped, the computer must stay up.
    EXPECT_EQ(std::count(message.begin(), message.end(), '\n'), 1) << message;
    EXPECT_NE(message.find("the update goes on"), std::string::npos) << message;
    EXPECT_NE(message.find("No such file or directory"), std::string::npos) << message;
    inhibitor.release();
    EXPECT_FALSE(inhibitor.hold(reason, shownReason)); // a failed hold leaves nothing behind that claims a lock
}

TEST_F(SleepInhibitorTest, ABusWithoutLogindMeansNoLock)
{
    startBus();
    SleepInhibitor inhibitor;
    EXPECT_FALSE(inhibitor.hold(reason, shownReason));
}

TEST_F(SleepInhibitorTest, LogindLeavingWhileHeldDoesNotDisturbRelease)
{
    startLogind();
    SleepInhibitor inhibitor;
    ASSERT_TRUE(inhibitor.hold(reason, shownReason));
    logind.reset();
    inhibitor.release();
    EXPECT_FALSE(inhibitor.hold(reason, shownReason)); // logind is gone: no lock can be taken now
}
