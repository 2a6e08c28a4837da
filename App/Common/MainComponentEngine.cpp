// The update sequence: state changes, buttons, device events and the hand-over of states
// that the worker posts to the message thread.
#include "ExecutableFile.h"
#include "MainComponent.h"

#include "AlineButton.h"
#include "FirmwareTransfer.h"
#include "Notes.h"
#include "TxtLoader.h"
#include "UpdateFiles.h"

void MainComponent::postSequence(int next)
{
    const juce::ScopedLock lock(m_lock);
    m_pendingSequence = next;
    triggerAsyncUpdate();
}

void MainComponent::handleAsyncUpdate()
{
    if (m_sequence == SEQ_SELECT_LANGUAGE)
        return; // the language screen does not follow the controller; the post stays pending

    const juce::ScopedLock lock(m_lock);
    if (m_pendingSequence != noPendingSequence)
        updateSequence(m_pendingSequence);
    m_pendingSequence = noPendingSequence;
}

void MainComponent::updateSequence(int next)
{
    const bool frozen = m_sequence != SEQ_SELECT_LANGUAGE && m_model == 0;
    const bool final = m_sequence == SEQ_COMPLETE || m_sequence == SEQ_ERROR;
    if (frozen || final)
        return;

    const bool startsUpdating = next == SEQ_UPDATING && m_sequence != SEQ_UPDATING;
    m_sequence = next;
    if (startsUpdating) // the worker's own post of the state only redraws it
    {
        m_progressRelay.start();
        m_sleepInhibitor.hold("Firmware is being written to the " + TxtLoader::getInstance()->getString(static_cast<unsigned int>(m_model + 1)),
                              pleaToWait());
    }
    else if (next != SEQ_UPDATING)
    {
        m_progressRelay.stop();
        m_sleepInhibitor.release();
    }
    updateCtrl();
    if (m_quitHeld && next != SEQ_UPDATING)
    {
        m_quitHeld = false;
        quitSequence();
    }
}

bool MainComponent::holdQuit()
{
    if (m_sequence != SEQ_UPDATING)
        return false;
    m_quitHeld = true;
    return true;
}

void MainComponent::awaitTransferEnd()
{
    waitForThreadToExit(-1);
}

void MainComponent::buttonClicked(juce::Button* button)
{
    if (button == m_pOkButton.get())
    {
        if (m_sequence == SEQ_SELECT_LANGUAGE)
        {
            TxtLoader* texts = TxtLoader::getInstance();
            const int selectedId = m_pLangCombo->getSelectedId();
            if (selectedId > 0 && static_cast<unsigned int>(selectedId - 1) != texts->getLocale())
                texts->setLocale(static_cast<unsigned int>(selectedId - 1));

            if (m_pHidCtrl->getState() != HidCtrl::HID_STATE_NONE)
            {
                m_deviceVersion = m_pHidCtrl->getVersion();
                updateSequence(SEQ_READY);
            }
            else
            {
                m_deviceVersion = -1;
                updateSequence(SEQ_NOT_CONNECTED);
            }
        }
        else if (m_sequence == SEQ_READY && m_model != 0)
        {
            // A reply is only what arrives after its command was sent: reports the controller
            // sent while the ready screen showed, handled or still waiting, are dropped here, and
            // whatever comes until the first command goes out is dropped by the worker.
            m_pHidCtrl->discardInput();
            // Show the transfer before the worker sends its first report; the worker's own post
            // of the same state then only redraws it.
            updateSequence(SEQ_UPDATING);
            if (!startThread())
            {
                note("cannot start the update: the system has no thread to spare");
                updateSequence(SEQ_READY);
            }
        }
        else
        {
            quitSequence();
        }
    }
    else if (button == m_pCancelButton.get())
    {
        quitSequence();
    }
}

void MainComponent::abortTransfer()
{
    m_pHidCtrl->failReceive();
    stopThread(-1);
}

void MainComponent::quitSequence()
{
    abortTransfer();
    if (auto* app = juce::JUCEApplicationBase::getInstance())
        app->systemRequestedQuit();
}

void MainComponent::matchingCallBack()
{
    m_deviceVersion = m_pHidCtrl->getVersion();
    if (m_sequence == SEQ_UPDATING)
        m_pHidCtrl->failReceive(); // a controller that reconnects mid-transfer has lost it
    else
        postSequence(SEQ_READY);
}

void MainComponent::removalCallBack()
{
    m_deviceVersion = -1;
    if (m_sequence == SEQ_UPDATING)
        m_pHidCtrl->failReceive();
    else
        postSequence(SEQ_NOT_CONNECTED);
}

void MainComponent::inputCallBack()
{
    // Replies reach the worker straight from the device; on the message thread a report changes
    // nothing of the sequence.
}

void MainComponent::run()
{
    postSequence(SEQ_UPDATING);
    FirmwareTransfer::Link link;
    link.send = [this](const unsigned char* report, int size) {
        return m_pHidCtrl->setData(report, static_cast<unsigned int>(size));
    };
    link.receive = [this](int timeoutMs, unsigned char* reply) { return m_pHidCtrl->receiveData(timeoutMs, reply); };
    link.dropReplies = [this] { m_pHidCtrl->dropReplies(); };
    link.progress = [this](double value) { m_progress.store(value); };

    FirmwareTransfer transfer(getExecutableFile().getParentDirectory(), m_model, m_recordCount, m_validated,
                              std::move(link));
    const auto outcome = transfer.run();
    // Nothing was sent: the update files are what is wrong, not the controller.
    m_updateFilesChanged = outcome == FirmwareTransfer::Outcome::filesChanged;
    postSequence(outcome == FirmwareTransfer::Outcome::complete ? SEQ_COMPLETE : SEQ_ERROR);
}
