/*
 * Implements TThread over std::thread with a shared TState held by the object, the worker and the
 * posted completion, so any of them may be the last to go. Run records the kernel thread id, runs
 * Execute, stores its result and exception message under the lock, sets Finished, wakes waiters
 * and the main thread, and posts Complete. Complete runs on the main thread: it joins, calls
 * OnTerminate and may delete the object. Owner links the state to a live object, and the
 * destructor clears it so a late completion does nothing.
 */
#include "platform/threads/Thread.h"

#include "platform/messages/ApplicationException.h"
#include "platform/rtl/SysUtils.h"
#include "platform/threads/MainThread.h"
#include "platform/threads/MainThreadQueue.h"

#include <atomic>
#include <condition_variable>
#include <mutex>

#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace plat {

namespace {

// The program's nice value when it started; priorities are set relative to it.
const int BaseNice = getpriority(PRIO_PROCESS, 0);

int NiceOf(TThreadPriority Priority)
{
    // Indexed in TThreadPriority order and then clamped to the nice range; with BaseNice 5,
    // tpHigher gives 0 and tpIdle gives 24, clamped to 19.
    static constexpr int Offsets[] = {19, 10, 5, 0, -5, -10, -20};
    const int Nice = BaseNice + Offsets[Priority];
    return Nice < -20 ? -20 : Nice > 19 ? 19 : Nice;
}

void ApplyPriority(pid_t Tid, TThreadPriority Priority)
{
    // Fails without privileges for a raise; the thread then keeps its priority.
    if (Tid != 0)
        setpriority(PRIO_PROCESS, static_cast<id_t>(Tid), NiceOf(Priority));
}

}  // namespace

// Shared by the object, its worker and its posted completion, so that each can outlive the others.
struct TThread::TState {
    std::mutex Lock;
    std::condition_variable Changed;
    std::atomic<bool> Terminated{false};
    std::atomic<TThreadPriority> Priority{tpNormal};
    std::atomic<pid_t> Tid{0};
    std::atomic<bool> Started{false};
    std::atomic<bool> Finished{false};
    bool Held = false;     // guarded by Lock
    bool Holding = false;  // guarded by Lock
    int ReturnValue = 0;   // written by the worker before Finished
    QString FatalException;
    // Main thread only:
    TThread* Owner = nullptr;  // null once the object is destroyed
    // Set by the first Complete, so a completion runs its body once; WaitFor on the main thread
    // waits for this flag.
    bool CompletionStarted = false;
};

TThreadPriorityProperty& TThreadPriorityProperty::operator=(TThreadPriority Value)
{
    FOwner.SetPriority(Value);
    return *this;
}

TThreadPriorityProperty::operator TThreadPriority() const
{
    return FOwner.GetPriority();
}

TThread::TThread()
    : FState(std::make_shared<TState>())
    , FCalls(std::make_shared<detail::TCallGroup>())
{
    FState->Owner = this;
}

TThread::~TThread()
{
    // Cleared first so a completion still queued finds no owner and returns. Cancelling the group
    // then releases a worker blocked in Synchronize.
    FState->Owner = nullptr;
    detail::CancelGroup(FCalls);
    if (!FThread.joinable())
        return;
    Terminate();
    if (FThread.get_id() == std::this_thread::get_id()) {
        // Deleted from its own Execute: nothing can wait for it.
        FThread.detach();
        return;
    }
    if (IsMainThread()) {
        const std::shared_ptr<TState> State = FState;
        // A plain join on the main thread could block forever while the worker waits for a
        // main-thread call; pumping serves those calls until Execute has ended.
        detail::PumpUntil([&] { return State->Finished.load(); });
    }
    FThread.join();
}

void TThread::SetPriority(TThreadPriority Value)
{
    FState->Priority = Value;
    ApplyPriority(FState->Tid, Value);
}

TThreadPriority TThread::GetPriority() const
{
    return FState->Priority;
}

void TThread::Start()
{
    Q_ASSERT(!FState->Started);
    // exchange keeps a second Start harmless where Q_ASSERT is compiled out.
    if (FState->Started.exchange(true))
        return;
    FThread = std::thread([this] { Run(); });
}

void TThread::Run()
{
    // The worker's own reference keeps the state alive after a destructor that detaches or a
    // completion that deletes the object.
    const std::shared_ptr<TState> State = FState;
    // Stored so SetPriority from another thread can reach this kernel thread; it is zeroed again
    // before Finished is set.
    State->Tid = static_cast<pid_t>(syscall(SYS_gettid));
    ApplyPriority(State->Tid, State->Priority);
    QString Fatal;
    try {
        Execute();
    } catch (...) {
        // Caught here because an exception leaving a std::thread function ends the process.
        Fatal = CurrentExceptionMessage();
    }
    {
        std::lock_guard<std::mutex> Guard(State->Lock);
        State->FatalException = Fatal;
        State->ReturnValue = ReturnValue;
        State->Tid = 0;
    }
    State->Finished = true;
    State->Changed.notify_all();
    // Makes a PumpUntil in the destructor or WaitFor test Finished at once.
    detail::WakeMainThread();
    // The last step that may touch the object: after it the completion may delete it.
    PostToMainThread([State] { Complete(State); });
}

void TThread::Complete(const std::shared_ptr<TState>& State)
{
    TThread* Self = State->Owner;
    if (!Self || State->CompletionStarted)
        return;
    State->CompletionStarted = true;
    // The worker posts this completion as its last step, so the join returns promptly. It also
    // keeps the std::thread from being destroyed while still joinable when the object is deleted
    // below.
    if (Self->FThread.joinable())
        Self->FThread.join();
    if (Self->OnTerminate) {
        try {
            Self->OnTerminate(Self);
        } catch (...) {
            HandleApplicationException(CurrentExceptionMessage());
        }
    }
    // OnTerminate may have deleted the object.
    if (State->Owner == Self && Self->FreeOnTerminate)
        delete Self;
}

void TThread::Terminate()
{
    // Taking and dropping the lock between setting the flag and notifying means a CheckHold that
    // has tested Terminated but not yet begun waiting cannot miss the wake-up.
    FState->Terminated = true;
    {
        std::lock_guard<std::mutex> Guard(FState->Lock);
    }
    FState->Changed.notify_all();
}

bool TThread::Terminated() const
{
    return FState->Terminated;
}

int TThread::WaitFor()
{
    const std::shared_ptr<TState> State = FState;
    // The completion run inside this wait would delete a self-freeing object.
    Q_ASSERT(!(IsMainThread() && FreeOnTerminate));
    if (!State->Started)
        return State->ReturnValue;
    // It waits for the completion, or for Finished alone when the object was destroyed meanwhile,
    // because its completion is then dropped and never sets CompletionStarted.
    if (IsMainThread()) {
        // The completion is queued right after Finished; it runs inside this wait.
        detail::PumpUntil([&] { return State->CompletionStarted || (State->Owner == nullptr && State->Finished); });
    } else {
        std::unique_lock<std::mutex> Guard(State->Lock);
        State->Changed.wait(Guard, [&] { return State->Finished.load(); });
    }
    std::lock_guard<std::mutex> Guard(State->Lock);
    return State->ReturnValue;
}

bool TThread::Started() const
{
    return FState->Started;
}

bool TThread::Finished() const
{
    return FState->Finished;
}

QString TThread::FatalException() const
{
    std::lock_guard<std::mutex> Guard(FState->Lock);
    return FState->FatalException;
}

void TThread::Hold()
{
    std::lock_guard<std::mutex> Guard(FState->Lock);
    FState->Held = true;
}

void TThread::Release()
{
    {
        std::lock_guard<std::mutex> Guard(FState->Lock);
        FState->Held = false;
    }
    FState->Changed.notify_all();
}

bool TThread::Held() const
{
    std::lock_guard<std::mutex> Guard(FState->Lock);
    return FState->Held;
}

bool TThread::IsHolding() const
{
    std::lock_guard<std::mutex> Guard(FState->Lock);
    return FState->Holding;
}

void TThread::CheckHold()
{
    std::unique_lock<std::mutex> Guard(FState->Lock);
    if (!FState->Held || FState->Terminated)
        return;
    // Holding is true only while the worker waits, which is what IsHolding reports; Release and
    // Terminate both notify Changed.
    FState->Holding = true;
    FState->Changed.wait(Guard, [&] { return !FState->Held || FState->Terminated; });
    FState->Holding = false;
}

void TThread::Synchronize(std::function<void()> Call)
{
    // Whether the call was dropped is not reported; Synchronize simply returns.
    detail::RunBlocking(std::move(Call), FCalls);
}

void TThread::Queue(std::function<void()> Call)
{
    detail::Post(std::move(Call), FCalls);
}

void TThread::Synchronize(TThread* Thread, std::function<void()> Call)
{
    // A null Thread means the caller has no thread object, so the call goes through the ungrouped
    // queue and is never dropped with a group.
    if (Thread)
        Thread->Synchronize(std::move(Call));
    else
        RunOnMainThread(std::move(Call));
}

void TThread::Queue(TThread* Thread, std::function<void()> Call)
{
    if (Thread)
        Thread->Queue(std::move(Call));
    else
        PostToMainThread(std::move(Call));
}

}  // namespace plat
