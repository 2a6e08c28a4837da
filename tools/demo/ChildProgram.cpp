#include "ChildProgram.h"

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

extern char** environ;

namespace
{
constexpr int signalStatusBase = 128; // what a shell reports for a child ended by a signal
}

bool ChildProgram::start(const std::vector<std::string>& command)
{
    std::vector<char*> argv;
    for (const auto& argument : command)
        argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);
    // A bare name is looked up on PATH, as a shell or a desktop does.
    return posix_spawnp(&m_pid, argv[0], nullptr, nullptr, argv.data(), environ) == 0;
}

void ChildProgram::signal(int number) const
{
    if (m_pid > 0 && m_status < 0)
        kill(m_pid, number);
}

bool ChildProgram::reap()
{
    int status = 0;
    if (m_status >= 0 || m_pid <= 0 || waitpid(m_pid, &status, WNOHANG) != m_pid)
        return m_status >= 0;
    m_status = WIFEXITED(status) ? WEXITSTATUS(status) : signalStatusBase + WTERMSIG(status);
    return true;
}
