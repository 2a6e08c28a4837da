// updpack: checks a maker's update files with the updater's own validation and lays them out
// to be packaged (the build option KRM_UPDATE_FILES runs it while CMake configures, before
// anything is compiled, so it is built without the framework).
//   updpack SOURCE_FOLDER OUTPUT_FOLDER SUMMARY_FILE
// Every update file in SOURCE_FOLDER must pass the check the updater makes at start, none may
// be a demo file, and all must be for the one model that the updater then serves. On success
// the files are copied to OUTPUT_FOLDER (whose earlier update files are removed) and
// SUMMARY_FILE gets one line: the model's name and the firmware version ("KRM-A5 1.07"). On
// failure nothing is written and the message names the file and the check it fails.
#include "DemoMarker.h"
#include "RegularFileReader.h"
#include "UpdateFileFormat.h"
#include "UpdateFileScan.h"

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace
{
namespace fs = std::filesystem;
using namespace UpdateFiles;

constexpr int failureStatus = 1;
constexpr int usageStatus = 2;

// The model name, as the identification text of its files spells it ("KRM-A5 MAIN ...").
std::string modelName(int model)
{
    const std::string text = identification(model, IMAGE_MAIN);
    return text.substr(0, text.find(' '));
}

std::string versionText(int version)
{
    char text[16];
    std::snprintf(text, sizeof text, "%d.%02d", version / 100, version % 100);
    return text;
}

int fail(const std::string& message)
{
    std::fprintf(stderr, "updpack: %s\n", message.c_str());
    return failureStatus;
}

bool opensWithDemoMarker(const std::vector<unsigned char>& body)
{
    const size_t length = std::strlen(DemoFirmware::marker);
    return body.size() >= length && std::memcmp(body.data(), DemoFirmware::marker, length) == 0;
}

std::string joined(const std::vector<std::string>& names)
{
    std::string text;
    for (const std::string& name : names)
        text += (text.empty() ? "" : ", ") + name;
    return text;
}
} // namespace

int main(int argc, char* argv[])
{
    if (argc != 4)
    {
        std::fprintf(stderr, "usage: updpack SOURCE_FOLDER OUTPUT_FOLDER SUMMARY_FILE\n");
        return usageStatus;
    }
    const fs::path source = fs::absolute(argv[1]);
    const fs::path output = fs::absolute(argv[2]);
    const fs::path summary = fs::absolute(argv[3]);

    ImageFinding findings[modelCount][imageCount];
    std::vector<std::string> names;
    std::vector<std::string> allNames;
    for (int model = 1; model <= modelCount; ++model)
        for (int image = 0; image < imageCount; ++image)
        {
            const std::string name = fileName(model, image);
            allNames.push_back(name);
            const fs::path file = source / name;
            std::error_code error;
            if (!fs::exists(file, error))
                continue;
            Scan scan;
            std::vector<unsigned char> body;
            if (const auto reader = RegularFileReader::open(file.c_str()))
                scan = scanUpdateFile(*reader, identification(model, image), &findings[model - 1][image].version, &body);
            if (scan.verdict != Check::passed)
                return fail(file.string() + " fails the updater's check of update files, "
                            + describeFailure(scan, identification(model, image)));
            if (opensWithDemoMarker(body))
                return fail(file.string() + " is a demo file, not firmware: its body opens with the demo marker \""
                            + DemoFirmware::marker + "\"");
            findings[model - 1][image].records = recordCountFor(static_cast<int>(scan.length));
            names.push_back(name);
        }
    if (names.empty())
        return fail(source.string() + " holds no update file; the updater takes these: " + joined(allNames));

    const ModelChoice choice = chooseModel(findings);
    if (choice.model == 0)
        return fail(source.string() + ": the updater would serve no model with these files "
                                      "(a model needs a version above 0.00)");
    for (const std::string& name : names)
        if (name != fileName(choice.model, IMAGE_MAIN) && name != fileName(choice.model, IMAGE_USB))
            return fail((source / name).string() + " is not for the " + modelName(choice.model)
                        + ", which the updater serves with these files; one package carries one model's files");

    std::error_code error;
    fs::create_directories(output, error);
    if (error)
        return fail("cannot create " + output.string() + ": " + error.message());
    for (const std::string& name : allNames)
        fs::remove(output / name, error);
    for (const std::string& name : names)
        if (!fs::copy_file(source / name, output / name, fs::copy_options::overwrite_existing, error))
            return fail("cannot copy " + name + " to " + output.string() + ": " + error.message());
    const std::string line = modelName(choice.model) + " " + versionText(choice.version);
    std::ofstream written(summary);
    if (!(written << line << "\n").flush())
        return fail("cannot write " + summary.string());
    std::printf("updpack: the %s update files, firmware version %s: %s\n", modelName(choice.model).c_str(),
                versionText(choice.version).c_str(), joined(names).c_str());
    return 0;
}
