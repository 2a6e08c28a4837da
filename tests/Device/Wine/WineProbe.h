#pragma once

#include "OtherProgram.h"

#include <cstddef>

#include <deque>
#include <functional>
#include <string>

// The Windows probe (HidProbe.exe, which holds the real Windows HID backend) run under Wine on
// this test's emulated bus, talked to line by line. Where the probe, the script that runs
// Windows programs and the prefix template are comes from the environment the Windows build's
// ctest sets: KRM_HID_PROBE, KRM_WINE_RUN, KRM_WINE_TEMPLATE.
class WineProbe
{
public:
    // How long a probe may take to start (Wine copies a prefix and starts its services), and to
    // answer or tell an event: safety nets for a test that fails, never timing assertions.
    static constexpr int startDeadlineMs = 120000;
    static constexpr int lineDeadlineMs = 30000;

    // A probe in a Windows of its own, or, given `other`, a second process in the Windows of
    // that one (its wineserver, its HID stack).
    explicit WineProbe(const WineProbe* other = nullptr);

    // Whether it started and said where it runs.
    bool ready() const { return !m_prefix.empty(); }
    void tell(const std::string& command);
    // The next line the probe writes, answer or event; empty if none comes in time.
    std::string next();
    // The first line that starts with `start`, waiting for it if need be; the lines before it
    // stay for next().
    std::string take(const std::string& start);
    // tell(), then the answer: the first line that starts with the command's first word, or
    // `answer` when given.
    std::string ask(const std::string& command, const std::string& answer = {});
    // Waits until Windows lists `count` devices of the emulated bus (Wine's HID bus adds them
    // after its start, so a scan made at once may miss some); false if it does not in time.
    bool awaitDevices(size_t count);
    // Waits until Wine's HID bus has finished every removal: it holds a device for each one that
    // Windows lists, and no more. Wine 8 loses a device that arrives before then.
    bool awaitBusSettled();
    // Ends the probe (it lets go of the controller) and returns everything it wrote on stderr.
    std::string end();
    // Ends the probe and returns its exit status; -1 if it did not end by itself in time.
    int exitStatus() { return m_program.exitStatus(); }

private:
    std::string readLine();
    // Asks until `done` holds or the line deadline has passed.
    static bool within(const std::function<bool()>& done);
    // How many devices Windows lists: all, or those of the emulated bus only.
    size_t listed(bool emulatedOnly);

    OtherProgram m_program;
    std::string m_prefix;
    std::deque<std::string> m_lines; // read, not yet taken
};
