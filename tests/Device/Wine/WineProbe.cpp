/*
 * Starts a Windows program through OtherProgram and talks to it over one stream of lines, in which
 * answers and unasked events are mixed. A wait for a certain answer parks the lines it reads past
 * in m_lines, and later reads empty that queue before they turn to the stream, so events keep
 * their order. An empty string stands for a line that did not come in time. The await functions
 * repeat their questions until the answer fits or the deadline passes.
 */
#include "WineProbe.h"

#include <chrono>
#include <cstdlib>
#include <vector>

namespace
{
const char* const readyLine = "ready ";
const char* const wineOwnDevice = "device 845e "; // Wine's virtual mouse and keyboard

// Windows ends the probe's lines with a carriage return before the line feed.
std::string withoutReturn(std::string line)
{
    if (!line.empty() && line.back() == '\r')
        line.pop_back();
    return line;
}

std::string fromEnvironment(const char* name)
{
    const char* value = std::getenv(name);
    return value != nullptr ? value : "";
}

std::vector<std::string> probeCommand(const WineProbe* other, const std::string& otherPrefix)
{
    // The display the test main names is one that no server answers: Wine gets its own.
    std::vector<std::string> command { "env", "-u", "DISPLAY" };
    // env takes NAME=value words as assignments up to the first other word, which it runs, so this
    // must stand before the script's path.
    if (other != nullptr)
        command.push_back("KRM_WINE_PREFIX=" + otherPrefix);
    for (const char* name : { "KRM_WINE_RUN", "KRM_WINE_TEMPLATE", "KRM_HID_PROBE" })
        command.push_back(fromEnvironment(name));
    return command;
}
} // namespace

WineProbe::WineProbe(const WineProbe* other)
    : m_program(probeCommand(other, other != nullptr ? other->m_prefix : std::string()))
{
    const std::string first = withoutReturn(m_program.readLine(startDeadlineMs));
    // With any other first line, or none before the deadline, m_prefix stays empty and ready() is
    // false.
    if (first.rfind(readyLine, 0) == 0)
        m_prefix = first.substr(std::string(readyLine).size());
}

void WineProbe::tell(const std::string& command)
{
    m_program.writeLine(command);
}

std::string WineProbe::readLine()
{
    return withoutReturn(m_program.readLine(lineDeadlineMs));
}

std::string WineProbe::next()
{
    if (m_lines.empty())
        return readLine();
    std::string line = std::move(m_lines.front());
    m_lines.pop_front();
    return line;
}

std::string WineProbe::take(const std::string& start)
{
    // Parked lines are older than anything still in the stream, so they are searched first.
    for (auto line = m_lines.begin(); line != m_lines.end(); ++line)
        if (line->rfind(start, 0) == 0)
        {
            std::string taken = std::move(*line);
            m_lines.erase(line);
            return taken;
        }
    for (;;)
    {
        std::string line = readLine();
        if (line.empty() || line.rfind(start, 0) == 0)
            return line;
        m_lines.push_back(std::move(line));
    }
}

std::string WineProbe::ask(const std::string& command, const std::string& answer)
{
    tell(command);
    // For "start 1" the awaited beginning is "start", which "started held 100" meets. "sent ok"
    // does not begin with "send", so that command needs its answer named.
    return take(answer.empty() ? command.substr(0, command.find(' ')) : answer);
}

std::string WineProbe::end()
{
    m_program.exitStatus();
    return m_program.errors();
}

bool WineProbe::within(const std::function<bool()>& done)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(lineDeadlineMs);
    while (std::chrono::steady_clock::now() < deadline)
        if (done())
            return true;
    return false;
}

size_t WineProbe::listed(bool emulatedOnly)
{
    tell("list");
    size_t count = 0;
    // The listing comes in one piece, as the message thread writes it; Wine's own devices are
    // always in it.
    for (std::string line = take("device"); !line.empty() && line != "listed"; line = next())
        count += emulatedOnly && line.rfind(wineOwnDevice, 0) == 0 ? 0 : 1;
    return count;
}

bool WineProbe::awaitDevices(size_t count)
{
    return within([&] { return listed(true) >= count; });
}

bool WineProbe::awaitBusSettled()
{
    return within([&] {
        // Wine's own devices count here too, since the bus figure is compared with the whole list.
        const size_t present = listed(false);
        return ask("bus") == "bus " + std::to_string(present);
    });
}
