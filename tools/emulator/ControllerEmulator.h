#pragma once

#include "UpdateFiles.h"

#include <juce_core/juce_core.h>

#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

// The controller's side of the firmware transfer. It takes one output report at a time and
// answers as the controller would, or misbehaves as its fault plan says. It has no threads of
// its own: the in-process backend or a umockdev responder hands it each report and carries the
// answer back. Every member may be called from any thread.
class ControllerEmulator
{
public:
    static constexpr int defaultBlockSize = 64;
    // A full-speed interrupt packet; replies are this long unless a fault says otherwise.
    static constexpr int maxReplySize = 64;
    static constexpr uint8_t fillByte = 0xFF; // what the host puts after a short last record

    // Wildcards and special keys of a fault.
    static constexpr int any = -1;
    static constexpr int begin = -2;  // the record key of an image's CMD_BEGIN
    static constexpr int always = -1; // times: every matching report

    // One entry of the fault plan. A report matches when its image, its record and its number
    // agree with the fault's (any matches everything); the fault then acts on the first
    // `times` matching reports.
    struct Fault
    {
        enum Kind
        {
            NO_REPLY,       // the report is lost: not taken, not answered
            LATE_REPLY,     // the answer leaves `value` ms later than usual
            WRONG_CODE,     // the answer carries code `value`
            WRONG_POSITION, // CMD_RECORD only: the record is refused, the answer names the last position taken
            REPLY_LENGTH,   // the answer is `value` bytes long (0 .. maxReplySize)
            BLOCK_SIZE,     // CMD_BEGIN only: `value` records per block instead of the default
            UNPLUG,         // the controller vanishes on receiving the report, before it answers
            REPLUG,         // as UNPLUG, and it comes straight back, with the transfer forgotten
            SEND_FAILS      // the host's send of the report fails: not taken, not answered, and
                            // the controller stays on the bus
        };
        Kind kind;
        int image = any;  // 0 MAIN, 1 USB
        int record = any; // index within the image of the record the controller expects, or begin
        int times = 1;
        int value = 0;
        int report = any; // number of the report since the emulator was made, from 0
    };

    enum class Action
    {
        NONE,
        UNPLUG,
        REPLUG
    };

    // What the controller does with one report: whether it answers and with what (an answer
    // may be empty), how much later than usual it leaves, and whether the controller leaves the
    // bus instead, or the report never reached it because the host's send failed.
    struct Response
    {
        bool sendFails = false;
        bool answers = false;
        std::vector<uint8_t> reply;
        int delayMs = 0;
        Action action = Action::NONE;
    };

    struct Error
    {
        enum Kind
        {
            CRC,       // a record whose check value does not match its bytes
            POSITION,  // a record at another block position than the next one, or beyond the count
            UNEXPECTED // not a report of the protocol, or a record of an image that was not announced
        };
        Kind kind;
        int report;
        bool operator==(const Error& other) const { return kind == other.kind && report == other.report; }
    };

    // What the controller holds of one image.
    struct Image
    {
        int announced = 0; // record count of the last CMD_BEGIN
        int blockSize = 0; // as answered to it
        int accepted = 0;  // records taken, in order
        std::vector<uint8_t> bytes; // the records taken, reassembled
    };

    explicit ControllerEmulator(int blockSize = defaultBlockSize, std::vector<Fault> faults = {});

    Response receive(const uint8_t* report, int size);
    // The controller lost power: the transfer in progress is forgotten; what was received stays.
    void restart();

    std::vector<std::vector<uint8_t>> reports() const;
    Image image(int index) const;
    std::vector<Error> errors() const;
    // The errors with the reports around each, and the last report received, in hex: what a
    // failed expectation on errors() prints.
    std::string describeErrors() const;
    // True when every announced record of the image was taken and together they equal `body`
    // filled up to whole records with fillByte.
    bool matchesBody(int index, const std::vector<uint8_t>& body) const;
    // The same against the body of an update file on disk.
    bool matchesFile(int index, const juce::File& updateFile) const;

private:
    static constexpr int unknown = -3; // the image and record of a report that is not the protocol's

    struct Key
    {
        int image;
        int record;
    };
    struct PlannedFault
    {
        Fault fault;
        int remaining;
    };
    // The faults that act on one report, gathered.
    struct Effects
    {
        bool lost = false;
        bool sendFails = false;
        bool refuse = false;
        int delayMs = 0;
        std::optional<uint8_t> code;
        int length = maxReplySize;
        int blockSize = defaultBlockSize;
        Action action = Action::NONE;
    };

    Key keyOf(const uint8_t* report, int size) const;
    Effects takeFaults(int number, const Key& key);
    std::optional<std::vector<uint8_t>> answer(const uint8_t* report, int number, const Key& key,
                                               const Effects& effects);
    std::vector<uint8_t> takeRecord(const uint8_t* report, int number, int index, bool refuse);
    void logError(Error::Kind kind, int number);

    mutable std::mutex m_mutex;
    const int m_blockSize;
    std::vector<PlannedFault> m_faults;
    std::vector<std::vector<uint8_t>> m_reports;
    std::vector<Error> m_errors;
    Image m_images[UpdateFiles::imageCount];
    int m_current = unknown; // the image announced last, until the controller restarts
};
