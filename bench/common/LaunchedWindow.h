#pragma once

#include <sys/types.h>

#include <chrono>
#include <string>
#include <vector>

typedef struct _XDisplay Display;

// A program started on the X display of $DISPLAY and watched until its window is up, for the
// start-up and idle benchmarks. A JUCE window that switches to the native title bar after it is
// shown is made again as a new X window, so the window that counts is the last one mapped: the
// one still there when no other has been mapped for quietMs. The window may also belong to a
// process that the command started (a script, a launcher). The command runs in a process group
// of its own, and it is ended when this goes.
class LaunchedWindow
{
public:
    // How long a window may take to appear: a safety net, not a measurement.
    static constexpr int patienceMs = 30000;
    static constexpr int quietMs = 1000;

    // Starts `command` (the program first: a path, or a name found through PATH) with this
    // process's environment and returns once its window, or that of a process it started, is up
    // (quietMs after it was mapped); exits the benchmark if none comes.
    explicit LaunchedWindow(const std::vector<std::string>& command);
    ~LaunchedWindow();
    LaunchedWindow(const LaunchedWindow&) = delete;
    LaunchedWindow& operator=(const LaunchedWindow&) = delete;

    // From the start (just before exec) until the window was mapped.
    double secondsToMap() const { return m_secondsToMap; }
    pid_t pid() const { return m_pid; }
    // The window's size as it was mapped.
    int width() const { return m_width; }
    int height() const { return m_height; }
    // A left click at a point of the window, in its own coordinates.
    void click(int x, int y) const;

private:
    void awaitWindow();
    bool ownedByProgram(unsigned long window) const;
    // Ends the program and the benchmark.
    [[noreturn]] void giveUp(const char* why) const;

    Display* m_display;
    std::chrono::steady_clock::time_point m_start;
    pid_t m_pid = -1;
    unsigned long m_window = 0;
    double m_secondsToMap = 0.0;
    int m_width = 0;
    int m_height = 0;
};
