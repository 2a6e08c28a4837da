#include "HidCtrl.h"

#include <algorithm>
#include <cstring>

namespace
{
HidCtrl::BackendFactory& backendFactory()
{
    static HidCtrl::BackendFactory factory;
    return factory;
}
}

void HidCtrl::setBackendFactory(BackendFactory factory)
{
    backendFactory() = std::move(factory);
}

HidCtrl::~HidCtrl()
{
    finalize();
}

bool HidCtrl::initialize(HidHandler* handler, int model)
{
    m_pHandler = handler;
    const auto& factory = backendFactory();
    m_pBackend = factory ? factory() : createPlatformHidBackend();

    m_state = HID_STATE_NONE;
    m_version = 0;
    m_openFailure = OpenFailure::none;
    std::memset(m_data, 0, sizeof(m_data));
    m_length = 0;

    if (m_pBackend == nullptr || !m_pBackend->initialize(this, model, m_replies))
    {
        finalize();
        return false;
    }

    // The controller present at start is learnt from the snapshot, not from a call-back.
    m_state = deviceMatching() ? HID_STATE_MATCHED : HID_STATE_NONE;
    if (m_state == HID_STATE_MATCHED)
    {
        m_version = deviceVersion();
        m_length = static_cast<int>(deviceInput(m_data, Report::replySize));
    }
    m_openFailure = deviceOpenFailure();
    return true;
}

void HidCtrl::finalize()
{
    m_pHandler = nullptr;
    if (m_pBackend != nullptr)
    {
        m_pBackend->finalize();
        m_pBackend.reset();
    }
}

bool HidCtrl::sendReport(const unsigned char* data, unsigned int size)
{
    // A removal on the message thread may set the state to none at any moment: mark the
    // output only while a device is still held, so that a removed controller never reads as
    // connected again.
    int state = m_state.load();
    do
    {
        if (state == HID_STATE_NONE)
            return false;
    } while (!m_state.compare_exchange_weak(state, HID_STATE_SENT));

    return deviceOutput(data, size);
}

void HidCtrl::discardInput()
{
    if (m_pBackend != nullptr)
        m_pBackend->deviceDiscardInput();
    std::memset(m_data, 0, sizeof(m_data));
    m_length = 0;
    m_replies.clear();
}

bool HidCtrl::receiveData(int timeoutMs, unsigned char* reply)
{
    if (m_replies.take(timeoutMs, reply))
        return true;
    // A process stopped or starved for longer than the wait (Ctrl+Z, a debugger) runs out of
    // time the moment it continues, before its reader had a turn: a reply that came meanwhile
    // is still a reply.
    if (m_pBackend != nullptr)
        m_pBackend->deviceCollectInput();
    return m_replies.take(0, reply);
}

void HidCtrl::dropReplies()
{
    if (m_pBackend != nullptr)
        m_pBackend->deviceCollectInput();
    m_replies.clear();
}

void HidCtrl::failReceive()
{
    m_replies.fail();
}

void HidCtrl::removalCallBack()
{
    m_state = HID_STATE_NONE;
    m_version = 0;
    m_openFailure = deviceOpenFailure();
    std::memset(m_data, 0, sizeof(m_data));
    m_length = 0;
    if (m_pHandler != nullptr)
        m_pHandler->removalCallBack();
}

void HidCtrl::matchingCallBack()
{
    m_state = HID_STATE_MATCHED;
    m_version = deviceVersion();
    m_openFailure = OpenFailure::none;
    m_length = static_cast<int>(deviceInput(m_data, Report::replySize));
    if (m_pHandler != nullptr)
        m_pHandler->matchingCallBack();
}

void HidCtrl::inputCallBack()
{
    constexpr unsigned int kept = Report::replySize;
    unsigned char scratch[kept];
    const unsigned int length = std::min(deviceInput(scratch, kept), kept);
    std::memcpy(m_data, scratch, length);
    m_length = static_cast<int>(length);
    if (m_pHandler != nullptr)
        m_pHandler->inputCallBack();
}

void HidCtrl::openFailureCallBack()
{
    m_openFailure = deviceOpenFailure();
    if (m_pHandler != nullptr)
        m_pHandler->openFailureCallBack();
}

bool HidCtrl::deviceMatching()
{
    return m_pBackend != nullptr && m_pBackend->deviceMatching();
}

OpenFailure HidCtrl::deviceOpenFailure()
{
    return m_pBackend != nullptr ? m_pBackend->deviceOpenFailure() : OpenFailure::none;
}

int HidCtrl::deviceVersion()
{
    return m_pBackend != nullptr ? m_pBackend->deviceVersion() : 0;
}

unsigned int HidCtrl::deviceInput(unsigned char* buffer, unsigned int size)
{
    if (buffer == nullptr || size == 0 || m_pBackend == nullptr)
        return 0;

    std::memset(buffer, 0, size);
    return m_pBackend->deviceInput(buffer, size);
}

bool HidCtrl::deviceOutput(const unsigned char* data, unsigned int size)
{
    return m_pBackend != nullptr && m_pBackend->deviceOutput(data, size);
}
