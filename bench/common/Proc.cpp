/*
 * Reads /proc afresh on each call and keeps nothing between calls. The counters there run from a
 * thread's start, so a caller takes one activity before and one after an interval and subtracts
 * them with since. A process that is gone yields -1, false or an empty Activity, not an error.
 */
#include "Proc.h"

#include <dirent.h>

#include <fstream>
#include <sstream>

namespace Proc
{
namespace
{
constexpr double nanosecondsPerSecond = 1e9;
constexpr pid_t initPid = 1;

std::string processPath(pid_t pid)
{
    return "/proc/" + std::to_string(pid);
}

// The number after "field:" in a status file; -1 if the field is absent.
long statusNumber(const std::string& statusPath, const std::string& field)
{
    std::ifstream status(statusPath);
    const std::string key = field + ":";
    // The key must begin the line, so "voluntary_ctxt_switches" does not match the
    // "nonvoluntary_ctxt_switches" line; stol skips the blanks before the number and stops at a
    // unit.
    for (std::string line; std::getline(status, line);)
        if (line.compare(0, key.size(), key) == 0)
            return std::stol(line.substr(key.size()));
    return -1;
}

std::string firstLine(const std::string& path)
{
    std::ifstream file(path);
    std::string line;
    std::getline(file, line);
    return line;
}
} // namespace

long statusKiB(pid_t pid, const char* field)
{
    return statusNumber(processPath(pid) + "/status", field);
}

// Climbs from parent to parent until it meets the ancestor or reaches pid 1 or below.
bool descendsFrom(pid_t pid, pid_t ancestor)
{
    // The parent is the field after the state, which follows the name in brackets; the name
    // itself may hold spaces and brackets.
    while (pid > initPid && pid != ancestor)
    {
        const std::string stat = firstLine(processPath(pid) + "/stat");
        // The last bracket ends the name: in "42 (a) b) S 7" the fields read are S and 7.
        const size_t nameEnd = stat.rfind(')');
        if (nameEnd == std::string::npos)
            return false;
        std::istringstream fields(stat.substr(nameEnd + 1));
        std::string state;
        pid_t parent = 0;
        if (!(fields >> state >> parent))
            return false;
        pid = parent;
    }
    return pid == ancestor;
}

long Activity::totalWakeUps() const
{
    long total = 0;
    for (const auto& [thread, count] : wakeUps)
        total += count;
    return total;
}

Activity Activity::since(const Activity& before) const
{
    Activity difference;
    difference.cpuSeconds = cpuSeconds - before.cpuSeconds;
    for (const auto& [thread, count] : wakeUps)
    {
        const auto earlier = before.wakeUps.find(thread);
        // A thread that is new since the earlier snapshot counts from zero: 40 then 55 gives 15, a
        // new one at 3 gives 3.
        difference.wakeUps[thread] = count - (earlier != before.wakeUps.end() ? earlier->second : 0);
    }
    return difference;
}

Activity activity(pid_t pid)
{
    Activity result;
    const std::string tasks = processPath(pid) + "/task";
    DIR* folder = opendir(tasks.c_str());
    if (folder == nullptr)
        return result;
    while (const dirent* entry = readdir(folder))
    {
        if (entry->d_name[0] == '.')
            continue;
        const std::string task = tasks + "/" + entry->d_name;
        std::istringstream schedstat(firstLine(task + "/schedstat"));
        // Stays 0 when schedstat cannot be read, so that thread adds no time.
        double onCpuNs = 0.0;
        schedstat >> onCpuNs;
        result.cpuSeconds += onCpuNs / nanosecondsPerSecond;
        // The thread id keeps threads of the same name apart in the map.
        const std::string name = firstLine(task + "/comm") + " (" + entry->d_name + ")";
        result.wakeUps[name] = statusNumber(task + "/status", "voluntary_ctxt_switches");
    }
    closedir(folder);
    return result;
}
} // namespace Proc
