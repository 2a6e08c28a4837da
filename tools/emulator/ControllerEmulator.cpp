/*
 * Plays the receiving end of a firmware transfer, one report per call. Each report is stored,
 * given a key (its image and the record expected next) and matched against the fault plan; unless
 * a fault intervenes, it then starts an image, extends the current one or is logged as an error.
 * The public methods that touch this state take the mutex themselves, while the private helpers
 * rely on the caller holding it and must not lock again, since the mutex is not recursive.
 */
#include "ControllerEmulator.h"

#include "CheckValue.h"
#include "Report.h"
#include "UpdateFileWriter.h"

#include <algorithm>

namespace
{
using Lock = std::lock_guard<std::mutex>;
using namespace Report;

// The keys begin and unknown differ from the wildcard, so a report foreign to the protocol is
// matched only by a fault that leaves image and record open.
bool matches(int wanted, int actual)
{
    return wanted == ControllerEmulator::any || wanted == actual;
}

bool validImage(int index)
{
    return index >= 0 && index < UpdateFiles::imageCount;
}

std::vector<uint8_t> replyOf(uint8_t code, uint8_t target, int value)
{
    // Zero-filled to full length, so the bytes not set below have a fixed value.
    std::vector<uint8_t> reply(ControllerEmulator::maxReplySize, 0);
    reply[codeOffset] = code;
    reply[targetOffset] = target;
    putLittleEndian16(reply.data() + valueOffset, value);
    return reply;
}
} // namespace

ControllerEmulator::ControllerEmulator(int blockSize, std::vector<Fault> faults)
    : m_blockSize(blockSize)
{
    // The count left is kept beside the fault, which itself stays as planned.
    for (const Fault& fault : faults)
        m_faults.push_back({ fault, fault.times });
}

ControllerEmulator::Response ControllerEmulator::receive(const uint8_t* report, int size)
{
    const Lock lock(m_mutex);
    // Taken before the report is stored, so the first is number 0. Reports that a fault loses or
    // fails to send are stored and counted too.
    const int number = static_cast<int>(m_reports.size());
    m_reports.emplace_back(report, report + size);
    // The key must be made before the report is answered, because taking a record moves the
    // expected index on.
    const Key key = keyOf(report, size);
    const Effects effects = takeFaults(number, key);

    Response response;
    response.delayMs = effects.delayMs;
    response.action = effects.action;
    // Leaving the bus wins over a failed send when both faults match the same report.
    response.sendFails = effects.sendFails && effects.action == Action::NONE;
    if (response.sendFails)
        return response;
    if (effects.action != Action::NONE)
        m_current = unknown; // it leaves before it takes the report, and comes back knowing nothing
    else if (auto reply = effects.lost ? std::nullopt : answer(report, number, key, effects))
    {
        // Set apart from the reply's bytes, because a fault may cut an answer to length 0 and it
        // still counts as sent.
        response.answers = true;
        response.reply = std::move(*reply);
    }
    return response;
}

void ControllerEmulator::restart()
{
    const Lock lock(m_mutex);
    // Until the next begin report every record is now unexpected, though the images keep what they
    // hold.
    m_current = unknown;
}

std::vector<std::vector<uint8_t>> ControllerEmulator::reports() const
{
    const Lock lock(m_mutex);
    return m_reports;
}

ControllerEmulator::Image ControllerEmulator::image(int index) const
{
    const Lock lock(m_mutex);
    return validImage(index) ? m_images[index] : Image {};
}

std::vector<ControllerEmulator::Error> ControllerEmulator::errors() const
{
    const Lock lock(m_mutex);
    return m_errors;
}

std::string ControllerEmulator::describeErrors() const
{
    constexpr int before = 2;
    constexpr int after = 1;
    // Indexed by Error::Kind, so the order must follow that enum.
    static const char* const kindNames[] = { "CRC", "POSITION", "UNEXPECTED" };
    const Lock lock(m_mutex);
    const int received = static_cast<int>(m_reports.size());
    const auto hex = [this](int number) {
        const auto& report = m_reports[static_cast<size_t>(number)];
        return "  #" + std::to_string(number) + " "
               + juce::String::toHexString(report.data(), static_cast<int>(report.size())).toStdString() + "\n";
    };

    std::string text = std::to_string(m_errors.size()) + " error(s), " + std::to_string(received) + " report(s)\n";
    for (const Error& error : m_errors)
    {
        text += std::string(kindNames[error.kind]) + " at report " + std::to_string(error.report) + ":\n";
        // Clipped to the reports that exist: with 10 received, an error at 5 prints 3 to 6, and
        // one at 0 prints 0 and 1.
        for (int n = std::max(0, error.report - before); n <= std::min(received - 1, error.report + after); ++n)
            text += hex(n);
    }
    if (received > 0)
        text += "last report:\n" + hex(received - 1);
    return text;
}

bool ControllerEmulator::matchesBody(int index, const std::vector<uint8_t>& body) const
{
    using UpdateFiles::recordSize;
    const Lock lock(m_mutex);
    if (!validImage(index))
        return false;
    const Image& image = m_images[index];
    // Rounded up, as a body one byte longer than n records takes n + 1.
    const size_t records = (body.size() + recordSize - 1) / recordSize;
    if (image.accepted != image.announced || records != static_cast<size_t>(image.announced))
        return false;
    std::vector<uint8_t> sent(body);
    // This can only lengthen the copy, since the record count was rounded up.
    sent.resize(records * recordSize, fillByte);
    return image.bytes == sent;
}

bool ControllerEmulator::matchesFile(int index, const juce::File& updateFile) const
{
    juce::MemoryBlock data;
    if (!updateFile.loadFileAsData(data))
        return false;
    const auto* bytes = static_cast<const uint8_t*>(data.getData());
    // The lock is left to matchesBody, so reading the file does not hold up a report.
    return matchesBody(index, UpdateFileWriter::bodyOf(std::vector<uint8_t>(bytes, bytes + data.getSize())));
}

ControllerEmulator::Key ControllerEmulator::keyOf(const uint8_t* report, int size) const
{
    constexpr Key foreign { unknown, unknown };
    // The size is checked before any byte is read; later steps count on it when they use fixed
    // offsets.
    if (size != Report::size)
        return foreign;
    const int image = imageOf(report[targetOffset]);
    if (!validImage(image))
        return foreign;
    if (report[codeOffset] == CMD_BEGIN)
        return { image, begin };
    // The index is the one the controller expects, not one the report claims. A record sent again
    // after a refusal therefore has the same key, and a fault with times 2 can hit it twice.
    if (report[codeOffset] == CMD_RECORD)
        return { image, m_images[image].accepted };
    return foreign;
}

// Merges every matching fault into one set of effects. Delays add up, so 5 ms and 10 ms give 15;
// for codes, lengths, block sizes and actions the later entry in the plan wins.
ControllerEmulator::Effects ControllerEmulator::takeFaults(int number, const Key& key)
{
    Effects effects;
    effects.blockSize = m_blockSize;
    for (PlannedFault& planned : m_faults)
    {
        const Fault& fault = planned.fault;
        const bool forRecordsOnly = fault.kind == Fault::WRONG_POSITION;
        const bool forBeginOnly = fault.kind == Fault::BLOCK_SIZE;
        // A spent fault has 0 left, while always is -1 and so passes. A negative record key means
        // a begin or foreign report, which has no record to refuse.
        if (planned.remaining == 0 || !matches(fault.image, key.image)
            || !matches(fault.record, key.record) || !matches(fault.report, number)
            || (forRecordsOnly && key.record < 0) || (forBeginOnly && key.record != begin))
            continue;
        if (planned.remaining != always)
            --planned.remaining;

        switch (fault.kind)
        {
        case Fault::NO_REPLY: effects.lost = true; break;
        case Fault::LATE_REPLY: effects.delayMs += fault.value; break;
        case Fault::WRONG_CODE: effects.code = static_cast<uint8_t>(fault.value); break;
        case Fault::WRONG_POSITION: effects.refuse = true; break;
        case Fault::REPLY_LENGTH: effects.length = std::clamp(fault.value, 0, maxReplySize); break;
        case Fault::BLOCK_SIZE: effects.blockSize = fault.value; break;
        case Fault::UNPLUG: effects.action = Action::UNPLUG; break;
        case Fault::REPLUG: effects.action = Action::REPLUG; break;
        case Fault::SEND_FAILS: effects.sendFails = true; break;
        }
    }
    return effects;
}

std::optional<std::vector<uint8_t>> ControllerEmulator::answer(const uint8_t* report, int number,
                                                               const Key& key, const Effects& effects)
{
    std::vector<uint8_t> reply;
    if (key.record == begin)
    {
        // Starting an image again drops its earlier records; the other image is untouched.
        m_images[key.image] = Image { getLittleEndian16(report + valueOffset), effects.blockSize, 0, {} };
        m_current = key.image;
        reply = replyOf(RPL_READY, report[targetOffset], effects.blockSize);
    }
    else if (key.image != unknown && key.image == m_current)
    {
        // The test against unknown is needed because m_current is unknown as well before a begin
        // report, and a foreign report would otherwise pass as the current image.
        reply = takeRecord(report, number, key.image, effects.refuse);
    }
    else
    {
        logError(Error::UNEXPECTED, number);
        return std::nullopt; // a controller does not answer what it does not understand
    }

    // The code goes in before the cut, as a reply of length 0 has no byte to hold it.
    if (effects.code)
        reply[codeOffset] = *effects.code;
    reply.resize(static_cast<size_t>(effects.length));
    return reply;
}

std::vector<uint8_t> ControllerEmulator::takeRecord(const uint8_t* report, int number, int index, bool refuse)
{
    using UpdateFiles::recordSize;
    Image& image = m_images[index];
    const uint8_t target = report[targetOffset];
    // With blocks of 64 and 130 records accepted this is 2, so position 3 comes next. Right after
    // a full block it is 0, and positions start again at 1. The test also avoids dividing by zero.
    const int taken = image.blockSize > 0 ? image.accepted % image.blockSize : 0; // positions of this block
    const int position = getLittleEndian16(report + valueOffset);
    const uint8_t* record = report + dataOffset;

    // A record that fails either check is logged and not taken; one refused by a fault is not
    // logged. All three get the reply at the end, which leaves the count where it was.
    if (calcCRC(record, recordSize) != getLittleEndian16(report + checkOffset))
        logError(Error::CRC, number);
    else if (image.blockSize == 0 || position != taken + 1 || image.accepted >= image.announced)
        logError(Error::POSITION, number);
    else if (!refuse)
    {
        image.bytes.insert(image.bytes.end(), record, record + recordSize);
        ++image.accepted;
        // The end of the image is tested first, as it may also end a block. With 128 records in
        // blocks of 64, record 64 answers RPL_BLOCK_DONE and record 128 RPL_IMAGE_DONE, both at
        // position 64.
        const uint8_t code = image.accepted == image.announced ? RPL_IMAGE_DONE
                             : position == image.blockSize     ? RPL_BLOCK_DONE
                                                               : RPL_RECORD_OK;
        return replyOf(code, target, position);
    }
    // Naming the last position it took asks the host to send this record again.
    return replyOf(RPL_RECORD_OK, target, taken);
}

void ControllerEmulator::logError(Error::Kind kind, int number)
{
    m_errors.push_back({ kind, number });
}
