// Update files come from wherever the user got them, so any bytes may lie beside the program
// under one of the six names. Input: one byte that picks the name, then the file's bytes.
#include "CheckValue.h"
#include "FuzzSupport.h"
#include "Report.h"
#include "UpdateFiles.h"

#include <cstring>
#include <limits>

using namespace UpdateFiles;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0 || size - 1 > static_cast<size_t>(std::numeric_limits<int>::max()))
        return 0;
    const int slot = data[0] % (modelCount * imageCount);
    const int model = slot / imageCount + 1;
    const int image = slot % imageCount;
    const uint8_t* bytes = data + 1;
    const int length = static_cast<int>(size - 1);

    const juce::File& folder = scratchFolder();
    const juce::File file = folder.getChildFile(fileName(model, image));
    require(file.replaceWithData(bytes, static_cast<size_t>(length)), "the scratch file is written");

    int version = 0;
    const int records = checkUPD(folder, fileName(model, image), identification(model, image), &version);

    const bool identified = length >= minimumFileSize
                            && std::memcmp(bytes, identification(model, image), identificationSize) == 0;
    require(version == (identified ? versionFromHeader(bytes) : -1),
            "the version is read from an identified header only");
    if (records != 0)
    {
        require(identified, "only an identified file has records");
        require(records > 0 && records <= maxRecordCount, "the record count fits CMD_BEGIN");
        require(records == recordCountFor(length), "the record count follows from the length");
        require(calcCRC(bytes, length - trailerSize) == Report::getLittleEndian16(bytes + length - trailerSize),
                "only a file with a correct check value has records");
    }

    // The only file in the folder: its model is chosen exactly when it has a version and records.
    const Selection selection = selectModel(folder);
    const bool chosen = version > 0 && records > 0;
    require(selection.model == (chosen ? model : 0), "the model follows from its one file");
    require(selection.updateVersion == (chosen ? version : -1), "the version of the chosen model");
    require(selection.recordCount[image] == (chosen ? records : 0)
                && selection.recordCount[1 - image] == 0,
            "the record counts of the chosen model");

    file.deleteFile();
    return 0;
}
