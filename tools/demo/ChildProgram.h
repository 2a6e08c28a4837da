#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

// A program run as a child process with this process's environment (and so on the same
// umockdev bus).
class ChildProgram
{
public:
    // Starts `command` (program path, or a name looked up on PATH, first); false if it cannot
    // be started.
    bool start(const std::vector<std::string>& command);
    // Passes a signal on; nothing once the child has ended.
    void signal(int number) const;
    // True once the child has ended and has been reaped; never waits.
    bool reap();
    // The child's exit status, or 128 + the number of the signal that ended it.
    int status() const { return m_status; }

private:
    pid_t m_pid = -1;
    int m_status = -1;
};
