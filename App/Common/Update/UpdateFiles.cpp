/*
 * Validates the update files of every model, picks one model, and later proves that a file about
 * to be sent is still the one validated. Both passes go through scanFile, so they apply the same
 * checks. The first keeps each valid file's length, check value and body in a Fingerprint;
 * loadImage needs that Fingerprint and compares a fresh read with it.
 */
#include "UpdateFiles.h"

#include "RegularFile.h"
#include "UpdateFileScan.h"

namespace UpdateFiles
{
Selection selectModel(const juce::File& folder)
{
    ImageFinding findings[modelCount][imageCount];
    Fingerprint files[modelCount][imageCount];

    // Every file is validated before anything is decided.
    for (int model = 1; model <= modelCount; ++model)
        for (int image = 0; image < imageCount; ++image)
        {
            ImageFinding& finding = findings[model - 1][image];
            // The version can be set while the record count is 0, when the header matched but a
            // later check failed.
            finding.records = checkUPD(folder, fileName(model, image), identification(model, image), &finding.version,
                                       &files[model - 1][image]);
        }

    Selection selection;
    const ModelChoice choice = chooseModel(findings);
    if (choice.model == 0)
        return selection;
    selection.model = choice.model;
    selection.updateVersion = choice.version;
    for (int image = 0; image < imageCount; ++image)
    {
        // An image whose file failed keeps 0 records and a fingerprint without a body, which
        // loadImage refuses.
        selection.recordCount[image] = findings[choice.model - 1][image].records;
        selection.validated[image] = files[choice.model - 1][image];
    }
    return selection;
}

bool anyFilePresent(const juce::File& folder)
{
    for (int model = 1; model <= modelCount; ++model)
        for (int image = 0; image < imageCount; ++image)
            if (folder.getChildFile(fileName(model, image)).exists())
                return true;
    return false;
}
} // namespace UpdateFiles

namespace
{
// The framework's stream of a regular file, as the check of update files reads it.
class StreamSource : public ByteSource
{
public:
    explicit StreamSource(juce::InputStream& stream) : m_stream(stream) {}
    int64_t totalLength() override { return m_stream.getTotalLength(); }
    int read(unsigned char* buffer, int size) override { return m_stream.read(buffer, size); }

private:
    juce::InputStream& m_stream;
};

UpdateFiles::Scan scanFile(const juce::File& file, const char* identification, int* version,
                           std::vector<unsigned char>* body)
{
    const auto stream = openRegularFile(file);
    // A default Scan carries the verdict openable, so callers see a failed check.
    if (stream == nullptr)
        return {};
    StreamSource source(*stream);
    return UpdateFiles::scanUpdateFile(source, identification, version, body);
}
} // namespace

int checkUPD(const juce::File& folder, const char* fileName, const char* identification,
             int* version, UpdateFiles::Fingerprint* fingerprint)
{
    // Set before the scan, which writes a version only once the identification text matches.
    if (version != nullptr)
        *version = -1;

    // Without a fingerprint, body.get() is null and the scan stores no body bytes.
    auto body = fingerprint != nullptr ? std::make_shared<std::vector<unsigned char>>() : nullptr;
    const UpdateFiles::Scan scan = scanFile(folder.getChildFile(fileName), identification, version, body.get());
    if (scan.verdict != UpdateFiles::Check::passed)
        return 0;
    const int length = static_cast<int>(scan.length);
    if (fingerprint != nullptr)
        *fingerprint = { length, scan.stored, std::move(body) };
    return UpdateFiles::recordCountFor(length);
}

bool UpdateFiles::loadImage(const juce::File& folder, int model, int image, const Fingerprint& validated,
                            std::vector<unsigned char>& records)
{
    // The scan appends to the vector, so old bytes would end up in front of the body.
    records.clear();
    const char* name = fileName(model, image);
    if (name == nullptr)
        return false;
    const Scan scan = scanFile(folder.getChildFile(name), identification(model, image), nullptr, &records);
    // The null test must come before the body is dereferenced. After a mismatch `records` may
    // still hold the bytes read, so only a true result makes them usable.
    if (scan.verdict != Check::passed || scan.length != validated.length || scan.stored != validated.checkValue
        || validated.body == nullptr || records != *validated.body)
        return false;
    // Padding follows the comparison because the validated body is unpadded: a 30-byte body
    // becomes 2 records, 52 bytes, the last 22 of them filler.
    records.resize(static_cast<size_t>(recordCountFor(validated.length)) * recordSize, paddingByte);
    return true;
}
