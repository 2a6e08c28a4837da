/*
 * Registers the folder's font files with Windows one by one, stopping at the first that fails;
 * those added before it stay registered.
 */
#include "PrivateFonts.h"

#include <windows.h>

namespace
{
constexpr const char* fontFiles = "*.ttf;*.otf";
}

bool PrivateFonts::addPrivately(const juce::File& folder)
{
    const auto files = folder.findChildFiles(juce::File::findFiles, false, fontFiles);
    if (files.isEmpty())
        return false;
    for (const auto& file : files)
        if (AddFontResourceExW(file.getFullPathName().toWideCharPointer(), FR_PRIVATE, nullptr) == 0)
            return false;
    return true;
}
