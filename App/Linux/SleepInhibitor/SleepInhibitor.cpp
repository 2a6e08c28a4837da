#include "SleepInhibitor.h"

#include "Notes.h"

#include <systemd/sd-bus.h>

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <memory>

namespace
{
constexpr const char* logindService = "org.freedesktop.login1";
constexpr const char* logindPath = "/org/freedesktop/login1";
constexpr const char* logindManager = "org.freedesktop.login1.Manager";
constexpr const char* inhibitedActions = "sleep:shutdown:idle";
constexpr const char* who = KRM_APP_NAME;
constexpr const char* blockMode = "block";
// hold() runs on the message thread: a logind that does not answer must not freeze the
// window for long, and the update goes on without the lock anyway.
constexpr std::uint64_t callTimeoutUs = 2'000'000;
// Keeps the duplicated descriptor clear of the standard streams.
constexpr int lowestOwnFd = 3;

struct BusCloser
{
    void operator()(sd_bus* bus) const { sd_bus_flush_close_unref(bus); }
};
struct MessageReleaser
{
    void operator()(sd_bus_message* message) const { sd_bus_message_unref(message); }
};
using Bus = std::unique_ptr<sd_bus, BusCloser>;
using Message = std::unique_ptr<sd_bus_message, MessageReleaser>;

// The inhibitor's file descriptor, or the negative errno of the step that failed (with
// `error` filled in when the failure was logind's answer).
int takeLock(const char* reason, sd_bus_error* error)
{
    sd_bus* openedBus = nullptr;
    int result = sd_bus_open_system(&openedBus);
    if (result < 0)
        return result;
    const Bus bus(openedBus);

    sd_bus_message* newCall = nullptr;
    result = sd_bus_message_new_method_call(bus.get(), &newCall, logindService, logindPath,
                                            logindManager, "Inhibit");
    if (result < 0)
        return result;
    const Message call(newCall);
    result = sd_bus_message_append(call.get(), "ssss", inhibitedActions, who, reason, blockMode);
    if (result < 0)
        return result;

    sd_bus_message* answer = nullptr;
    result = sd_bus_call(bus.get(), call.get(), callTimeoutUs, error, &answer);
    if (result < 0)
        return result;
    const Message reply(answer);
    int lockFd = -1;
    result = sd_bus_message_read(reply.get(), "h", &lockFd);
    if (result < 0)
        return result;
    // The descriptor belongs to the reply, which goes away here; the lock lives on in the copy.
    const int own = fcntl(lockFd, F_DUPFD_CLOEXEC, lowestOwnFd);
    return own >= 0 ? own : -errno;
}
} // namespace

// logind keeps the lock for as long as the file descriptor it handed out stays open.
struct SleepInhibitor::Held
{
    int fd = -1;
};

SleepInhibitor::SleepInhibitor() : m_held(std::make_unique<Held>()) {}

SleepInhibitor::~SleepInhibitor()
{
    release();
}

bool SleepInhibitor::hold(const juce::String& reason, const juce::String&)
{
    if (m_held->fd >= 0)
        return true;
    sd_bus_error error = SD_BUS_ERROR_NULL;
    const int result = takeLock(reason.toRawUTF8(), &error);
    if (result >= 0)
        m_held->fd = result;
    else
        note("the update goes on, but the computer cannot be kept from sleeping while it runs "
             "(%s); do not let it sleep or shut down until the update is complete",
             sd_bus_error_is_set(&error) ? error.message : std::strerror(-result));
    sd_bus_error_free(&error);
    return m_held->fd >= 0;
}

void SleepInhibitor::release()
{
    if (m_held->fd < 0)
        return;
    close(m_held->fd);
    m_held->fd = -1;
}
