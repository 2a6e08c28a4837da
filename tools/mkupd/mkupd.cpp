// mkupd: writes update files for the updater.
//   mkupd [--demo] [--replace] FOLDER MODEL VERSION MAIN_RECORDS USB_RECORDS [SEED]
// MODEL is 1 (KRM-A5), 2 (KRM-B5) or 3 (KRM-TIDE); VERSION 0..999 (123 is 1.23); an image
// with 0 records is not written. The bodies are sample data, not real firmware; with --demo
// each body opens with a text that says so. A file of the same name in FOLDER may be a real
// controller's firmware: mkupd writes nothing while one is there, unless --replace is given.
#include "UpdateFileWriter.h"
#include "UpdateFiles.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace
{
constexpr int usageStatus = 2;
constexpr int failureStatus = 1;
} // namespace

int main(int argc, char* argv[])
{
    bool demo = false;
    bool replace = false;
    for (; argc > 1 && std::strncmp(argv[1], "--", 2) == 0; --argc, ++argv)
    {
        if (std::strcmp(argv[1], "--demo") == 0)
            demo = true;
        else if (std::strcmp(argv[1], "--replace") == 0)
            replace = true;
        else
            argc = 0; // an option mkupd does not know: the usage below
    }
    if (argc < 6 || argc > 7)
    {
        std::fprintf(stderr, "usage: mkupd [--demo] [--replace] FOLDER MODEL VERSION MAIN_RECORDS USB_RECORDS [SEED]\n");
        return usageStatus;
    }
    const juce::File folder = juce::File::getCurrentWorkingDirectory().getChildFile(argv[1]);
    const int model = std::atoi(argv[2]);
    const int version = std::atoi(argv[3]);
    const int records[UpdateFiles::imageCount] = { std::atoi(argv[4]), std::atoi(argv[5]) };
    const uint32_t seed = argc == 7 ? static_cast<uint32_t>(std::strtoul(argv[6], nullptr, 10)) : 1;

    if (model < 1 || model > UpdateFiles::modelCount || version < 0 || version > 999)
    {
        std::fprintf(stderr, "mkupd: MODEL must be 1..3 and VERSION 0..999\n");
        return usageStatus;
    }
    if (!folder.createDirectory())
    {
        std::fprintf(stderr, "mkupd: cannot create %s\n", folder.getFullPathName().toRawUTF8());
        return failureStatus;
    }
    for (int image = 0; image < UpdateFiles::imageCount && !replace; ++image)
    {
        const juce::File file = folder.getChildFile(UpdateFiles::fileName(model, image));
        if (records[image] > 0 && (file.exists() || file.isSymbolicLink()))
        {
            std::fprintf(stderr, "mkupd: %s is there already and may be a controller's firmware; nothing written "
                                 "(--replace writes over it)\n", file.getFullPathName().toRawUTF8());
            return failureStatus;
        }
    }
    for (int image = 0; image < UpdateFiles::imageCount; ++image)
    {
        if (records[image] <= 0)
            continue;
        const uint32_t imageSeed = seed + static_cast<uint32_t>(image);
        const auto body = demo ? UpdateFileWriter::demoBody(records[image], imageSeed)
                               : UpdateFileWriter::sampleBody(records[image], imageSeed);
        if (!UpdateFileWriter::write(folder, model, image, version, body))
        {
            std::fprintf(stderr, "mkupd: cannot write %s\n", UpdateFiles::fileName(model, image));
            return failureStatus;
        }
    }
    return 0;
}
