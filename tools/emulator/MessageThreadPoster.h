#pragma once

#include <functional>
#include <memory>

// Posts events to the message thread on behalf of an object, at once or after a delay; events
// still on their way when the poster is destroyed are dropped. Post from any thread; destroy it
// on the message thread, where the events run, so that the two never overlap.
class MessageThreadPoster
{
public:
    void post(int delayMs, std::function<void()> event);

private:
    const std::shared_ptr<int> m_alive = std::make_shared<int>(0);
};
