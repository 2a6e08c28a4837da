// mkupd: writes update files for the updater.
//   mkupd [--demo] FOLDER MODEL VERSION MAIN_RECORDS USB_RECORDS [SEED]
// MODEL is 1 (KRM-A5), 2 (KRM-B5) or 3 (KRM-TIDE); VERSION 0..999 (123 is 1.23); an image
// with 0 records is not written. The bodies are sample data, not real firmware; with --demo
// each body opens with a text that says so.
#include "UpdateFileWriter.h"
#include "UpdateFiles.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

int main(int argc, char* argv[])
{
    const bool demo = argc > 1 && std::strcmp(argv[1], "--demo") == 0;
    if (demo)
    {
        --argc;
        ++argv;
    }
    if (argc < 6 || argc > 7)
    {
        std::fprintf(stderr, "usage: mkupd [--demo] FOLDER MODEL VERSION MAIN_RECORDS USB_RECORDS [SEED]\n");
        return 2;
    }
    const juce::File folder = juce::File::getCurrentWorkingDirectory().getChildFile(argv[1]);
    const int model = std::atoi(argv[2]);
    const int version = std::atoi(argv[3]);
    const int records[UpdateFiles::imageCount] = { std::atoi(argv[4]), std::atoi(argv[5]) };
    const uint32_t seed = argc == 7 ? static_cast<uint32_t>(std::strtoul(argv[6], nullptr, 10)) : 1;

    if (model < 1 || model > UpdateFiles::modelCount || version < 0 || version > 999)
    {
        std::fprintf(stderr, "mkupd: MODEL must be 1..3 and VERSION 0..999\n");
        return 2;
    }
    if (!folder.createDirectory())
    {
        std::fprintf(stderr, "mkupd: cannot create %s\n", folder.getFullPathName().toRawUTF8());
        return 1;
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
            return 1;
        }
    }
    return 0;
}
