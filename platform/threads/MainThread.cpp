/*
 * Moves calls from other threads onto the main thread through one process-wide queue guarded by a
 * single mutex and condition variable. Posting appends a numbered call and asks the application's
 * event loop to run ProcessMainThreadCalls. Blocking callers wait on the condition variable until
 * the main thread has run or dropped their call, and get its exception back. A call is dropped
 * when its group was cancelled or the object or weak pointer it was posted against is gone.
 * PumpUntil lets main-thread code wait for a condition while still serving the queue.
 */
#include "platform/threads/MainThread.h"

#include "platform/messages/ApplicationException.h"
#include "platform/rtl/SysUtils.h"
#include "platform/threads/MainThreadQueue.h"

#include <QCoreApplication>
#include <QPointer>

#include <chrono>
#include <condition_variable>
#include <deque>
#include <exception>
#include <mutex>
#include <thread>

namespace plat {

namespace {

// The thread that ran the static initialisers, which is the thread that creates the QCoreApplication.
const std::thread::id StartThread = std::this_thread::get_id();

// Done with Ran false means the call was dropped and never ran; Error holds what a run call threw,
// for the waiting thread to rethrow.
struct TSyncState {
    bool Done = false;  // guarded by the queue's lock
    bool Ran = false;
    std::exception_ptr Error;
};

struct TPendingCall {
    quint64 Seq = 0;
    std::function<void()> Call;
    std::function<bool()> Alive;  // empty: always alive
    std::shared_ptr<detail::TCallGroup> Group;
    std::shared_ptr<TSyncState> Sync;  // blocking calls only
};

class TQueue {
public:
    std::mutex Lock;
    std::condition_variable Changed;
    std::deque<TPendingCall> Calls;
    quint64 NextSeq = 0;
    // Changed only by WakeMainThread, to end a PumpUntil wait that has no queued call behind it.
    quint64 WakeCount = 0;
};

// Never destroyed: workers may still post while static objects are being torn down.
TQueue& Queue()
{
    static TQueue* Instance = new TQueue;
    return *Instance;
}

void WakeEventLoop()
{
    // One queued invocation per queued call; without an application object nothing is posted, and
    // calls wait for an explicit ProcessMainThreadCalls or PumpUntil.
    if (QCoreApplication* App = QCoreApplication::instance())
        QMetaObject::invokeMethod(App, [] { ProcessMainThreadCalls(); }, Qt::QueuedConnection);
}

// Queues the call; false when its group is cancelled (a blocking call is then marked done).
bool Enqueue(TPendingCall Item)
{
    TQueue& Q = Queue();
    {
        std::lock_guard<std::mutex> Guard(Q.Lock);
        // Checked under the lock CancelGroup sets the flag under, so a call is either refused here
        // or removed by CancelGroup, never left queued.
        if (Item.Group && Item.Group->Cancelled) {
            if (Item.Sync)
                Item.Sync->Done = true;
            return false;
        }
        Item.Seq = ++Q.NextSeq;
        Q.Calls.push_back(std::move(Item));
    }
    Q.Changed.notify_all();
    WakeEventLoop();
    return true;
}

enum class TRun { None, Ran, Dropped };

// Runs the oldest queued call whose number is at most Limit.
TRun RunOne(quint64 Limit)
{
    TQueue& Q = Queue();
    TPendingCall Item;
    bool Dropped = false;
    {
        std::lock_guard<std::mutex> Guard(Q.Lock);
        if (Q.Calls.empty() || Q.Calls.front().Seq > Limit)
            return TRun::None;
        Item = std::move(Q.Calls.front());
        Q.Calls.pop_front();
        Dropped = Item.Group && Item.Group->Cancelled;
    }
    // The receiver is checked just before the call, on the main thread, so a receiver destroyed
    // after posting drops the call; both run outside the lock.
    if (!Dropped && Item.Alive && !Item.Alive())
        Dropped = true;
    std::exception_ptr Error;
    if (!Dropped) {
        try {
            Item.Call();
        } catch (...) {
            // A posted call's exception goes to the application handler; a blocking call's is
            // carried back to its waiting thread instead.
            if (Item.Sync)
                Error = std::current_exception();
            else
                HandleApplicationException(CurrentExceptionMessage());
        }
    }
    if (Item.Sync) {
        {
            std::lock_guard<std::mutex> Guard(Q.Lock);
            Item.Sync->Error = Error;
            Item.Sync->Ran = !Dropped;
            Item.Sync->Done = true;
        }
        Q.Changed.notify_all();
    }
    return Dropped ? TRun::Dropped : TRun::Ran;
}

// Blocking call from a thread other than the main thread. Returns false when dropped.
bool WaitForCall(std::function<void()> Call, std::shared_ptr<detail::TCallGroup> Group)
{
    auto Sync = std::make_shared<TSyncState>();
    TPendingCall Item;
    Item.Call = std::move(Call);
    Item.Group = std::move(Group);
    Item.Sync = Sync;
    if (!QCoreApplication::instance())
        qWarning("plat::RunOnMainThread: no QCoreApplication; the call waits for ProcessMainThreadCalls");
    Enqueue(std::move(Item));
    TQueue& Q = Queue();
    std::unique_lock<std::mutex> Guard(Q.Lock);
    // Woken once RunOne or CancelGroup sets Done; a call dropped by its group returns false here
    // without having run.
    Q.Changed.wait(Guard, [&] { return Sync->Done; });
    if (Sync->Error)
        std::rethrow_exception(Sync->Error);
    return Sync->Ran;
}

}  // namespace

bool IsMainThread()
{
    return std::this_thread::get_id() == StartThread;
}

void RunOnMainThread(std::function<void()> Call)
{
    // On the main thread the call runs at once, since queuing it there would wait on itself.
    if (IsMainThread()) {
        Call();
        return;
    }
    WaitForCall(std::move(Call), nullptr);
}

void PostToMainThread(std::function<void()> Call)
{
    TPendingCall Item;
    Item.Call = std::move(Call);
    Enqueue(std::move(Item));
}

void PostToMainThread(const QObject* Receiver, std::function<void()> Call)
{
    TPendingCall Item;
    Item.Call = std::move(Call);
    Item.Alive = [Guard = QPointer<QObject>(const_cast<QObject*>(Receiver))] { return !Guard.isNull(); };
    Enqueue(std::move(Item));
}

void PostToMainThread(std::weak_ptr<const void> Guard, std::function<void()> Call)
{
    TPendingCall Item;
    Item.Call = std::move(Call);
    Item.Alive = [Guard = std::move(Guard)] { return !Guard.expired(); };
    Enqueue(std::move(Item));
}

int ProcessMainThreadCalls()
{
    Q_ASSERT(IsMainThread());
    quint64 Limit = 0;
    {
        TQueue& Q = Queue();
        std::lock_guard<std::mutex> Guard(Q.Lock);
        // Limit is the last number handed out, so calls posted by the calls run here wait for a
        // later round instead of keeping this loop going.
        Limit = Q.NextSeq;
    }
    int Count = 0;
    for (TRun Run = RunOne(Limit); Run != TRun::None; Run = RunOne(Limit)) {
        if (Run == TRun::Ran)
            ++Count;
    }
    return Count;
}

namespace detail {

bool RunBlocking(std::function<void()> Call, const std::shared_ptr<TCallGroup>& Group)
{
    if (IsMainThread()) {
        {
            std::lock_guard<std::mutex> Guard(Queue().Lock);
            if (Group && Group->Cancelled)
                return false;
        }
        Call();
        return true;
    }
    return WaitForCall(std::move(Call), Group);
}

void Post(std::function<void()> Call, std::shared_ptr<TCallGroup> Group)
{
    TPendingCall Item;
    Item.Call = std::move(Call);
    Item.Group = std::move(Group);
    Enqueue(std::move(Item));
}

void CancelGroup(const std::shared_ptr<TCallGroup>& Group)
{
    TQueue& Q = Queue();
    {
        std::lock_guard<std::mutex> Guard(Q.Lock);
        Group->Cancelled = true;
        // Blocking waiters of removed calls are marked done with Ran false and woken by the notify
        // below.
        for (auto It = Q.Calls.begin(); It != Q.Calls.end();) {
            if (It->Group == Group) {
                if (It->Sync)
                    It->Sync->Done = true;
                It = Q.Calls.erase(It);
            } else {
                ++It;
            }
        }
    }
    Q.Changed.notify_all();
}

void PumpUntil(const std::function<bool()>& Done)
{
    Q_ASSERT(IsMainThread());
    TQueue& Q = Queue();
    while (!Done()) {
        // No limit here: calls posted while pumping also run, so a wait for a chain of calls can
        // finish.
        if (RunOne(~quint64(0)) != TRun::None)
            continue;
        std::unique_lock<std::mutex> Guard(Q.Lock);
        const quint64 Seen = Q.WakeCount;
        // Wakes on a new call, on WakeMainThread, or after 10 ms at most, so Done is rechecked
        // even when what it tests changes without either.
        Q.Changed.wait_for(Guard, std::chrono::milliseconds(10), [&] { return !Q.Calls.empty() || Q.WakeCount != Seen; });
    }
}

void WakeMainThread()
{
    TQueue& Q = Queue();
    {
        std::lock_guard<std::mutex> Guard(Q.Lock);
        ++Q.WakeCount;
    }
    Q.Changed.notify_all();
}

}  // namespace detail

}  // namespace plat
