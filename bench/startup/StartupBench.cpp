// Start-up: from exec until the window is mapped, and resident memory once it is up, of the
// updater and of a minimal JUCE window built with the same flags, started in turns.
//   bench_startup UPDATER MINIMAL_WINDOW      (on an X display with a window manager)
#include "Figures.h"
#include "LaunchedWindow.h"
#include "PrintfString.h"
#include "Proc.h"

#include <cstdio>

namespace
{
constexpr int runs = 9;
constexpr double kibPerMib = 1024.0;
constexpr double millisecondsPerSecond = 1000.0;
constexpr double startTarget = 1.2;
constexpr double memoryTarget = 1.5;

struct Start
{
    double milliseconds;
    double residentMiB;
};

Start start(const char* program)
{
    // Resident memory is read as soon as the window is up: LaunchedWindow::quietMs after it was mapped.
    const LaunchedWindow launched({ program });
    return { launched.secondsToMap() * millisecondsPerSecond, Proc::statusKiB(launched.pid(), "VmRSS") / kibPerMib };
}

void printComparison(const std::string& figure, const std::vector<double>& updater, const std::vector<double>& minimal,
                     const char* pattern, double target)
{
    std::vector<double> ratios;
    for (size_t i = 0; i < updater.size(); ++i)
        ratios.push_back(updater[i] / minimal[i]);
    const auto ratio = Figures::summarise(ratios);
    Figures::print(figure,
                   "updater " + Figures::spread(Figures::summarise(updater), pattern) + ", minimal window "
                       + Figures::spread(Figures::summarise(minimal), pattern) + printfString("; ratio %.2f (%.2f–%.2f)", ratio.median, ratio.min, ratio.max),
                   printfString("≤ %.1f × the minimal window", target), ratio.median <= target);
}
} // namespace

int main(int argc, char* argv[])
{
    if (argc != 3)
    {
        std::fprintf(stderr, "usage: bench_startup UPDATER MINIMAL_WINDOW\n");
        return 2;
    }
    std::vector<double> updaterMs, minimalMs, updaterMiB, minimalMiB;
    for (int run = 0; run < runs; ++run)
    {
        const Start updater = start(argv[1]);
        const Start minimal = start(argv[2]);
        updaterMs.push_back(updater.milliseconds);
        minimalMs.push_back(minimal.milliseconds);
        updaterMiB.push_back(updater.residentMiB);
        minimalMiB.push_back(minimal.residentMiB);
    }
    printComparison(printfString("Start-up: exec until the window is mapped, ms, median (range) of %d runs", runs),
                    updaterMs, minimalMs, "%.0f", startTarget);
    printComparison(printfString("Resident memory %d ms after the window is mapped, MiB, median (range) of %d runs",
                                    LaunchedWindow::quietMs, runs),
                    updaterMiB, minimalMiB, "%.1f", memoryTarget);
    return 0;
}
