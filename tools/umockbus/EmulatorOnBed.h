#pragma once

#include "ControllerEmulator.h"
#include "MessageThreadPoster.h"
#include "UmockdevBed.h"

#include <atomic>

// Puts a ControllerEmulator behind a controller on the umockdev bus, so that the program's own
// hidraw backend talks to it: each output report goes to the emulator and its answer comes back
// as an input report; when the emulator leaves the bus, the controller is unplugged, and when it
// comes straight back, it is plugged in again under a new node. Create and destroy it on the
// message thread, after the bus and before it.
class EmulatorOnBed
{
public:
    EmulatorOnBed(UmockdevBed& bed, ControllerEmulator& controller, const UmockdevBed::Controller& description);

    // The bus's id of the controller as it is plugged in now.
    int id() const { return m_id; }

private:
    int plug();
    std::vector<uint8_t> respond(const uint8_t* report, size_t length);

    UmockdevBed& m_bed;
    ControllerEmulator& m_controller;
    const UmockdevBed::Controller m_description;
    std::atomic<int> m_id;
    MessageThreadPoster m_poster; // late answers
};
