// Validation of the update files as the program does it at start: six files of the largest
// record count the format allows, all checked before a model is chosen. Reports the time, the
// memory it needs at its peak, and how many bytes it reads (each file should be read once).
//   bench_validation FOLDER      (FOLDER holds the six files; bench/run.sh writes them with mkupd)
// The files were just written, so they are in the page cache: the time is the program's own
// work, not the disk's. They are written by another process, whose memory would otherwise stay
// in this one's heap and hide the validation's.
#include "Figures.h"
#include "PrintfString.h"
#include "Proc.h"
#include "UpdateFiles.h"

#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <string>

namespace
{
using Clock = std::chrono::steady_clock;

constexpr int runs = 9;
constexpr double kibPerMib = 1024.0;
constexpr double bytesPerMib = 1024.0 * 1024.0;
constexpr double millisecondsPerSecond = 1000.0;
constexpr const char* resetPeakMemory = "5"; // clear_refs: VmHWM starts again from VmRSS
// What else is read meanwhile: /proc/self/io itself, a few hundred bytes.
constexpr double readTolerance = 1e-4;

[[noreturn]] void fail(const char* what)
{
    std::fprintf(stderr, "bench_validation: %s\n", what);
    std::exit(1);
}

// Bytes this process has read through read() and its kin so far.
long long bytesRead()
{
    std::ifstream io("/proc/self/io");
    std::string key;
    long long value = 0;
    while (io >> key >> value)
        if (key == "rchar:")
            return value;
    fail("cannot read /proc/self/io");
}

// The total size of the six files; exits unless all are there.
long long sizeOfUpdateFiles(const juce::File& folder)
{
    long long total = 0;
    for (int model = 1; model <= UpdateFiles::modelCount; ++model)
        for (int image = 0; image < UpdateFiles::imageCount; ++image)
        {
            const juce::File file = folder.getChildFile(UpdateFiles::fileName(model, image));
            if (UpdateFiles::recordCountFor(static_cast<int>(file.getSize())) != UpdateFiles::maxRecordCount)
                fail("the folder must hold all six update files, of 65535 records each");
            total += file.getSize();
        }
    return total;
}
} // namespace

int main(int argc, char* argv[])
{
    if (argc != 2)
        fail("usage: bench_validation FOLDER");
    const juce::File folder = juce::File::getCurrentWorkingDirectory().getChildFile(argv[1]);
    const long long fileBytes = sizeOfUpdateFiles(folder);

    std::ofstream("/proc/self/clear_refs") << resetPeakMemory;
    const long residentBefore = Proc::statusKiB(getpid(), "VmRSS");

    std::vector<double> milliseconds;
    std::vector<double> readPerRun;
    for (int run = 0; run < runs; ++run)
    {
        const long long readBefore = bytesRead();
        const auto start = Clock::now();
        const UpdateFiles::Selection selection = UpdateFiles::selectModel(folder);
        milliseconds.push_back(std::chrono::duration<double>(Clock::now() - start).count() * millisecondsPerSecond);
        readPerRun.push_back(static_cast<double>(bytesRead() - readBefore));
        if (selection.model != 1 || selection.recordCount[UpdateFiles::IMAGE_MAIN] != UpdateFiles::maxRecordCount
            || selection.recordCount[UpdateFiles::IMAGE_USB] != UpdateFiles::maxRecordCount)
            fail("the files were not found valid");
    }
    const long peak = Proc::statusKiB(getpid(), "VmHWM");

    const auto time = Figures::summarise(milliseconds);
    Figures::print(printfString("Validation of six update files of %d records (%.1f MiB in all), ms, median (range) of %d runs",
                                   UpdateFiles::maxRecordCount, fileBytes / bytesPerMib, runs),
                   printfString("%.1f (%.1f–%.1f)", time.median, time.min, time.max));
    Figures::print("Validation: peak resident memory above the process's before it",
                   printfString("%.2f MiB (peak %.1f MiB, before %.1f MiB)", (peak - residentBefore) / kibPerMib,
                                   peak / kibPerMib, residentBefore / kibPerMib));
    const double readRatio = Figures::summarise(readPerRun).max / static_cast<double>(fileBytes);
    Figures::print("Validation: bytes read per validation / the files' size", printfString("%.3f", readRatio),
                   "1 (each file read once)", std::abs(readRatio - 1.0) < readTolerance);
    return 0;
}
