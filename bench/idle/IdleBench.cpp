// Idle: the CPU time the updater uses in 10 s while it waits on the not-connected screen and on
// the ready screen, and how often its threads wake up; and the same of a minimal JUCE window, as
// what the framework does on its own. The ready screen's controller is an emulator on a umockdev
// bus, which the updater, started as a child, inherits with the environment.
//   umockdev-wrapper bench_idle UPDATER MINIMAL_WINDOW
// UPDATER must lie beside update files of the KRM-A5 (model 1), so that it has a model to serve.
#include "ControllerEmulator.h"
#include "DeviceIds.h"
#include "EmulatorOnBed.h"
#include "Figures.h"
#include "LaunchedWindow.h"
#include "PrintfString.h"
#include "Proc.h"
#include "UmockdevBed.h"

#include <chrono>
#include <cstdio>
#include <thread>

namespace
{
constexpr int idleSeconds = 10;
constexpr int settleMs = 5000;   // JUCE's repaint timer runs until 3 s after the last paint
constexpr double cpuTarget = 0.1; // % of one core
// With nothing happening, whatever wakes a thread regularly is polling; the slowest poll worth
// the name comes once a second.
constexpr double pollingLimit = 1.0;
constexpr double percent = 100.0;
// The OK button's middle on the first screen, from the window's bottom right corner.
constexpr int okFromRight = 70;
constexpr int okFromBottom = 30;
// A screen's buttons act once it has been on show for the desktop's double-click time (400 ms).
constexpr int buttonsActAfterMs = 400 + 200;

Proc::Activity idle(const LaunchedWindow& program)
{
    std::this_thread::sleep_for(std::chrono::milliseconds(settleMs));
    const Proc::Activity before = Proc::activity(program.pid());
    std::this_thread::sleep_for(std::chrono::seconds(idleSeconds));
    return Proc::activity(program.pid()).since(before);
}

double corePercent(const Proc::Activity& activity)
{
    return activity.cpuSeconds / idleSeconds * percent;
}

double wakeUpsPerSecond(const Proc::Activity& activity)
{
    return static_cast<double>(activity.totalWakeUps()) / idleSeconds;
}

std::string describe(const Proc::Activity& activity)
{
    std::string threads;
    for (const auto& [thread, count] : activity.wakeUps)
        if (count > 0)
            threads += (threads.empty() ? "" : ", ") + thread + " " + printfString("%.0f", static_cast<double>(count) / idleSeconds);
    return printfString("%.3f %% of one core; %.0f wake-ups/s", corePercent(activity), wakeUpsPerSecond(activity))
           + (threads.empty() ? "" : " (" + threads + ")");
}

// The updater, moved on from the first screen by its OK button.
Proc::Activity updaterIdle(const char* updater)
{
    const LaunchedWindow program({ updater });
    std::this_thread::sleep_for(std::chrono::milliseconds(buttonsActAfterMs));
    program.click(program.width() - okFromRight, program.height() - okFromBottom);
    return idle(program);
}

void printUpdater(const char* screen, const Proc::Activity& activity, const Proc::Activity& framework)
{
    const bool met = corePercent(activity) < cpuTarget && wakeUpsPerSecond(activity) < pollingLimit;
    Figures::print(printfString("Idle %d s on the %s screen: CPU time, thread wake-ups", idleSeconds, screen),
                   describe(activity) + printfString("; the minimal window's: %.0f wake-ups/s", wakeUpsPerSecond(framework)),
                   printfString("< %.1f %% of one core; no polling (< %.0f wake-up/s)", cpuTarget, pollingLimit), met);
}
} // namespace

int main(int argc, char* argv[])
{
    if (argc != 3)
    {
        std::fprintf(stderr, "usage: umockdev-wrapper bench_idle UPDATER MINIMAL_WINDOW\n");
        return 2;
    }
    UmockdevBed bed; // before the updater starts: it takes the bus from the environment

    Proc::Activity framework;
    {
        const LaunchedWindow minimal({ argv[2] });
        framework = idle(minimal);
    }
    Figures::print(printfString("Idle %d s, minimal JUCE window (what the framework does alone): CPU time, thread wake-ups", idleSeconds),
                   describe(framework));

    printUpdater("not-connected", updaterIdle(argv[1]), framework);

    ControllerEmulator controller;
    UmockdevBed::Controller description;
    description.vendorId = DeviceIds::vendorId;
    description.productId = DeviceIds::productA5;
    const EmulatorOnBed plugged(bed, controller, description);
    printUpdater("ready", updaterIdle(argv[1]), framework);
    return 0;
}
