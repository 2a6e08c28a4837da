#include "UpdateFiles.h"

#include <dlfcn.h>

#include <cstdlib>
#include <cstring>

juce::File getExecutableFile()
{
    // The module that holds this function is the program itself; resolving links finds the
    // folder the executable really lives in.
    Dl_info info {};
    if (dladdr(reinterpret_cast<void*>(&getExecutableFile), &info) != 0 && info.dli_fname != nullptr
        && std::strchr(info.dli_fname, '/') != nullptr)
    {
        if (char* resolved = realpath(info.dli_fname, nullptr))
        {
            // Decoded and encoded again: a folder name in another encoding must not reach a
            // String as malformed UTF-8, on which the framework's conversions overrun the heap.
            juce::File file(juce::String(juce::CharPointer_UTF8(resolved), std::strlen(resolved)));
            free(resolved);
            return file;
        }
    }
    return juce::File::getSpecialLocation(juce::File::currentExecutableFile);
}
