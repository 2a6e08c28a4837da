// The framework-free core of the check of update files, which the program and a maker's build
// (tools/updpack) share: the verdict is the first check a file fails, and its words name it.
#include "UpdateFileFormat.h"
#include "UpdateFileScan.h"
#include "UpdateFileWriter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>

using namespace UpdateFiles;

namespace
{
// An update file held in memory, as a stream of bytes; `cutAt` makes reading stop early, as on a
// file that shrinks while it is read.
class MemorySource : public ByteSource
{
public:
    MemorySource(std::vector<uint8_t> bytes, size_t cutAt) : m_bytes(std::move(bytes)), m_cutAt(cutAt) {}
    int64_t totalLength() override { return static_cast<int64_t>(m_bytes.size()); }
    int read(unsigned char* buffer, int size) override
    {
        const size_t count = std::min(static_cast<size_t>(size), m_cutAt - std::min(m_cutAt, m_position));
        std::memcpy(buffer, m_bytes.data() + m_position, count);
        m_position += count;
        return static_cast<int>(count);
    }

private:
    const std::vector<uint8_t> m_bytes;
    const size_t m_cutAt;
    size_t m_position = 0;
};

constexpr int model = 1;
constexpr int version = 107;
} // namespace

TEST(UpdateFileScan, TheVerdictIsTheFirstFailingCheckAndItsWordsNameIt)
{
    const auto valid = UpdateFileWriter::build(model, IMAGE_MAIN, version, UpdateFileWriter::sampleBody(3, 1));
    auto wrongCheckValue = valid;
    wrongCheckValue[headerSize + 5] ^= 0x40;
    const auto truncated = std::vector<uint8_t>(valid.begin(), valid.begin() + headerSize + recordSize);
    const auto otherImage = UpdateFileWriter::build(model, IMAGE_USB, version, UpdateFileWriter::sampleBody(3, 1));
    const auto noRecord = UpdateFileWriter::build(model, IMAGE_MAIN, version, {});
    const auto tooShort = std::vector<uint8_t>(valid.begin(), valid.begin() + minimumFileSize - 1);

    const struct
    {
        const char* what;
        std::vector<uint8_t> bytes;
        size_t cutAt;
        Check verdict;
        const char* words; // how the failure's description opens
        int version;       // what the header gave
    } cases[] = {
        { "valid", valid, valid.size(), Check::passed, "", version },
        { "a changed byte", wrongCheckValue, valid.size(), Check::checkValue, "check value: ", version },
        { "cut after one record", truncated, truncated.size(), Check::checkValue, "check value: ", version },
        { "the other image's text", otherImage, otherImage.size(), Check::identification, "identification: ", -1 },
        { "header and trailer only", noRecord, noRecord.size(), Check::recordCount, "record count: ", version },
        { "shorter than a header", tooShort, tooShort.size(), Check::length, "length: 22 bytes", -1 },
        { "shorter than it said", valid, headerSize, Check::readable, "readable: ", -1 },
    };
    for (const auto& c : cases)
    {
        MemorySource source(c.bytes, c.cutAt);
        int header = -1;
        std::vector<unsigned char> body;
        const Scan scan = scanUpdateFile(source, identification(model, IMAGE_MAIN), &header, &body);
        EXPECT_EQ(scan.verdict, c.verdict) << c.what;
        const std::string words = describeFailure(scan, identification(model, IMAGE_MAIN));
        EXPECT_EQ(words.rfind(c.words, 0), 0u) << c.what << ": " << words;
        EXPECT_EQ(header, c.version) << c.what;
    }
}

TEST(UpdateFileScan, AValidFilesBodyIsWhatLiesBetweenHeaderAndTrailer)
{
    const auto body = UpdateFileWriter::sampleBody(700, 3); // longer than one read of the scan
    const auto file = UpdateFileWriter::build(model, IMAGE_MAIN, version, body);
    MemorySource source(file, file.size());
    std::vector<unsigned char> read;
    const Scan scan = scanUpdateFile(source, identification(model, IMAGE_MAIN), nullptr, &read);
    ASSERT_EQ(scan.verdict, Check::passed);
    EXPECT_EQ(read, std::vector<unsigned char>(body.begin(), body.end()));
    EXPECT_EQ(scan.length, static_cast<int64_t>(file.size()));
}
