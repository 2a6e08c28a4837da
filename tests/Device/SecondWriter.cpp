// Another program on the emulated bus of the test that starts it: it looks for the KRM-A5 with
// the real device controller and backend, as the updater does, sends one report if it holds
// the controller, says on stdout what came of it ("held sent", "not-held unsent") and keeps the
// controller until its standard input closes.
#include "HidCtrl.h"

#include <juce_events/juce_events.h>

#include <unistd.h>

#include <cstdio>

namespace
{
constexpr int modelA5 = 1;
constexpr unsigned int reportSize = 32;
constexpr unsigned char reportByte = 0x5E; // tells this program's report from the test's own

class Quiet : public HidHandler
{
    void removalCallBack() override {}
    void matchingCallBack() override {}
    void inputCallBack() override {}
};
}

int main()
{
    // The backend joins its descriptors to the message loop, which needs a message manager.
    const juce::ScopedJuceInitialiser_GUI messageManager;
    Quiet handler;
    HidCtrl controller;
    controller.initialize(&handler, modelA5);

    const bool held = controller.getState() != HidCtrl::HID_STATE_NONE;
    unsigned char report[reportSize];
    std::fill_n(report, reportSize, reportByte);
    const bool sent = held && controller.sendReport(report, reportSize);
    std::printf("%s %s\n", held ? "held" : "not-held", sent ? "sent" : "unsent");
    std::fflush(stdout);

    char ignored;
    while (read(STDIN_FILENO, &ignored, 1) > 0)
        continue;
    controller.finalize();
    return 0;
}
