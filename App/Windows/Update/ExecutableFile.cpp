#include "ExecutableFile.h"

#include <windows.h>

#include <vector>

namespace
{
constexpr DWORD initialPathLength = MAX_PATH;
// Long paths reach 32767 characters; the buffer doubles until the path fits.
constexpr DWORD longestPathLength = 32768;
}

juce::File getExecutableFile()
{
    // The path the system loaded the program from, in UTF-16, so that a folder name in any
    // script survives.
    for (DWORD capacity = initialPathLength; capacity <= longestPathLength; capacity *= 2)
    {
        std::vector<wchar_t> path(capacity);
        const DWORD length = GetModuleFileNameW(nullptr, path.data(), capacity);
        if (length == 0)
            break;
        if (length < capacity)
            return juce::File(juce::String(path.data(), static_cast<size_t>(length)));
    }
    return {};
}
