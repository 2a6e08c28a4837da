#pragma once

#include <juce_core/juce_core.h>

#include <cstdint>
#include <vector>

// Builds update files in the format the updater validates: identification text, version
// digits, body, CRC trailer. Used by tests, the demo and the benchmarks.
namespace UpdateFileWriter
{
// A complete file for `model` (1..3) and `image` (0 MAIN, 1 USB); `version` 0..999.
std::vector<uint8_t> build(int model, int image, int version, const std::vector<uint8_t>& body);

// A body of `records` whole records whose bytes follow from `seed`, so two images differ.
std::vector<uint8_t> sampleBody(int records, uint32_t seed);

// sampleBody(...) opened by DemoFirmware::marker; at least as many records as the marker needs.
std::vector<uint8_t> demoBody(int records, uint32_t seed);

// Writes build(...) under the file's own name into `folder`; false if it cannot be written.
bool write(const juce::File& folder, int model, int image, int version,
           const std::vector<uint8_t>& body);

// The body of a file as build(...) lays it out (what the controller should receive).
std::vector<uint8_t> bodyOf(const std::vector<uint8_t>& file);
} // namespace UpdateFileWriter
