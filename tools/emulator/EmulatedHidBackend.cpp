#include "EmulatedHidBackend.h"

#include <algorithm>
#include <cstring>

using Lock = std::lock_guard<std::mutex>;

EmulatedHidBackend::EmulatedHidBackend(ControllerEmulator& controller, Options options)
    : m_controller(controller), m_options(options), m_plugged(options.plugged),
      m_connection(options.plugged ? 1 : 0)
{
}

EmulatedHidBackend::~EmulatedHidBackend()
{
    finalize();
}

bool EmulatedHidBackend::initialize(HidHandler* handler, int model, ReplyMailbox& replies)
{
    const Lock lock(m_mutex);
    m_pHandler = handler;
    m_pReplies = &replies;
    m_model = model;
    return true;
}

bool EmulatedHidBackend::deviceMatching()
{
    const Lock lock(m_mutex);
    m_armed = true;
    if (m_held == 0 && m_plugged && m_options.model == m_model && m_options.refusal == OpenFailure::none)
        m_held = m_connection;
    return m_held != 0;
}

bool EmulatedHidBackend::refused() const
{
    return m_plugged && m_options.model == m_model && m_options.refusal != OpenFailure::none;
}

OpenFailure EmulatedHidBackend::deviceOpenFailure()
{
    const Lock lock(m_mutex);
    return refused() ? m_options.refusal : OpenFailure::none;
}

int EmulatedHidBackend::deviceVersion()
{
    const Lock lock(m_mutex);
    return m_held != 0 ? m_options.version : 0;
}

unsigned int EmulatedHidBackend::deviceInput(unsigned char* buffer, unsigned int size)
{
    const Lock lock(m_mutex);
    if (m_held == 0)
        return 0;
    const unsigned int length = std::min(size, m_inputLength);
    std::memcpy(buffer, m_input, length);
    return length;
}

bool EmulatedHidBackend::deviceOutput(const unsigned char* data, unsigned int size)
{
    int connection = 0;
    ControllerEmulator::Response response;
    {
        // The controller takes the report under the cable's lock, so a pull of the cable comes
        // either before the report (which is then not sent) or after it (the controller had
        // it before it lost power), never between the check and the delivery.
        const Lock lock(m_mutex);
        if (m_held == 0 || m_held != m_connection || !m_plugged)
            return false;
        connection = m_held;
        response = m_controller.receive(data, static_cast<int>(size));
    }
    if (response.sendFails)
        return false;

    if (response.answers)
        post(m_options.latencyMs + response.delayMs, connection, std::move(response.reply));
    if (response.action != ControllerEmulator::Action::NONE)
        unplug();
    if (response.action == ControllerEmulator::Action::REPLUG)
        plug();
    return true;
}

void EmulatedHidBackend::deviceDiscardInput()
{
    const Lock lock(m_mutex);
    ++m_inputBatch;
    m_inputLength = 0;
}

void EmulatedHidBackend::deviceCollectInput()
{
    // Answers reach the mailbox on the message thread, where they are posted: none waits elsewhere.
}

void EmulatedHidBackend::sendInput(const std::vector<uint8_t>& report)
{
    int connection = 0;
    {
        const Lock lock(m_mutex);
        if (!m_plugged)
            return;
        connection = m_connection;
    }
    post(0, connection, report);
}

void EmulatedHidBackend::post(int delayMs, int connection, std::vector<uint8_t> report)
{
    int batch = 0;
    {
        const Lock lock(m_mutex);
        batch = m_inputBatch;
    }
    m_poster.post(delayMs, [this, connection, batch, report = std::move(report)] { answered(connection, batch, report); });
}

void EmulatedHidBackend::finalize()
{
    const Lock lock(m_mutex);
    m_pHandler = nullptr;
    m_pReplies = nullptr;
    m_armed = false;
    m_held = 0;
}

void EmulatedHidBackend::plug()
{
    int connection = 0;
    {
        const Lock lock(m_mutex);
        if (m_plugged)
            return;
        m_plugged = true;
        connection = ++m_connection;
    }
    m_poster.post(0, [this, connection] { arrived(connection); });
}

void EmulatedHidBackend::unplug()
{
    int connection = 0;
    {
        const Lock lock(m_mutex);
        if (!m_plugged)
            return;
        m_controller.restart();
        m_plugged = false;
        connection = m_connection;
    }
    m_poster.post(0, [this, connection] { removed(connection); });
}

void EmulatedHidBackend::arrived(int connection)
{
    HidHandler* handler = nullptr;
    bool taken = false;
    {
        const Lock lock(m_mutex);
        if (m_pHandler == nullptr || !m_armed || m_held != 0 || !m_plugged || m_connection != connection
            || m_options.model != m_model)
            return;
        taken = !refused();
        if (taken)
            m_held = connection;
        handler = m_pHandler;
    }
    if (taken)
        handler->matchingCallBack();
    else
        handler->openFailureCallBack();
}

void EmulatedHidBackend::removed(int connection)
{
    HidHandler* handler = nullptr;
    bool wasHeld = false;
    {
        const Lock lock(m_mutex);
        wasHeld = m_held == connection;
        // A refused controller that leaves takes its reason along.
        const bool wasRefused = !wasHeld && m_armed && m_options.model == m_model
                                && m_options.refusal != OpenFailure::none && m_connection == connection;
        if (!wasHeld && !wasRefused)
            return;
        if (wasHeld)
        {
            m_held = 0;
            m_inputLength = 0; // the next controller taken has sent nothing yet
        }
        handler = m_pHandler;
    }
    if (handler == nullptr)
        return;
    if (wasHeld)
        handler->removalCallBack();
    else
        handler->openFailureCallBack();
}

void EmulatedHidBackend::answered(int connection, int batch, const std::vector<uint8_t>& reply)
{
    HidHandler* handler = nullptr;
    {
        const Lock lock(m_mutex);
        if (m_pHandler == nullptr || m_held != connection || !m_plugged || m_connection != connection)
            return; // the controller left the bus before its answer
        if (batch != m_inputBatch)
            return; // discarded on its way
        m_inputLength = static_cast<unsigned int>(std::min(reply.size(), sizeof m_input));
        std::copy_n(reply.begin(), m_inputLength, m_input); // an empty answer has no data pointer
        // Under the lock, so that a discard on another thread comes before the answer or after
        // it is in the mailbox.
        if (m_pReplies != nullptr)
            m_pReplies->put(m_input, m_inputLength);
        handler = m_pHandler;
    }
    handler->inputCallBack();
}
