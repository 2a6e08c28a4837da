// The README's first command, `bash scripts/run.sh`, on a built tree with nothing changed: from
// the command until the updater's window is mapped, against the same program started directly,
// and against the demo launcher that the command ends in, started directly, in turns. What the
// command adds to the program is its set-up check, the build tool finding nothing to do, the
// demo update files and the emulated controller.
//   bench_demo REPOSITORY      (on an X display with a window manager; REPOSITORY/build holds
//                               the demo, built by `bash scripts/build.sh build --target demo`)
#include "Figures.h"
#include "LaunchedWindow.h"
#include "PrintfString.h"

#include <cstdio>
#include <string>
#include <vector>

namespace
{
constexpr int runs = 9;
constexpr double millisecondsPerSecond = 1000.0;
// The command may take this many times the program's start-up, or this much longer.
constexpr double ratioTarget = 1.5;
constexpr double extraTargetMs = 1000.0;

double millisecondsToWindow(const std::vector<std::string>& command)
{
    const LaunchedWindow launched(command);
    return launched.secondsToMap() * millisecondsPerSecond;
}

std::vector<double> differences(const std::vector<double>& a, const std::vector<double>& b)
{
    std::vector<double> result;
    for (size_t i = 0; i < a.size(); ++i)
        result.push_back(a[i] - b[i]);
    return result;
}
} // namespace

int main(int argc, char* argv[])
{
    if (argc != 2)
    {
        std::fprintf(stderr, "usage: bench_demo REPOSITORY\n");
        return 2;
    }
    const std::string repository = argv[1];
    const std::string bin = repository + "/build/bin";
    const std::vector<std::string> command { "bash", repository + "/scripts/run.sh" };
    const std::vector<std::string> program { bin + "/KRMUpdateProgram" };
    const std::vector<std::string> launcher { "umockdev-wrapper", bin + "/krm-demo", bin + "/KRMUpdateProgram" };

    // The command goes first: it writes the demo update files that the others find beside the
    // program.
    std::vector<double> commandMs, programMs, launcherMs;
    for (int run = 0; run < runs; ++run)
    {
        commandMs.push_back(millisecondsToWindow(command));
        programMs.push_back(millisecondsToWindow(program));
        launcherMs.push_back(millisecondsToWindow(launcher));
    }

    std::vector<double> ratios;
    for (size_t i = 0; i < commandMs.size(); ++i)
        ratios.push_back(commandMs[i] / programMs[i]);
    const auto ratio = Figures::summarise(ratios);
    const auto extra = Figures::summarise(differences(commandMs, programMs));
    Figures::print(printfString("README command 1 (`bash scripts/run.sh`) on a built tree: command until the "
                                   "window is mapped, ms, median (range) of %d runs",
                                   runs),
                   "command " + Figures::spread(Figures::summarise(commandMs), "%.0f") + ", program started directly "
                       + Figures::spread(Figures::summarise(programMs), "%.0f") + "; "
                       + Figures::spread(extra, "%.0f") + " ms more, ratio " + Figures::spread(ratio, "%.2f"),
                   printfString("≤ %.1f × the program, or ≤ %.0f ms more", ratioTarget, extraTargetMs),
                   ratio.median <= ratioTarget || extra.median <= extraTargetMs);
    Figures::print("README command 1: its last step alone, the demo launcher (`umockdev-wrapper krm-demo "
                   "KRMUpdateProgram`) until the window is mapped, ms; what the steps before it take",
                   "launcher " + Figures::spread(Figures::summarise(launcherMs), "%.0f") + "; set-up check, build "
                       + "check and demo files " + Figures::spread(Figures::summarise(differences(commandMs, launcherMs)), "%.0f")
                       + " ms");
    return 0;
}
