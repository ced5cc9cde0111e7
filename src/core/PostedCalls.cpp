#include "core/PostedCalls.h"

#include <QCoreApplication>
#include <QEvent>
#include <memory>

namespace {

const QEvent::Type kRunPostedCalls = QEvent::Type(QEvent::registerEventType());

}  // namespace

TPostedCalls::~TPostedCalls()
{
    std::lock_guard<std::mutex> lock(FLock);
    FCalls.clear();
}

void TPostedCalls::Post(std::function<void()> aCall)
{
    // the event is made under the lock too: its memory is then handed over with the calls
    std::lock_guard<std::mutex> lock(FLock);
    FCalls.push_back(std::move(aCall));
    QCoreApplication::postEvent(this, std::make_unique<QEvent>(kRunPostedCalls).release());
}

bool TPostedCalls::event(QEvent* aEvent)
{
    std::deque<std::function<void()>> calls;
    {
        std::lock_guard<std::mutex> lock(FLock);  // before the event is looked at
        if (aEvent->type() != kRunPostedCalls)
            return QObject::event(aEvent);
        calls.swap(FCalls);
    }
    for (const auto& call : calls)
        call();
    return true;
}
