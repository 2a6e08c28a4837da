#include "FontFolders.h"

#include <cstdlib>

namespace
{
constexpr const char* scanPathVariable = "JUCE_FONT_PATH";
// The framework splits its scan path at either character; a folder named with one cannot be
// given to it.
constexpr const char* scanPathSeparators = ";,";
// The files the framework's scan takes as fonts; it passes over .ttc collections.
constexpr const char* scannedFontFiles = "*.ttf;*.otf";
constexpr int keepAnExistingValue = 0; // setenv's overwrite flag
} // namespace

bool FontFolders::narrowScan(const juce::File& folder)
{
    if (std::getenv(scanPathVariable) != nullptr)
        return false;
    const juce::String path = folder.getFullPathName();
    if (path.containsAnyOf(scanPathSeparators)
        || folder.getNumberOfChildFiles(juce::File::findFiles, scannedFontFiles) == 0)
        return false;
    return setenv(scanPathVariable, path.toRawUTF8(), keepAnExistingValue) == 0;
}
