// The update sequence: state changes, buttons, device events and the hand-over of states
// that the worker posts to the message thread.
#include "ExecutableFile.h"
#include "MainComponent.h"

#include "AlineButton.h"
#include "FirmwareTransfer.h"
#include "TxtLoader.h"
#include "UpdateFiles.h"

#include <cstring>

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
        m_sleepInhibitor.hold("Firmware is being written to the " + TxtLoader::getInstance()->getString(static_cast<unsigned int>(m_model + 1)));
    }
    else if (next != SEQ_UPDATING)
    {
        m_progressRelay.stop();
        m_sleepInhibitor.release();
    }
    updateCtrl();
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
            // sent while the ready screen showed, handled or still waiting, are dropped.
            m_pHidCtrl->discardInput();
            clearReply();
            m_replyEvent.reset();
            // Show the transfer before the worker sends its first report, so that a quick
            // first reply already finds SEQ_UPDATING and wakes the worker. The worker's own
            // post of the same state then only redraws it.
            updateSequence(SEQ_UPDATING);
            startThread();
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

void MainComponent::clearReply()
{
    const juce::SpinLock::ScopedLockType lock(m_replyLock);
    std::memset(m_reply, 0, sizeof(m_reply));
}

void MainComponent::clearReplyAndWakeWorker()
{
    clearReply();
    m_replyEvent.signal(); // a cleared reply has code 0, which fails any waiting transfer
}

void MainComponent::abortTransfer()
{
    clearReplyAndWakeWorker();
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
        clearReplyAndWakeWorker(); // a controller that reconnects mid-transfer has lost it
    else
        postSequence(SEQ_READY);
}

void MainComponent::removalCallBack()
{
    m_deviceVersion = -1;
    if (m_sequence == SEQ_UPDATING)
        clearReplyAndWakeWorker();
    else
        postSequence(SEQ_NOT_CONNECTED);
}

void MainComponent::inputCallBack()
{
    const unsigned char* data = m_pHidCtrl->getData();
    const int length = juce::jmin(m_pHidCtrl->getLength(), Report::replySize);
    if (data == nullptr || length <= 0)
        return;
    {
        const juce::SpinLock::ScopedLockType lock(m_replyLock);
        std::memcpy(m_reply, data, static_cast<size_t>(length));
    }
    if (m_sequence == SEQ_UPDATING)
        m_replyEvent.signal();
}

bool MainComponent::receiveReply(int timeoutMs, unsigned char* reply)
{
    if (!m_replyEvent.wait(timeoutMs))
        return false;
    m_replyEvent.reset();
    const juce::SpinLock::ScopedLockType lock(m_replyLock);
    std::memcpy(reply, m_reply, Report::replyBytesRead);
    return true;
}

void MainComponent::run()
{
    postSequence(SEQ_UPDATING);
    FirmwareTransfer::Link link;
    link.send = [this](const unsigned char* report, int size) {
        return m_pHidCtrl->setData(report, static_cast<unsigned int>(size));
    };
    link.receive = [this](int timeoutMs, unsigned char* reply) { return receiveReply(timeoutMs, reply); };
    link.progress = [this](double value) { m_progress.store(value); };

    FirmwareTransfer transfer(getExecutableFile().getParentDirectory(), m_model, m_recordCount, m_validated,
                              std::move(link));
    const bool succeeded = transfer.run();
    postSequence(succeeded ? SEQ_COMPLETE : SEQ_ERROR);
}
