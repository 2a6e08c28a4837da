/*
 * Holds the table of update file names and identification texts, and the stateless arithmetic that
 * turns a file's length, header and findings into a record count, a version and a model.
 */
#include "UpdateFileFormat.h"

namespace UpdateFiles
{
namespace
{
struct FileEntry
{
    const char* name;
    const char* identification;
};

// By model (1..3) and image (MAIN, USB).
constexpr FileEntry files[modelCount][imageCount] = {
    { { "KMA5MAIN.UPD", "KRM-A5 MAIN     Ver" }, { "KMA5USB.UPD", "KRM-A5 USB      Ver" } },
    { { "KMB5MAIN.UPD", "KRM-B5 MAIN     Ver" }, { "KMB5USB.UPD", "KRM-B5 USB      Ver" } },
    { { "KRM-TIDE_MAIN.UPD", "KRM-TIDE MAIN   Ver" }, { "KRM-TIDE_USB.UPD", "KRM-TIDE USB    Ver" } },
};

const FileEntry* entry(int model, int image)
{
    if (model < 1 || model > modelCount || image < 0 || image >= imageCount)
        return nullptr;
    return &files[model - 1][image];
}
} // namespace

const char* fileName(int model, int image)
{
    const FileEntry* e = entry(model, image);
    return e != nullptr ? e->name : nullptr;
}

const char* identification(int model, int image)
{
    const FileEntry* e = entry(model, image);
    return e != nullptr ? e->identification : nullptr;
}

int recordCountFor(int fileLength)
{
    // Adding recordSize - 1 rounds up: 60 bytes give 51 / 26 = 1 record, 61 give 52 / 26 = 2, and
    // 34, an empty body, give 0.
    return (fileLength - headerSize - trailerSize + recordSize - 1) / recordSize;
}

int versionFromHeader(const unsigned char* header)
{
    return 100 * (header[versionHundredsOffset] - '0') + 10 * (header[versionTensOffset] - '0')
           + (header[versionUnitsOffset] - '0');
}

ModelChoice chooseModel(const ImageFinding (&findings)[modelCount][imageCount])
{
    for (int model = 1; model <= modelCount; ++model)
    {
        const ImageFinding& main = findings[model - 1][IMAGE_MAIN];
        const ImageFinding& usb = findings[model - 1][IMAGE_USB];
        // A MAIN header that matched decides the version even if its file failed a later check, so
        // a 0 there passes the model over whatever USB holds. Records of either image are enough.
        const int version = main.version >= 0 ? main.version : usb.version;
        if (version > 0 && main.records + usb.records > 0)
            return { model, version };
    }
    return {};
}
} // namespace UpdateFiles
