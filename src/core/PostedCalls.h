#pragma once
// Calls handed from any thread to the thread an object lives on. The calls sit
// in a list under a standard mutex and a payload-free event wakes the object;
// its handler takes the list under the same mutex before touching anything.
// So the hand-over is visible to ThreadSanitizer, which cannot see the lock
// inside Qt's event queue: every answer a worker gives this way is checked.

#include <QObject>
#include <deque>
#include <functional>
#include <mutex>

class TPostedCalls : public QObject {
public:
    TPostedCalls() = default;
    ~TPostedCalls() override;  // calls not yet run are dropped

    // Any thread: aCall runs later on this object's thread, in posting order.
    void Post(std::function<void()> aCall);

protected:
    bool event(QEvent* aEvent) override;

private:
    std::mutex FLock;
    std::deque<std::function<void()>> FCalls;
};
