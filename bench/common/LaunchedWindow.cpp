#include "LaunchedWindow.h"
#include "Proc.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>

namespace
{
using Clock = std::chrono::steady_clock;

constexpr int endPatienceMs = 5000; // for the program to end on SIGTERM before it is killed
constexpr int endPollMs = 10;

[[noreturn]] void fail(const char* what)
{
    std::fprintf(stderr, "LaunchedWindow: %s\n", what);
    std::exit(1);
}

// A window may be gone by the time it is looked at; that is no reason to stop.
int ignoreXError(Display*, XErrorEvent*)
{
    return 0;
}

int millisecondsLeft(Clock::time_point deadline)
{
    return static_cast<int>(std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count());
}
} // namespace

LaunchedWindow::LaunchedWindow(const std::vector<std::string>& command) : m_display(XOpenDisplay(nullptr))
{
    if (m_display == nullptr)
        fail("no X display (is DISPLAY set?)");
    XSetErrorHandler(ignoreXError);
    // Every new top-level window is reported, so that the program's can be watched from its start.
    XSelectInput(m_display, DefaultRootWindow(m_display), SubstructureNotifyMask);
    XSync(m_display, False);

    std::vector<char*> arguments;
    for (const auto& argument : command)
        arguments.push_back(const_cast<char*>(argument.c_str()));
    arguments.push_back(nullptr);

    m_start = Clock::now();
    m_pid = fork();
    if (m_pid == 0)
    {
        setpgid(0, 0);
        execvp(arguments[0], arguments.data());
        _exit(127);
    }
    if (m_pid < 0)
        fail("cannot start the program");
    // Both sides set the group, so that it exists whichever runs first.
    setpgid(m_pid, m_pid);
    awaitWindow();
    XWindowAttributes attributes;
    if (XGetWindowAttributes(m_display, m_window, &attributes) != 0)
    {
        m_width = attributes.width;
        m_height = attributes.height;
    }
}

LaunchedWindow::~LaunchedWindow()
{
    // The started process ends what it started itself, as it does when its user ends it.
    kill(m_pid, SIGTERM);
    const auto deadline = Clock::now() + std::chrono::milliseconds(endPatienceMs);
    while (waitpid(m_pid, nullptr, WNOHANG) == 0)
    {
        if (millisecondsLeft(deadline) <= 0)
        {
            kill(-m_pid, SIGKILL);
            waitpid(m_pid, nullptr, 0);
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(endPollMs));
    }
    XCloseDisplay(m_display);
}

void LaunchedWindow::awaitWindow()
{
    const auto deadline = m_start + std::chrono::milliseconds(patienceMs);
    Clock::time_point mappedAt;
    pollfd connection { ConnectionNumber(m_display), POLLIN, 0 };
    for (;;)
    {
        while (XPending(m_display) > 0)
        {
            XEvent event;
            XNextEvent(m_display, &event);
            Window mapped = 0;
            if (event.type == CreateNotify)
            {
                // Its own map and destroy events are reported only once asked for; it may have
                // been mapped already.
                const Window window = event.xcreatewindow.window;
                XSelectInput(m_display, window, StructureNotifyMask);
                XWindowAttributes attributes;
                if (XGetWindowAttributes(m_display, window, &attributes) != 0 && attributes.map_state != IsUnmapped)
                    mapped = window;
            }
            else if (event.type == MapNotify)
            {
                mapped = event.xmap.window;
            }
            else if (event.type == DestroyNotify && event.xdestroywindow.window == m_window)
            {
                m_window = 0;
            }
            if (mapped != 0 && mapped != m_window && ownedByProgram(mapped))
            {
                m_window = mapped;
                mappedAt = Clock::now();
            }
        }
        if (m_window != 0 && Clock::now() >= mappedAt + std::chrono::milliseconds(quietMs))
        {
            m_secondsToMap = std::chrono::duration<double>(mappedAt - m_start).count();
            return;
        }
        if (waitpid(m_pid, nullptr, WNOHANG) != 0)
            giveUp("the program ended before its window was up");
        if (millisecondsLeft(deadline) <= 0)
            giveUp("the program's window did not come up");
        const auto wakeUp = m_window != 0 ? mappedAt + std::chrono::milliseconds(quietMs) : deadline;
        poll(&connection, 1, std::max(0, millisecondsLeft(std::min(wakeUp, deadline))));
    }
}

void LaunchedWindow::giveUp(const char* why) const
{
    kill(-m_pid, SIGKILL);
    fail(why);
}

bool LaunchedWindow::ownedByProgram(unsigned long window) const
{
    const Atom pidAtom = XInternAtom(m_display, "_NET_WM_PID", False);
    Atom type = None;
    int format = 0;
    unsigned long count = 0;
    unsigned long remaining = 0;
    unsigned char* data = nullptr;
    const bool read = XGetWindowProperty(m_display, window, pidAtom, 0, 1, False, XA_CARDINAL, &type, &format,
                                         &count, &remaining, &data) == Success;
    const bool owned = read && data != nullptr && count == 1
                       && Proc::descendsFrom(static_cast<pid_t>(*reinterpret_cast<unsigned long*>(data)), m_pid);
    if (data != nullptr)
        XFree(data);
    return owned;
}

void LaunchedWindow::click(int x, int y) const
{
    // xdotool, which the window tests use too, rather than one more development library.
    const std::string command = "xdotool mousemove --sync --window " + std::to_string(m_window) + " "
                                + std::to_string(x) + " " + std::to_string(y) + " click 1";
    if (std::system(command.c_str()) != 0)
        giveUp("xdotool could not click");
}
