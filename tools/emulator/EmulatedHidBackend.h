#pragma once

#include "ControllerEmulator.h"
#include "HidBackend.h"
#include "MessageThreadPoster.h"

#include <mutex>
#include <vector>

// A HID backend whose controller is a ControllerEmulator in this process. Output reports reach
// the emulator on the sender's thread (the update worker); answers (also into the mailbox),
// arrivals and removals reach the handler on the message thread, as they do from the platform's backend. The device
// controller creates it through HidCtrl::setBackendFactory and destroys it on the message
// thread.
class EmulatedHidBackend : public HidBackend
{
public:
    struct Options
    {
        int model = 1;       // the model the emulated controller is (1 .. 3)
        int version = 123;   // its firmware version as the backend reports it: 123 is 1.23
        bool plugged = true; // on the bus before the host first looks
        int latencyMs = 0;   // from taking a report until its answer arrives
        // Plugged in, it can never be opened, for this reason (no permission, another
        // program holding it).
        OpenFailure refusal = OpenFailure::none;
    };

    EmulatedHidBackend(ControllerEmulator& controller, Options options);
    ~EmulatedHidBackend() override;

    bool initialize(HidHandler* handler, int model, ReplyMailbox& replies) override;
    bool deviceMatching() override;
    OpenFailure deviceOpenFailure() override;
    int deviceVersion() override;
    unsigned int deviceInput(unsigned char* buffer, unsigned int size) override;
    bool deviceOutput(const unsigned char* data, unsigned int size) override;
    void deviceDiscardInput() override;
    void deviceCollectInput() override;
    void finalize() override;

    // The cable, from any thread; the events follow on the message thread. A controller that
    // is pulled out forgets the transfer in progress, and its answers still on the way are lost.
    void plug();
    void unplug();
    // The controller sends a report of its own, from any thread; it arrives like an answer.
    void sendInput(const std::vector<uint8_t>& report);

private:
    void arrived(int connection);
    void removed(int connection);
    void post(int delayMs, int connection, std::vector<uint8_t> report);
    void answered(int connection, int batch, const std::vector<uint8_t>& reply);
    bool refused() const; // under m_mutex

    ControllerEmulator& m_controller;
    const Options m_options;

    // deviceOutput and the cable may be used from other threads than the message thread. It
    // also covers the controller's taking of a report, which the cable must not interrupt.
    std::mutex m_mutex;
    HidHandler* m_pHandler = nullptr;
    ReplyMailbox* m_pReplies = nullptr;
    int m_model = 0;
    bool m_armed = false; // arrivals are reported once the host has looked for the controller
    bool m_plugged;
    int m_connection;     // counts the times the controller was plugged in
    int m_held = 0;       // the connection the host holds; 0 for none
    unsigned char m_input[ControllerEmulator::maxReplySize] = {};
    unsigned int m_inputLength = 0;
    int m_inputBatch = 0; // reports on their way arrive only within the batch they were sent in

    // Last, so that it goes first: no event reaches a backend that is being destroyed.
    MessageThreadPoster m_poster;
};
