/*
 * Writes update files into a temporary folder and checks what checkUPD, selectModel and loadImage
 * make of them. checkUPD turns one file into a record count and a version, selectModel picks a
 * model from the files in the folder, and loadImage reads a file again only if it matches the
 * fingerprint taken when it was validated. The tests build valid files with UpdateFileWriter, then
 * damage, shorten or replace them.
 */
#include "CheckValue.h"
#include "Report.h"
#include "ResizeFile.h"
#include "ScopedPermissionChecks.h"
#include "UpdateFileWriter.h"
#include "UpdateFiles.h"

#include <gtest/gtest.h>

#if !JUCE_WINDOWS
#include <sys/stat.h>
#include <unistd.h>
#endif

#include <functional>
#include <limits>
#include <string>

using namespace UpdateFiles;

namespace
{
// Gives each test an empty folder of its own, so a file exists only if the test put it there.
class UpdateFolder : public testing::Test
{
protected:
    // Must stay declared before folder, whose initialiser takes its path from here.
    juce::TemporaryFile temp;
    juce::File folder = temp.getFile();

    // A fatal failure here makes GoogleTest skip the test body, so no test runs without its
    // folder.
    void SetUp() override { ASSERT_TRUE(folder.createDirectory()); }
    void TearDown() override { folder.deleteRecursively(); }

    void put(int model, int image, const std::vector<uint8_t>& bytes)
    {
        // replaceWithData overwrites an earlier file of that name. Given no bytes it deletes the
        // file, so an empty vector leaves the name absent.
        ASSERT_TRUE(folder.getChildFile(fileName(model, image)).replaceWithData(bytes.data(), bytes.size()));
    }
    // A valid file whose whole length is `length` bytes.
    void putValid(int model, int image, int version, int length)
    {
        // length must be at least headerSize + trailerSize, or the cast wraps a negative number to
        // a huge size. A length of 61 leaves a body of 27 bytes.
        put(model, image, UpdateFileWriter::build(model, image, version,
                                                  std::vector<uint8_t>(static_cast<size_t>(length - headerSize - trailerSize), 0x5A)));
    }
    // Returns the record count, 0 for a file that is refused. version may be null when the caller
    // doesn't need it.
    int check(int model, int image, int* version)
    {
        return checkUPD(folder, fileName(model, image), identification(model, image), version);
    }
};
} // namespace

TEST_F(UpdateFolder, RecordCountFollowsTheFileLength)
{
    // Header and trailer take 34 bytes, and a partly filled last record counts as a whole one: 35
    // leaves 1 byte, so 1 record, while 61 leaves 27 bytes, so 2.
    const struct
    {
        int length;
        int records;
    } cases[] = { { 34, 0 }, { 35, 1 }, { 60, 1 }, { 61, 2 }, { 34 + 26 * 300, 300 } };
    for (const auto& c : cases)
    {
        putValid(1, IMAGE_MAIN, 123, c.length);
        int version = 0;
        EXPECT_EQ(check(1, IMAGE_MAIN, &version), c.records) << "length " << c.length;
        EXPECT_EQ(version, 123);
    }
}

TEST_F(UpdateFolder, VersionDigitsAreReadFromBytes19_21_22)
{
    // Built with version 0, so the 407 expected below can only come from the digits patched in: 4
    // * 100 + 0 * 10 + 7.
    auto file = UpdateFileWriter::build(2, IMAGE_USB, 0, std::vector<uint8_t>(26, 1));
    file[19] = '4';
    file[20] = 'x'; // not interpreted
    file[21] = '0';
    file[22] = '7';
    uint8_t* trailer = file.data() + file.size() - trailerSize;
    // The check value covers the header too, so it has to be calculated again after the digits
    // change, or the file would give 0 records.
    Report::putLittleEndian16(trailer, calcCRC(file.data(), static_cast<int>(file.size()) - trailerSize));
    put(2, IMAGE_USB, file);
    int version = 0;
    EXPECT_EQ(check(2, IMAGE_USB, &version), 1);
    EXPECT_EQ(version, 407);
}

TEST_F(UpdateFolder, InvalidFilesGiveNoRecords)
{
    // A body of 52 bytes would be 2 records, so a result of 0 shows that the file was refused.
    auto wrongCrc = UpdateFileWriter::build(1, IMAGE_MAIN, 150, std::vector<uint8_t>(52, 7));
    wrongCrc.back() ^= 0x01;
    auto wrongPadding = UpdateFileWriter::build(1, IMAGE_MAIN, 150, std::vector<uint8_t>(52, 7));
    // "KRM-A5 MAIN    Ver" with four spaces instead of five shifts "Ver" by one byte
    const std::string fourSpaces = "KRM-A5 MAIN    Ver1";
    // Overwrites bytes 0 to 18 only. "Ver" now starts at byte 15 instead of 16, and the
    // identification no longer matches.
    std::copy(fourSpaces.begin(), fourSpaces.end(), wrongPadding.begin());
    const auto otherModel = UpdateFileWriter::build(2, IMAGE_MAIN, 150, std::vector<uint8_t>(52, 7));
    // Only cut pieces of this are used. The first 22 bytes end at byte 21, one short of the last
    // version digit at byte 22.
    const auto header = UpdateFileWriter::build(1, IMAGE_MAIN, 150, {});

    const struct
    {
        const char* what;
        std::vector<uint8_t> bytes;
        // The version survives when only the check value is wrong, because the header was already
        // accepted. It is -1 when no header could be.
        int expectedVersion;
    } cases[] = {
        { "wrong check value keeps the version", wrongCrc, 150 },
        { "wrong padding", wrongPadding, -1 },
        { "another model's text", otherModel, -1 },
        { "22 bytes: too short for the version digits", std::vector<uint8_t>(header.begin(), header.begin() + 22), -1 },
        { "19 bytes of identification only", std::vector<uint8_t>(header.begin(), header.begin() + 19), -1 },
        { "empty", {}, -1 },
    };
    for (const auto& c : cases)
    {
        put(1, IMAGE_MAIN, c.bytes);
        // Starting at 0 tells a -1 written by the call from a variable left untouched.
        int version = 0;
        EXPECT_EQ(check(1, IMAGE_MAIN, &version), 0) << c.what;
        EXPECT_EQ(version, c.expectedVersion) << c.what;
    }
}

TEST_F(UpdateFolder, MissingFileGivesNoRecordsAndNoVersion)
{
    // A missing file is reported like a refused one, with -1 stored over this 0.
    int version = 0;
    EXPECT_EQ(check(3, IMAGE_USB, &version), 0);
    EXPECT_EQ(version, -1);
}

TEST_F(UpdateFolder, MoreRecordsThanCmdBeginCanAnnounceIsInvalid)
{
    // The largest accepted body. One more byte, as below, begins another record and takes the
    // count past maxRecordCount.
    putValid(1, IMAGE_MAIN, 100, headerSize + trailerSize + recordSize * maxRecordCount);
    EXPECT_EQ(check(1, IMAGE_MAIN, nullptr), maxRecordCount);
    // Ruled out by its length before anything is read, so not even its version counts.
    putValid(1, IMAGE_MAIN, 100, headerSize + trailerSize + recordSize * maxRecordCount + 1);
    int version = 0;
    EXPECT_EQ(check(1, IMAGE_MAIN, &version), 0);
    EXPECT_EQ(version, -1);
}

TEST_F(UpdateFolder, OnlyRegularFilesAreRead)
{
    const juce::File file = folder.getChildFile(fileName(1, IMAGE_MAIN));
    const auto valid = UpdateFileWriter::build(1, IMAGE_MAIN, 123, std::vector<uint8_t>(52, 7));
    // A huge file that holds nothing but a valid header: if its header were read, its version
    // would show.
    const auto sparse = [&](juce::int64 length) {
        // length is copied because the outer call has returned by the time make() runs. file and
        // valid can be captured by reference, since they live as long as the test.
        return [&, length] {
            return file.replaceWithData(valid.data(), headerSize) && resizeFile(file, length);
        };
    };
    const struct
    {
        const char* what;
        // Runs inside the loop, not when the table is built, because all the cases use the same
        // path and can't exist together.
        std::function<bool()> make;
    } cases[] = {
        { "a folder", [&] { return file.createDirectory().wasOk(); } },
        { "2 GiB less a byte", sparse(std::numeric_limits<int>::max()) },
        { "5 GiB", sparse(juce::int64 { 5 } << 30) },
#if !JUCE_WINDOWS
        // Opening a FIFO to read would wait for a writer that never comes.
        { "a FIFO", [&] { return mkfifo(file.getFullPathName().toRawUTF8(), 0600) == 0; } },
        { "a device", [&] { return symlink("/dev/zero", file.getFullPathName().toRawUTF8()) == 0; } },
        { "unreadable", [&] { return file.replaceWithData(valid.data(), valid.size())
                                     && chmod(file.getFullPathName().toRawUTF8(), 0) == 0; } },
#endif
    };
    for (const auto& c : cases)
    {
        ASSERT_TRUE(c.make()) << c.what;
        // Root can read a file whatever its mode bits, so the unreadable case depends on those
        // bits being enforced. The object lasts to the end of the pass, after make() has prepared
        // the file.
        const ScopedPermissionChecks asUser;
        int version = 0;
        EXPECT_EQ(check(1, IMAGE_MAIN, &version), 0) << c.what;
        EXPECT_EQ(version, -1) << c.what;
        // The path must be free again for the next case: mkfifo and symlink fail if the name
        // exists.
        EXPECT_TRUE(file.deleteRecursively()) << c.what;
    }
#if !JUCE_WINDOWS
    // A link to a valid file is that file.
    const juce::File target = folder.getChildFile("elsewhere");
    ASSERT_TRUE(target.replaceWithData(valid.data(), valid.size()));
    ASSERT_EQ(symlink(target.getFullPathName().toRawUTF8(), file.getFullPathName().toRawUTF8()), 0);
    // The 52-byte body behind the link gives 2 records, so a link is judged by its target. The
    // link to a device above is refused.
    EXPECT_EQ(check(1, IMAGE_MAIN, nullptr), 2);
#endif
}

TEST_F(UpdateFolder, ModelSelection)
{
    struct File
    {
        int model, image, version, length;
    };
    // With nothing to select, the result is model 0, version -1 and no records.
    struct Expected
    {
        int model, updateVersion;
        // Indexed by image, MAIN first: the "both images" case has 10 MAIN records and 4 USB
        // records.
        int recordCount[imageCount];
    };
    // A model needs at least one record and a version above 0. Versions are not compared between
    // models: model 2 with version 200 is chosen over model 3 with version 300.
    const struct
    {
        const char* what;
        std::vector<File> files;
        Expected expected;
    } cases[] = {
        { "no files", {}, { 0, -1, { 0, 0 } } },
        { "both images", { { 2, IMAGE_MAIN, 105, 34 + 26 * 10 }, { 2, IMAGE_USB, 105, 34 + 26 * 4 } }, { 2, 105, { 10, 4 } } },
        { "MAIN only", { { 3, IMAGE_MAIN, 201, 61 } }, { 3, 201, { 2, 0 } } },
        { "USB only: the version comes from the USB header", { { 1, IMAGE_USB, 9, 60 } }, { 1, 9, { 0, 1 } } },
        { "lowest model wins", { { 3, IMAGE_MAIN, 300, 60 }, { 2, IMAGE_USB, 200, 60 } }, { 2, 200, { 0, 1 } } },
        { "version 0 is not chosen", { { 1, IMAGE_MAIN, 0, 60 }, { 1, IMAGE_USB, 0, 60 } }, { 0, -1, { 0, 0 } } },
        { "34-byte files have no records", { { 1, IMAGE_MAIN, 100, 34 }, { 1, IMAGE_USB, 100, 34 } }, { 0, -1, { 0, 0 } } },
        { "MAIN version wins over USB version", { { 1, IMAGE_MAIN, 111, 60 }, { 1, IMAGE_USB, 222, 60 } }, { 1, 111, { 1, 1 } } },
    };
    for (const auto& c : cases)
    {
        // Files left from the previous case could otherwise be selected in this one.
        folder.deleteRecursively();
        ASSERT_TRUE(folder.createDirectory());
        for (const auto& f : c.files)
            putValid(f.model, f.image, f.version, f.length);
        const Selection s = selectModel(folder);
        EXPECT_EQ(s.model, c.expected.model) << c.what;
        EXPECT_EQ(s.updateVersion, c.expected.updateVersion) << c.what;
        EXPECT_EQ(s.recordCount[0], c.expected.recordCount[0]) << c.what;
        EXPECT_EQ(s.recordCount[1], c.expected.recordCount[1]) << c.what;
    }
}

TEST_F(UpdateFolder, BrokenMainFileStillGivesTheVersionAndOnlyUsbIsSent)
{
    auto main = UpdateFileWriter::build(1, IMAGE_MAIN, 130, std::vector<uint8_t>(26, 3));
    // Spoils the trailer only, so the header still gives version 130 although the file has no
    // usable records.
    main.back() ^= 0xFF;
    put(1, IMAGE_MAIN, main);
    putValid(1, IMAGE_USB, 999, 34 + 26 * 3); // its version is not read
    const Selection s = selectModel(folder);
    // The 3 USB records are enough to select the model, even with MAIN refused.
    EXPECT_EQ(s.model, 1);
    EXPECT_EQ(s.updateVersion, 130);
    EXPECT_EQ(s.recordCount[0], 0);
    EXPECT_EQ(s.recordCount[1], 3);
}

TEST_F(UpdateFolder, AValidatedFileIsKnownAgainByItsLengthAndCheckValue)
{
    // Three full records are 78 bytes. Cutting 21 leaves 57, which still count as 3 records.
    const std::vector<uint8_t> body = UpdateFileWriter::sampleBody(3, 5);
    const std::vector<uint8_t> shortBody(body.begin(), body.end() - 21); // the last record holds 5 bytes
    const auto file = UpdateFileWriter::build(1, IMAGE_MAIN, 123, shortBody);
    put(1, IMAGE_MAIN, file);

    Fingerprint validated;
    EXPECT_EQ(checkUPD(folder, fileName(1, IMAGE_MAIN), identification(1, IMAGE_MAIN), nullptr, &validated), 3);
    EXPECT_EQ(validated.length, static_cast<int>(file.size()));
    // The fingerprint holds the check value stored in the file's own trailer, low byte first.
    EXPECT_EQ(validated.checkValue, Report::getLittleEndian16(file.data() + file.size() - trailerSize));
    const Selection selection = selectModel(folder);
    // selectModel hands on the same fingerprint per image, so a later loadImage can tell whether
    // the file is still the one selected.
    EXPECT_EQ(selection.validated[IMAGE_MAIN].length, validated.length);
    EXPECT_EQ(selection.validated[IMAGE_MAIN].checkValue, validated.checkValue);

    std::vector<unsigned char> records;
    ASSERT_TRUE(loadImage(folder, 1, IMAGE_MAIN, validated, records));
    std::vector<uint8_t> padded(shortBody);
    // loadImage delivers whole records: the 57 bytes of the body are followed by 21 padding bytes,
    // 78 in all.
    padded.resize(3 * recordSize, paddingByte);
    EXPECT_EQ(std::vector<uint8_t>(records.begin(), records.end()), padded);

    // Each case departs from the successful call above in one argument. The folder holds no file
    // for model 2, and model 0 is what selectModel gives when it finds nothing.
    const struct
    {
        const char* what;
        int model;
        Fingerprint fingerprint;
    } others[] = {
        { "another length", 1, { validated.length + 1, validated.checkValue } },
        { "another check value", 1, { validated.length, static_cast<uint16_t>(validated.checkValue ^ 1) } },
        { "another model's file", 2, validated },
        { "no model", 0, validated },
    };
    for (const auto& other : others)
        EXPECT_FALSE(loadImage(folder, other.model, IMAGE_MAIN, other.fingerprint, records)) << other.what;
}
