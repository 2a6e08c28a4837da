#pragma once

// The device a transport has opened for the policy. Shared between the message thread and the
// thread that sends, so that a removal that overlaps a send cannot close the device under the
// sender: it closes when its last holder lets go.
class HidConnection
{
public:
    virtual ~HidConnection() = default;

    // Any thread: sends `size` bytes as one output report with report ID 0; blocks until the
    // device took it or refused it.
    virtual bool write(const unsigned char* data, unsigned int size) = 0;
    // On the thread that waits for replies: puts the reports that are still on their way into
    // the mailbox now. A transport whose reports reach the mailbox only through the message
    // thread has nothing to add here.
    virtual void collectInput() = 0;
};
