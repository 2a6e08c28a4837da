#include "FontFolders.h"

#include <fontconfig/fontconfig.h>

#include <cstdlib>
#include <limits>
#include <memory>

namespace
{
constexpr const char* scanPathVariable = "JUCE_FONT_PATH";
// The framework splits its scan path at either character; a folder named with one cannot be
// given to it.
constexpr const char* scanPathSeparators = ";,";
constexpr const char* scanPathJoint = ";";
constexpr int keepAnExistingValue = 0; // setenv's overwrite flag

struct FontconfigRelease
{
    void operator()(FcConfig* config) const { FcConfigDestroy(config); }
    void operator()(FcPattern* pattern) const { FcPatternDestroy(pattern); }
    void operator()(FcObjectSet* objects) const { FcObjectSetDestroy(objects); }
    void operator()(FcFontSet* fonts) const { FcFontSetDestroy(fonts); }
};
template <typename T>
using Owned = std::unique_ptr<T, FontconfigRelease>;

using CString = std::unique_ptr<char, decltype(&std::free)>;

// A font file's path with links resolved: Debian links its default Japanese font into the broad
// truetype/ folder, whose scan would take nearly as long as the whole one. Null when the file is
// gone (a stale cache lists it; the scan would not find it either).
CString resolved(const FcChar8* file)
{
    return CString(realpath(reinterpret_cast<const char*>(file), nullptr), &std::free);
}

enum class Listed
{
    none,
    some,
    unusable // a file the scan would have to see and cannot be pointed at
};

// Adds the folders of the files of `family` to `folders`.
Listed addFoldersOf(FcConfig* config, const juce::String& family, juce::StringArray& folders)
{
    const Owned<FcPattern> pattern(FcPatternCreate());
    const Owned<FcObjectSet> fileOnly(FcObjectSetBuild(FC_FILE, nullptr));
    if (pattern == nullptr || fileOnly == nullptr
        || !FcPatternAddString(pattern.get(), FC_FAMILY, reinterpret_cast<const FcChar8*>(family.toRawUTF8())))
        return Listed::unusable;
    const Owned<FcFontSet> fonts(FcFontList(config, pattern.get(), fileOnly.get()));
    Listed listed = Listed::none;
    for (int i = 0; fonts != nullptr && i < fonts->nfont; ++i)
    {
        FcChar8* file = nullptr;
        if (FcPatternGetString(fonts->fonts[i], FC_FILE, 0, &file) != FcResultMatch)
            continue;
        const CString path = resolved(file);
        if (path == nullptr)
            continue;
        // A String cannot hold a path that is not valid UTF-8 unchanged.
        if (!juce::CharPointer_UTF8::isValidString(path.get(), std::numeric_limits<int>::max()))
            return Listed::unusable;
        folders.addIfNotAlreadyThere(juce::File(juce::CharPointer_UTF8(path.get())).getParentDirectory().getFullPathName());
        listed = Listed::some;
    }
    return listed;
}
} // namespace

const juce::StringArray FontFolders::frameworkSansSerifChoices { "Verdana", "Bitstream Vera Sans", "Luxi Sans",
                                                                 "Liberation Sans" };

juce::StringArray FontFolders::find(const juce::StringArray& families, const juce::StringArray& optionalFamilies)
{
    // A configuration of our own, read as the system's default one is, and released again:
    // nothing else in the program uses fontconfig.
    const Owned<FcConfig> config(FcInitLoadConfigAndFonts());
    if (config == nullptr)
        return {};
    juce::StringArray folders;
    for (const auto& family : families)
        if (addFoldersOf(config.get(), family, folders) != Listed::some)
            return {};
    for (const auto& family : optionalFamilies)
        if (addFoldersOf(config.get(), family, folders) == Listed::unusable)
            return {};
    return folders;
}

bool FontFolders::narrowScan(const juce::StringArray& families)
{
    if (std::getenv(scanPathVariable) != nullptr)
        return false;
    const juce::StringArray folders = find(families, frameworkSansSerifChoices);
    if (folders.isEmpty())
        return false;
    for (const auto& folder : folders)
        if (folder.containsAnyOf(scanPathSeparators))
            return false;
    return setenv(scanPathVariable, folders.joinIntoString(scanPathJoint).toRawUTF8(), keepAnExistingValue) == 0;
}
