// The update sequence as the user drives it. Each check of the final state is paired with what
// the controller received.
#include "EngineFixture.h"
#include "ScopedPermissionChecks.h"
#include "TxtLoader.h"
#include "UpdateFileChanges.h"

using namespace UpdateFiles;
using Fault = ControllerEmulator::Fault;

namespace
{
// As a Fault's record number, this picks the report that announces an image, before its record 0.
constexpr int begin = ControllerEmulator::begin;
// Texts of the language files: the update-file error, and the first line of the general error.
constexpr unsigned int updateFileErrorText = 12;
constexpr unsigned int generalErrorText = 20;

class Engine : public EngineFixture
{
};

// One row per transfer, filled by position, so a new field belongs at the end with a default, as
// partialBytes has.
struct Scenario
{
    const char* what;
    // Zero records means writeFiles() writes no file for that image, and the update then covers
    // the other image alone.
    int mainRecords;
    int usbRecords;
    int blockSize;
    // Each fault gives its kind, the image, the record index, and where needed how many times it
    // strikes and a value such as the reply code to send.
    std::vector<Fault> faults;
    int finalState;
    // Bytes cut from the end of each image that has records. With 9, the last record keeps 17 of
    // its 26 bytes.
    int partialBytes = 0;
};
} // namespace

TEST_F(Engine, UpdatesEndInTheStateTheControllerLeadsTo)
{
    // Block sizes are chosen against the record counts: 10 and 11 records in blocks of 4 leave
    // last blocks of 2 and 3. Record 2 lies inside a block of 8, which ends at record 7, so a
    // block-done code there must fail the update.
    const Scenario scenarios[] = {
        { "MAIN and USB", 40, 12, 8, {}, SEQ_COMPLETE },
        { "MAIN only", 20, 0, 8, {}, SEQ_COMPLETE },
        { "USB only", 0, 20, 8, {}, SEQ_COMPLETE },
        { "one record", 1, 0, 8, {}, SEQ_COMPLETE },
        { "block larger than the image", 5, 3, 64, {}, SEQ_COMPLETE },
        { "block size 1", 4, 3, 1, {}, SEQ_COMPLETE },
        { "short last block", 10, 11, 4, {}, SEQ_COMPLETE },
        { "partial last record", 3, 3, 2, {}, SEQ_COMPLETE, 9 },
        { "wrong position is sent again", 12, 0, 8, { { Fault::WRONG_POSITION, 0, 3, 3 } }, SEQ_COMPLETE },
        { "short replies still carry code and value", 12, 0, 8, { { Fault::REPLY_LENGTH, ControllerEmulator::any, ControllerEmulator::any, ControllerEmulator::always, 4 } }, SEQ_COMPLETE },
        { "block done where record ok was due", 12, 0, 8, { { Fault::WRONG_CODE, 0, 2, 1, 0xFB } }, SEQ_ERROR },
        { "block size 0", 12, 0, 8, { { Fault::BLOCK_SIZE, 0, begin, 1, 0 } }, SEQ_ERROR },
        { "re-plugged during the transfer", 12, 4, 8, { { Fault::REPLUG, 0, 5 } }, SEQ_ERROR },
        { "unplugged during the USB image", 12, 4, 8, { { Fault::UNPLUG, 1, 1 } }, SEQ_ERROR },
    };
    for (const Scenario& s : scenarios)
    {
        SCOPED_TRACE(s.what);
        // The files must be in place before start(), because the session takes its model from
        // them.
        writeFiles(s.mainRecords, s.usbRecords, s.partialBytes);
        start(true, s.blockSize, s.faults);
        // The first OK leaves the language screen, the second starts the transfer.
        screen->clickOk();
        ASSERT_EQ(state(), SEQ_READY);
        EXPECT_EQ(session().deviceVersion(), EngineDevice::version);

        screen->clickOk();
        EXPECT_EQ(state(), SEQ_UPDATING);
        // Waits for either ending, so a row that ends in the wrong state fails at the comparison
        // below instead of running into the 30-second timeout.
        EXPECT_TRUE(runUntil([&] { return finalState(); }));
        settle();
        EXPECT_EQ(state(), s.finalState);
        EXPECT_FALSE(session().transferRunning());
        EXPECT_TRUE(emulator->errors().empty()) << emulator->describeErrors();
        if (s.finalState == SEQ_COMPLETE)
        {
            // For an image left out, bodies still holds a sample body of zero records, so the same
            // comparison covers it.
            EXPECT_TRUE(emulator->matchesBody(IMAGE_MAIN, bodies[IMAGE_MAIN]));
            EXPECT_TRUE(emulator->matchesBody(IMAGE_USB, bodies[IMAGE_USB]));
        }
        // gtest calls TearDown() once per test, not per row, so each row clears up here. The call
        // gtest makes at the end then finds empty pointers and no files, which is harmless.
        TearDown();
    }
}

TEST_F(Engine, MissingRepliesFailAfterTheirWaits)
{
    // With 4 records in a block of 8, record 1 ends neither a block nor the image, so its wait is
    // limited. Record 3, the image's last, would be waited for without limit. The waits themselves
    // are not measured, just the state they lead to.
    const Scenario scenarios[] = {
        { "no reply to begin: ten seconds", 4, 0, 8, { { Fault::NO_REPLY, 0, begin } }, SEQ_ERROR },
        { "no reply to an ordinary record: two seconds", 4, 0, 8, { { Fault::NO_REPLY, 0, 1 } }, SEQ_ERROR },
    };
    for (const Scenario& s : scenarios)
    {
        SCOPED_TRACE(s.what);
        writeFiles(s.mainRecords, s.usbRecords);
        start(true, s.blockSize, s.faults);
        screen->clickOk();
        screen->clickOk();
        EXPECT_TRUE(runUntil([&] { return finalState(); }));
        EXPECT_EQ(state(), s.finalState);
        TearDown();
    }
}

TEST_F(Engine, RemovalDuringAnUnlimitedWaitEndsTheUpdate)
{
    // Sixteen records make two blocks of 8, so record 7 ends a block without ending the image.
    writeFiles(16, 0);
    // The record at the end of the first block is taken but never answered: the worker waits
    // without limit until the controller goes.
    start(true, 8, { { Fault::NO_REPLY, 0, 7 } });
    screen->clickOk();
    screen->clickOk();
    // Nine reports are the begin and records 0 to 7, so the silent record has arrived.
    ASSERT_TRUE(runUntil([&] { return emulator->reports().size() == 9; }));
    EXPECT_EQ(state(), SEQ_UPDATING);
    device->unplug();
    EXPECT_TRUE(reaches(SEQ_ERROR));
    // Handles what the removal may still have queued, so that a late change of state would show in
    // the next check.
    settle();
    EXPECT_EQ(state(), SEQ_ERROR); // never shown as not connected
}

TEST_F(Engine, ProgressBeforeTheFirstUsbRecordCountsTheImageIndex)
{
    writeFiles(100, 50);
    // Record 0 is an ordinary one in a block of 64, so the worker is held for two seconds, and the
    // progress has to be read within that time.
    start(true, 64, { { Fault::NO_REPLY, 1, 0 } }); // hold the worker at the first USB record
    screen->clickOk();
    screen->clickOk();
    // One begin and 100 records for MAIN, then the USB begin and its first record: 103 reports.
    ASSERT_TRUE(runUntil([&] { return emulator->reports().size() == 1 + 100 + 1 + 1; }));
    // 100 records done, USB record index 0 and image index 1 give 101/150, about 0.673, where the
    // records alone would give 0.667.
    EXPECT_DOUBLE_EQ(session().progress().load(), (100 + 0 + 1) / 150.0);
    // The component takes over the session's value a little later, so the loop has to turn until
    // the two agree.
    EXPECT_TRUE(runUntil([&] { return component->shownProgress() == session().progress().load(); }));
    EXPECT_TRUE(reaches(SEQ_ERROR));
}

TEST_F(Engine, QuitDuringTheTransferStopsTheWorkerFirst)
{
    writeFiles(16, 0);
    // The wait at a block's end has no limit, so the worker cannot have ended by itself before the
    // quit.
    start(true, 8, { { Fault::NO_REPLY, 0, 7 } });
    screen->clickOk();
    screen->clickOk();
    ASSERT_TRUE(runUntil([&] { return emulator->reports().size() == 9; }));
    screen->clickCancel(); // waits for the worker, which the cleared reply ends
    EXPECT_FALSE(session().transferRunning());
    EXPECT_EQ(session().device().getState(), HidCtrl::HID_STATE_SENT); // still held
    // The emulator belongs to the fixture and outlives the component, so its reports can still be
    // counted.
    component.reset();
    EXPECT_EQ(emulator->reports().size(), 9u); // nothing sent after the quit
}

TEST_F(Engine, AnUpdateFileChangedSinceTheStartEndsOnTheErrorScreenWithNothingSent)
{
    for (const auto& change : updateFileChanges(model, updateVersion))
    {
        SCOPED_TRACE(change.what);
        writeFiles(10, 5);
        start(true);
        screen->clickOk();
        ASSERT_EQ(state(), SEQ_READY);
        // The change comes after the ready screen was reached and before Start, so the worker is
        // the one that has to notice it.
        ASSERT_TRUE(change.apply(folder.getChildFile(fileName(model, change.image))));
        {
            // The block closes right after the click, so the guard covers the worker's start but
            // not the waiting and file removal that follow.
            const ScopedPermissionChecks asUser; // the worker started here inherits it
            screen->clickOk();
        }
        EXPECT_TRUE(reaches(SEQ_ERROR));
        // Not even a begin may have gone out.
        EXPECT_EQ(reportCount(), 0u);
        // The files are what is wrong, and the screen says so; the controller was not touched.
        const auto& texts = *TxtLoader::getInstance();
        // Spaces and line breaks are dropped on both sides, so the comparison does not depend on
        // how the screen wraps its text.
        const auto shown = screen->screenText().removeCharacters(" \n");
        EXPECT_TRUE(shown.contains(texts.getString(updateFileErrorText).removeCharacters(" \n"))) << shown;
        EXPECT_FALSE(shown.contains(texts.getString(generalErrorText).removeCharacters(" \n"))) << shown;
        TearDown();
    }
}

TEST_F(Engine, TwoClicksQueuedTogetherTakeOneStep)
{
    // What two presses of Return handled in one go leave: two clicks posted to the focused
    // button before either runs.
    const auto clickTwice = [this] {
        // A failed assertion here leaves just the lambda, and the test carries on after the call.
        ASSERT_TRUE(runUntil([&] { return screen->okButton().isEnabled(); })) << "the screen's buttons act";
        screen->okButton().triggerClick();
        screen->okButton().triggerClick();
    };
    writeFiles(10, 5);
    start(true);
    clickTwice(); // OK
    ASSERT_TRUE(reaches(SEQ_READY));
    // Lets the second click be handled too, or the check could pass before it had its chance to
    // act.
    settle();
    EXPECT_EQ(state(), SEQ_READY) << "the second click did not start the update";
    EXPECT_EQ(reportCount(), 0u);

    clickTwice(); // Start
    ASSERT_TRUE(runUntil([&] { return finalState(); }));
    EXPECT_EQ(state(), SEQ_COMPLETE) << "the second click did not quit";
    // Two begins, 10 MAIN and 5 USB records: 17 reports, so one transfer ran and nothing was
    // repeated.
    EXPECT_EQ(reportCount(), 2u + 10u + 5u);
    for (int image = 0; image < UpdateFiles::imageCount; ++image)
        EXPECT_TRUE(emulator->matchesBody(image, bodies[image])) << "image " << image;
}

TEST_F(Engine, TheLanguageScreenDoesNotFollowTheController)
{
    writeFiles(4, 0);
    start(false);
    device->plug();
    settle();
    EXPECT_EQ(state(), SEQ_SELECT_LANGUAGE);
    // The cable's state is taken up when this screen is left, so the controller plugged in
    // meanwhile counts.
    screen->clickOk();
    EXPECT_EQ(state(), SEQ_READY);
    EXPECT_EQ(session().deviceVersion(), EngineDevice::version);
}

TEST_F(Engine, PluggedAndRemovedOnTheLanguageScreenMeansNotConnected)
{
    writeFiles(4, 0);
    start(true);
    device->unplug();
    settle();
    EXPECT_EQ(state(), SEQ_SELECT_LANGUAGE);
    screen->clickOk();
    EXPECT_EQ(state(), SEQ_NOT_CONNECTED);
    EXPECT_EQ(session().deviceVersion(), -1);
}

TEST_F(Engine, ReadyAndNotConnectedFollowTheCable)
{
    writeFiles(4, 0);
    start(false);
    screen->clickOk();
    EXPECT_EQ(state(), SEQ_NOT_CONNECTED);
    device->plug();
    // Cable events arrive through the message loop, so each change is waited for before the next
    // one is made.
    EXPECT_TRUE(reaches(SEQ_READY));
    EXPECT_EQ(session().deviceVersion(), EngineDevice::version);
    device->unplug();
    EXPECT_TRUE(reaches(SEQ_NOT_CONNECTED));
    EXPECT_EQ(session().deviceVersion(), -1);
    device->plug();
    EXPECT_TRUE(reaches(SEQ_READY));
}

TEST_F(Engine, FinalStatesIgnoreTheCable)
{
    writeFiles(4, 0);
    start(true);
    screen->clickOk();
    screen->clickOk();
    ASSERT_TRUE(reaches(SEQ_COMPLETE));
    device->unplug();
    // Settling between the two keeps removal and arrival apart, so each is handled while the final
    // screen shows.
    settle();
    device->plug();
    settle();
    EXPECT_EQ(state(), SEQ_COMPLETE);
    EXPECT_FALSE(screen->okButton().isVisible());
    EXPECT_TRUE(screen->cancelButton().isVisible());
}

TEST_F(Engine, WithoutUpdateFilesTheSequenceFreezesAfterTheFirstOk)
{
    removeUpdateFiles();
    start(true);
    // Model 0 stands for no update files found, even with a controller plugged in.
    EXPECT_EQ(session().model(), 0);
    screen->clickOk();
    const int frozen = state();
    // No model, so no controller is looked for; the screen reports the update files.
    EXPECT_EQ(frozen, SEQ_NOT_CONNECTED);
    screen->clickOk(); // hidden on that screen: it can only quit
    device->unplug();
    settle();
    device->plug();
    settle();
    EXPECT_EQ(state(), frozen);
    EXPECT_FALSE(session().transferRunning());
    EXPECT_TRUE(emulator->reports().empty());
}

TEST_F(Engine, InputOutsideTheTransferIsStoredButChangesNothing)
{
    writeFiles(4, 0);
    start(true);
    screen->clickOk();
    ASSERT_EQ(state(), SEQ_READY);
    // Code, target, then a 16-bit value with its low byte first, here 7.
    ASSERT_TRUE(device->sendInput({ 0xF9, 0x00, 0x07, 0x00 }));
    const auto& ctrl = session().device();
    // The length stays 0 until a first report arrives, so it is tested before the data is read.
    ASSERT_TRUE(runUntil([&] { return ctrl.getLength() > 0 && ctrl.getData()[0] == 0xF9; }));
    EXPECT_EQ(ctrl.getData()[2], 0x07);
    settle();
    EXPECT_EQ(state(), SEQ_READY);
    EXPECT_FALSE(session().transferRunning());
}

