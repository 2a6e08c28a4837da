#pragma once

#include "ControllerEmulator.h"
#include "EmulatorOnBed.h"
#include "UmockdevBed.h"

#include <juce_core/juce_core.h>

#include <memory>
#include <string>
#include <vector>

// The demo's controller: a ControllerEmulator on the umockdev bus as a KRM controller of one
// model, answering at the pace of a real one. It can be unplugged and plugged in again; each
// plugging shows up as a new node, as a real controller does.
class EmulatedController
{
public:
    // The firmware it reports: the release number's hex digits read as decimal ones.
    static constexpr int releaseNumber = 0x0100;
    static constexpr int version = 100; // Ver. 1.00
    // A report and its answer over a full-speed interrupt endpoint take a millisecond or two.
    static constexpr int latencyMs = 1;
    static constexpr int never = -1; // for unplugAtReport

    // What the controller received, against the update files of a folder.
    struct Outcome
    {
        int reports = 0;
        bool intact[UpdateFiles::imageCount] = { false, false }; // MAIN, USB: whole and byte for byte
        int errors = 0; // check-value, position and unknown reports
    };

    // `unplugAtReport`: the controller vanishes on receiving that report (counted from 0).
    EmulatedController(UmockdevBed& bed, int model, int unplugAtReport);
    EmulatedController(const EmulatedController&) = delete;
    EmulatedController& operator=(const EmulatedController&) = delete;

    // Plugs the controller in; one still plugged in is unplugged first.
    void plug();
    // Plugs it in with a node that only root may open, as without the udev rule.
    void plugRootOnly();
    void unplug();
    // The node of the controller as it is plugged in now.
    std::string devnode() const;
    Outcome outcome(const juce::File& updateFolder) const;
    int model() const { return m_model; }

private:
    void plug(bool openable);

    UmockdevBed& m_bed;
    const int m_model;
    ControllerEmulator m_emulator;
    // Every plugging so far: umockdev's thread may still be answering through an older one.
    std::vector<std::unique_ptr<EmulatorOnBed>> m_plugs;
    bool m_plugged = false;
};
