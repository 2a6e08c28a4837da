#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

// Another program, started with this test's environment (and so on its emulated bus), with
// pipes to its standard streams. Its input stays open until closeInput() or exitStatus().
class OtherProgram
{
public:
    // `command`: the program (a path, or a name looked up on PATH) and its arguments.
    explicit OtherProgram(const std::vector<std::string>& command);
    ~OtherProgram();
    OtherProgram(const OtherProgram&) = delete;
    OtherProgram& operator=(const OtherProgram&) = delete;

    // Writes one line to its input; false when it cannot take it.
    bool writeLine(const std::string& line);
    // The next line it writes on stdout, without its line break; empty if none comes within
    // `timeoutMs`, a safety net, never a timing assertion.
    std::string readLine(int timeoutMs);
    void closeInput();
    // Closes its input, waits for it to end and returns its exit status (-1 if it did not start
    // or did not end normally).
    int exitStatus();
    // Everything it wrote on stderr; call it once it has ended.
    std::string errors();

private:
    pid_t m_pid = -1;
    int m_status = 0;
    int m_input = -1;
    int m_output = -1;
    int m_errors = -1;
};
