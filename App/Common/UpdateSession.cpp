#include "UpdateSession.h"

#include "ExecutableFile.h"
#include "Notes.h"
#include "TxtLoader.h"

UpdateSession::UpdateSession(Listener& listener)
    : m_listener(listener),
      m_worker(m_device, [this](FirmwareTransfer::Outcome outcome) {
          // Nothing was sent: the update files are what is wrong, not the controller.
          m_updateFilesChanged = outcome == FirmwareTransfer::Outcome::filesChanged;
          postSequence(outcome == FirmwareTransfer::Outcome::complete ? SEQ_COMPLETE : SEQ_ERROR);
      })
{
    const juce::File updateFolder = getExecutableFile().getParentDirectory();
    const UpdateFiles::Selection selection = UpdateFiles::selectModel(updateFolder);
    if (!UpdateFiles::anyFilePresent(updateFolder))
        m_folderWithoutUpdateFiles = updateFolder;
    m_model = selection.model;
    m_updateVersion = selection.updateVersion;
    for (int image = 0; image < UpdateFiles::imageCount; ++image)
    {
        m_recordCount[image] = selection.recordCount[image];
        m_validated[image] = selection.validated[image];
    }

    // Without a backend or a device HidCtrl simply reports no controller; the screens say so.
    m_device.initialize(this, m_model);
}

UpdateSession::~UpdateSession()
{
    m_worker.stop(); // the worker must be gone before the device controller
    m_device.finalize();
}

UpdateSession::Facts UpdateSession::facts() const
{
    Facts facts;
    facts.sequence = m_sequence;
    facts.model = m_model;
    facts.deviceVersion = m_deviceVersion;
    facts.updateVersion = m_updateVersion;
    facts.updateFilesChanged = m_updateFilesChanged;
    facts.folderWithoutUpdateFiles = m_folderWithoutUpdateFiles;
    facts.openFailure = m_device.getOpenFailure();
    return facts;
}

void UpdateSession::postSequence(int next)
{
    const juce::ScopedLock lock(m_lock);
    m_pendingSequence = next;
    triggerAsyncUpdate();
}

void UpdateSession::handleAsyncUpdate()
{
    if (m_sequence == SEQ_SELECT_LANGUAGE)
        return; // the language screen does not follow the controller; the post stays pending

    const juce::ScopedLock lock(m_lock);
    if (m_pendingSequence != noPendingSequence)
        updateSequence(m_pendingSequence);
    m_pendingSequence = noPendingSequence;
}

void UpdateSession::updateSequence(int next)
{
    const bool frozen = m_sequence != SEQ_SELECT_LANGUAGE && m_model == 0;
    const bool final = m_sequence == SEQ_COMPLETE || m_sequence == SEQ_ERROR;
    if (frozen || final)
        return;

    m_sequence = next;
    if (next == SEQ_UPDATING)
        m_sleepInhibitor.hold("Firmware is being written to the " + TxtLoader::getInstance()->getString(static_cast<unsigned int>(m_model + 1)),
                              m_listener.pleaToWait());
    else
        m_sleepInhibitor.release();
    m_listener.sessionChanged();
    if (m_quitHeld && next != SEQ_UPDATING)
    {
        m_quitHeld = false;
        quit();
    }
}

void UpdateSession::proceed()
{
    if (m_sequence == SEQ_SELECT_LANGUAGE)
    {
        const bool connected = m_device.getState() != HidCtrl::HID_STATE_NONE;
        m_deviceVersion = connected ? m_device.getVersion() : -1;
        updateSequence(connected ? SEQ_READY : SEQ_NOT_CONNECTED);
    }
    else if (m_sequence == SEQ_READY && m_model != 0)
    {
        startTransfer();
    }
    else
    {
        quit();
    }
}

void UpdateSession::startTransfer()
{
    // A reply is only what arrives after its command was sent: reports the controller sent
    // while the ready screen showed, handled or still waiting, are dropped here, and whatever
    // comes until the first command goes out is dropped by the worker.
    m_device.discardInput();
    {
        // A state the controller posted before Start is out of date: the transfer's end comes next.
        const juce::ScopedLock lock(m_lock);
        m_pendingSequence = noPendingSequence;
    }
    // Show the transfer before the worker sends its first report.
    updateSequence(SEQ_UPDATING);
    if (!m_worker.start(getExecutableFile().getParentDirectory(), m_model, m_recordCount, m_validated))
    {
        note("cannot start the update: the system has no thread to spare");
        updateSequence(SEQ_READY);
    }
}

bool UpdateSession::holdQuit()
{
    if (m_sequence != SEQ_UPDATING)
        return false;
    m_quitHeld = true;
    return true;
}

void UpdateSession::awaitTransferEnd()
{
    m_worker.awaitEnd();
}

void UpdateSession::quit()
{
    m_worker.stop();
    if (auto* app = juce::JUCEApplicationBase::getInstance())
        app->systemRequestedQuit();
}

void UpdateSession::matchingCallBack()
{
    m_deviceVersion = m_device.getVersion();
    if (m_sequence == SEQ_UPDATING)
        m_device.failReceive(); // a controller that reconnects mid-transfer has lost it
    else
        postSequence(SEQ_READY);
}

void UpdateSession::removalCallBack()
{
    m_deviceVersion = -1;
    if (m_sequence == SEQ_UPDATING)
        m_device.failReceive();
    else
        postSequence(SEQ_NOT_CONNECTED);
}

void UpdateSession::inputCallBack()
{
    // Replies reach the worker straight from the device; on the message thread a report changes
    // nothing of the sequence.
}

void UpdateSession::openFailureCallBack()
{
    m_listener.openFailureChanged();
}
