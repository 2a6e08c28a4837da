#pragma once

#include <sys/types.h>

#include <map>
#include <string>

// What /proc tells about a process.
namespace Proc
{
// A "kB" field of /proc/<pid>/status (VmRSS, VmHWM), in KiB; -1 if absent.
long statusKiB(pid_t pid, const char* field);

// Whether `pid` is `ancestor` or was started by it, directly or through others (a script that
// starts the program, a launcher that runs it as its child).
bool descendsFrom(pid_t pid, pid_t ancestor);

// Its threads' time on a CPU and how often each woke up.
struct Activity
{
    double cpuSeconds = 0.0; // from schedstat: nanoseconds, unlike utime and stime's ticks
    // By thread, "name (tid)": voluntary context switches, each a wait that something ended.
    // Involuntary ones are preemptions, which other load on the machine causes.
    std::map<std::string, long> wakeUps;

    long totalWakeUps() const;
    // What happened between `before` and this; threads that ended meanwhile are not counted.
    Activity since(const Activity& before) const;
};
Activity activity(pid_t pid);
} // namespace Proc
