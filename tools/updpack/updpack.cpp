// updpack: checks a maker's update files with the updater's own validation and lays them out
// to be installed beside the program (the build option KRM_UPDATE_FILES runs it).
//   updpack SOURCE_FOLDER OUTPUT_FOLDER SUMMARY_FILE
// Every update file in SOURCE_FOLDER must pass the check the updater makes at start, and all
// must be for the one model that the updater then serves. On success the files are copied to
// OUTPUT_FOLDER (whose earlier update files are removed) and SUMMARY_FILE gets one line naming
// the model and the version. On failure nothing is written and the message names the file.
#include "UpdateFiles.h"

#include <cstdio>

namespace
{
constexpr int failureStatus = 1;
constexpr int usageStatus = 2;

// The model name, as the identification text of its files spells it ("KRM-A5 MAIN ...").
juce::String modelName(int model)
{
    return juce::String(UpdateFiles::identification(model, UpdateFiles::IMAGE_MAIN)).upToFirstOccurrenceOf(" ", false, false);
}

juce::String versionText(int version)
{
    return juce::String(version / 100) + "." + juce::String(version % 100).paddedLeft('0', 2);
}

int fail(const juce::String& message)
{
    std::fprintf(stderr, "updpack: %s\n", message.toRawUTF8());
    return failureStatus;
}
} // namespace

int main(int argc, char* argv[])
{
    if (argc != 4)
    {
        std::fprintf(stderr, "usage: updpack SOURCE_FOLDER OUTPUT_FOLDER SUMMARY_FILE\n");
        return usageStatus;
    }
    const juce::File cwd = juce::File::getCurrentWorkingDirectory();
    const juce::File source = cwd.getChildFile(argv[1]);
    const juce::File output = cwd.getChildFile(argv[2]);
    const juce::File summary = cwd.getChildFile(argv[3]);

    juce::StringArray names;
    juce::StringArray allNames;
    for (int model = 1; model <= UpdateFiles::modelCount; ++model)
        for (int image = 0; image < UpdateFiles::imageCount; ++image)
        {
            const char* name = UpdateFiles::fileName(model, image);
            allNames.add(name);
            if (!source.getChildFile(name).exists())
                continue;
            if (checkUPD(source, name, UpdateFiles::identification(model, image), nullptr) <= 0)
                return fail(source.getChildFile(name).getFullPathName()
                            + " fails the updater's check of update files (its name, identification text, "
                              "length and check value must match, and it must hold at least one record)");
            names.add(name);
        }
    if (names.isEmpty())
        return fail(source.getFullPathName() + " holds no update file; the updater takes these: "
                    + allNames.joinIntoString(", "));

    const UpdateFiles::Selection selection = UpdateFiles::selectModel(source);
    if (selection.model == 0)
        return fail(source.getFullPathName() + ": the updater would serve no model with these files "
                    "(a model needs a version above 0.00)");
    for (const juce::String& name : names)
        if (name != UpdateFiles::fileName(selection.model, UpdateFiles::IMAGE_MAIN)
            && name != UpdateFiles::fileName(selection.model, UpdateFiles::IMAGE_USB))
            return fail(source.getChildFile(name).getFullPathName() + " is not for the " + modelName(selection.model)
                        + ", which the updater serves with these files; one package carries one model's files");

    if (!output.createDirectory())
        return fail("cannot create " + output.getFullPathName());
    for (const juce::String& name : allNames)
        output.getChildFile(name).deleteFile();
    for (const juce::String& name : names)
        if (!source.getChildFile(name).copyFileTo(output.getChildFile(name)))
            return fail("cannot copy " + name + " to " + output.getFullPathName());
    const juce::String line = "the " + modelName(selection.model) + " update files, firmware version "
                              + versionText(selection.updateVersion);
    if (!summary.replaceWithText(line + "\n"))
        return fail("cannot write " + summary.getFullPathName());
    std::printf("updpack: %s: %s\n", line.toRawUTF8(), names.joinIntoString(", ").toRawUTF8());
    return 0;
}
