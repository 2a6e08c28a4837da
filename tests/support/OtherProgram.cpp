#include "OtherProgram.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <thread>
#include <utility>

extern char** environ;

namespace
{
// Once a program has ended its stream ends at once: this only bounds a failure.
constexpr int endedProgramMs = 1000;
// How long a program may take to end once its input has closed before it is stopped: a safety
// net, so that a program that hangs fails the test instead of holding it up.
constexpr int endDeadlineMs = 60000;
constexpr int endSliceMs = 10;

// Reads up to `end` (or to the end of the stream for '\0'), within `timeoutMs`.
std::string readUntil(int fd, char end, int timeoutMs)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    std::string text;
    char c;
    while (fd >= 0)
    {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        pollfd ready { fd, POLLIN, 0 };
        if (left.count() <= 0 || poll(&ready, 1, static_cast<int>(left.count())) <= 0 || read(fd, &c, 1) != 1
            || (end != '\0' && c == end))
            break;
        text += c;
    }
    return text;
}
} // namespace

OtherProgram::OtherProgram(const std::vector<std::string>& command)
{
    int input[2], output[2], errors[2];
    if (command.empty() || pipe2(input, O_CLOEXEC) != 0 || pipe2(output, O_CLOEXEC) != 0 || pipe2(errors, O_CLOEXEC) != 0)
        return;
    // A program that ends early must not end the test with SIGPIPE.
    signal(SIGPIPE, SIG_IGN);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, input[0], STDIN_FILENO);
    posix_spawn_file_actions_adddup2(&actions, output[1], STDOUT_FILENO);
    posix_spawn_file_actions_adddup2(&actions, errors[1], STDERR_FILENO);
    std::vector<char*> argv;
    for (const auto& argument : command)
        argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);
    if (posix_spawnp(&m_pid, argv[0], &actions, nullptr, argv.data(), environ) != 0)
        m_pid = -1;
    posix_spawn_file_actions_destroy(&actions);
    close(input[0]);
    close(output[1]);
    close(errors[1]);
    m_input = input[1];
    m_output = output[0];
    m_errors = errors[0];
}

OtherProgram::~OtherProgram()
{
    exitStatus();
    if (m_output >= 0)
        close(m_output);
    if (m_errors >= 0)
        close(m_errors);
}

bool OtherProgram::writeLine(const std::string& line)
{
    const std::string text = line + "\n";
    return m_input >= 0 && write(m_input, text.data(), text.size()) == static_cast<ssize_t>(text.size());
}

std::string OtherProgram::readLine(int timeoutMs)
{
    return readUntil(m_output, '\n', timeoutMs);
}

void OtherProgram::closeInput()
{
    if (m_input >= 0)
        close(std::exchange(m_input, -1));
}

int OtherProgram::exitStatus()
{
    closeInput();
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(endDeadlineMs);
    while (m_pid > 0 && waitpid(m_pid, &m_status, WNOHANG) == 0)
    {
        if (std::chrono::steady_clock::now() >= deadline)
        {
            kill(m_pid, SIGTERM);
            waitpid(m_pid, &m_status, 0);
            m_status = -1;
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(endSliceMs));
    }
    if (m_pid > 0)
        m_pid = 0;
    return m_pid == 0 && WIFEXITED(m_status) ? WEXITSTATUS(m_status) : -1;
}

std::string OtherProgram::errors()
{
    return readUntil(m_errors, '\0', endedProgramMs);
}
