#include "ExecutableFile.h"

#include <unistd.h>

#include <cstring>
#include <vector>

namespace
{
// The kernel's link to the file the process runs. argv[0], which the dynamic linker reports,
// is only the name the program was started by: a bare name when PATH found it.
constexpr const char* runningProgram = "/proc/self/exe";
constexpr size_t firstPathSize = 256;
} // namespace

juce::File getExecutableFile()
{
    std::vector<char> path(firstPathSize);
    for (;;)
    {
        const ssize_t length = readlink(runningProgram, path.data(), path.size());
        if (length < 0)
            return {};
        if (static_cast<size_t>(length) < path.size())
        {
            path[static_cast<size_t>(length)] = '\0';
            // Decoded and encoded again: a folder name in another encoding must not reach a
            // String as malformed UTF-8, on which the framework's conversions overrun the heap.
            return juce::File(juce::String(juce::CharPointer_UTF8(path.data()), std::strlen(path.data())));
        }
        path.resize(path.size() * 2); // cut short: a longer path than the buffer holds
    }
}
