#include "platform/threads/CallWithin.h"

#include "platform/threads/MainThread.h"

#include <QEventLoop>
#include <QTimer>

#include <exception>
#include <memory>
#include <mutex>
#include <thread>

namespace plat {

namespace {

// Shared by the waiting main thread and the call's thread, so that either may outlive the other.
struct TCallState {
    std::mutex Lock;
    bool Done = false;
    std::exception_ptr Error;
    QEventLoop* Wait = nullptr;  // the main thread's wait while it lasts
};

}  // namespace

bool CallWithin(int Ms, std::function<void()> Call)
{
    Q_ASSERT(IsMainThread());
    auto State = std::make_shared<TCallState>();
    std::thread([State, Call = std::move(Call)] {
        std::exception_ptr Error;
        try {
            Call();
        } catch (...) {
            Error = std::current_exception();
        }
        std::lock_guard<std::mutex> Guard(State->Lock);
        State->Error = Error;
        State->Done = true;
        // Posted while the wait exists; a posted call to an object destroyed before its turn is dropped.
        if (State->Wait)
            QMetaObject::invokeMethod(State->Wait, &QEventLoop::quit, Qt::QueuedConnection);
    }).detach();

    QEventLoop Wait;
    QTimer Deadline;
    Deadline.setSingleShot(true);
    QObject::connect(&Deadline, &QTimer::timeout, &Wait, &QEventLoop::quit);
    std::unique_lock<std::mutex> Guard(State->Lock);
    if (!State->Done) {
        State->Wait = &Wait;
        Deadline.start(Ms);
        Guard.unlock();
        Wait.exec(QEventLoop::ExcludeUserInputEvents);
        Guard.lock();
        State->Wait = nullptr;
    }
    if (!State->Done)
        return false;
    if (State->Error)
        std::rethrow_exception(State->Error);
    return true;
}

}  // namespace plat
