#include "platform/threads/CallWithin.h"

#include "platform/threads/MainThread.h"

#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>

#include <algorithm>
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

std::shared_ptr<TCallState> StartCall(std::function<void()> Call)
{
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
    return State;
}

enum class TWaitEnd { Returned, TimedOut, CutShort };

// Serves the main thread's events until the call returns or Ms pass.
TWaitEnd WaitFor(TCallState& State, int Ms)
{
    QEventLoop Wait;
    QTimer Deadline;
    Deadline.setSingleShot(true);
    QObject::connect(&Deadline, &QTimer::timeout, &Wait, &QEventLoop::quit);
    std::unique_lock<std::mutex> Guard(State.Lock);
    if (!State.Done) {
        State.Wait = &Wait;
        Deadline.start(std::max(Ms, 0));
        Guard.unlock();
        Wait.exec(QEventLoop::ExcludeUserInputEvents);
        Guard.lock();
        State.Wait = nullptr;
    }
    if (State.Done)
        return TWaitEnd::Returned;
    // An event loop that ends before its deadline was told to end with every other loop.
    return Deadline.isActive() ? TWaitEnd::CutShort : TWaitEnd::TimedOut;
}

bool Returned(TCallState& State)
{
    std::lock_guard<std::mutex> Guard(State.Lock);
    return State.Done;
}

// The call has returned: true, or its exception thrown again.
bool Finish(TCallState& State)
{
    std::lock_guard<std::mutex> Guard(State.Lock);
    if (State.Error)
        std::rethrow_exception(State.Error);
    return true;
}

}  // namespace

bool CallWithin(int Ms, std::function<void()> Call)
{
    Q_ASSERT(IsMainThread());
    const std::shared_ptr<TCallState> State = StartCall(std::move(Call));
    if (WaitFor(*State, Ms) != TWaitEnd::Returned)
        return false;
    return Finish(*State);
}

bool CallAsking(int AskAfterMs, int LimitMs, TCallQuestion& Question, std::function<void()> Call)
{
    Q_ASSERT(IsMainThread());
    const std::shared_ptr<TCallState> State = StartCall(std::move(Call));
    QElapsedTimer Since;
    Since.start();
    const auto Left = [&] { return LimitMs - Since.elapsed(); };
    for (;;) {
        if (Left() <= 0)
            return false;
        switch (WaitFor(*State, int(std::min<qint64>(AskAfterMs, Left())))) {
        case TWaitEnd::Returned:
            return Finish(*State);
        case TWaitEnd::CutShort:
            return false;
        case TWaitEnd::TimedOut:
            break;
        }
        if (Left() <= 0)
            return false;
        // The question goes as soon as it has nothing more to ask.
        QTimer Watch;
        Watch.setInterval(20);
        QObject::connect(&Watch, &QTimer::timeout, [&] {
            if (Returned(*State) || Left() <= 0)
                Question.Close();
        });
        Watch.start();
        const bool EndWait = Question.Ask();
        Watch.stop();
        if (Returned(*State))
            return Finish(*State);
        if (EndWait)
            return false;
    }
}

}  // namespace plat
