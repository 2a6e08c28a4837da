// The language text parser on any text. Input: one byte that picks the section, one the
// capacity, then the text. Buffers are sized exactly, so AddressSanitizer sees any access
// beyond the text, its terminating zero byte or the destination's capacity.
#include "FuzzSupport.h"
#include "TxtLoader.h"

#include <fuzzer/FuzzedDataProvider.h>

#include <cstring>
#include <string>
#include <vector>

namespace
{
constexpr TxtLoader::FlgTable sections[] = { TxtLoader::FLG_NONE, TxtLoader::FLG_FONT_MAC, TxtLoader::FLG_LANG,
                                             TxtLoader::FLG_STR, TxtLoader::FLG_FONT_LINUX };
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    FuzzedDataProvider input(data, size);
    const TxtLoader::FlgTable section = input.PickValueInArray(sections);
    const int max = input.ConsumeIntegralInRange(0, TxtLoader::stringCount);
    const std::string remaining = input.ConsumeRemainingBytesAsString();
    // Every embedded text ends in a zero byte, which the parser relies on.
    std::vector<char> text(remaining.begin(), remaining.end());
    text.push_back('\0');
    const char* pointer = text.data();
    const int length = static_cast<int>(remaining.size());
    const bool quoted = std::memchr(text.data(), '"', remaining.size()) != nullptr;

    std::vector<juce::String> dest(static_cast<size_t>(max));
    TxtLoader::Load(&pointer, &length, section, dest.data(), max);
    for (const juce::String& entry : dest)
        require(quoted || entry.isEmpty(), "an entry's text comes from between double quotes");

    // The whole text as one entry line, which may be far longer than a line of a file.
    std::vector<char> out(TxtLoader::lineSize);
    TxtLoader::Read(text.data(), out.data());
    const char* firstQuote = std::strchr(text.data(), '"');
    const size_t extracted = std::strlen(out.data());
    require(extracted < static_cast<size_t>(TxtLoader::lineSize), "the extracted text fits its buffer");
    require(firstQuote != nullptr ? extracted <= std::strlen(firstQuote + 1) : extracted == 0,
            "the extracted text comes from after the first double quote");
    return 0;
}
