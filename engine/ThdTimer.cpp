/*
 * Main-thread setters go through UpdateTimer to TTimerThread::Update, which stores the interval
 * and run flag under the mutex and wakes Execute. Execute sleeps to absolute deadlines and, at
 * each one, queues DoTick to the main thread, which calls Timer only if CanTick still holds.
 * FTickPending is set by the thread and cleared by DoTick, so at most one tick is queued at a
 * time.
 */
#include "engine/ThdTimer.h"

#include <chrono>

namespace {

using Clock = std::chrono::steady_clock;

// The millisecond clock's reading at Time, as a 32-bit value (the monotonic clock in milliseconds).
quint32 ClockValue(Clock::time_point Time)
{
    // Truncation to 32 bits makes the value wrap after 2^32 ms, about 49.7 days.
    return quint32(quint64(std::chrono::duration_cast<std::chrono::milliseconds>(Time.time_since_epoch()).count()));
}

}  // namespace

// ---- TTimerThread -----------------------------------------------------------------------------------

TTimerThread::TTimerThread(TThreadedTimer& Timer)
    : FTimer(Timer)
{
}

void TTimerThread::Update(quint16 Interval, bool Run)
{
    {
        std::lock_guard Lock(FMutex);
        FInterval = Interval;
        FRun = Run;
        // FRestart wakes a pending wait_until and makes Execute start a fresh period from now.
        FRestart = true;
    }
    FChanged.notify_all();
}

void TTimerThread::Stop()
{
    Terminate();
    {
        std::lock_guard Lock(FMutex);
        FStop = true;
    }
    FChanged.notify_all();
}

void TTimerThread::Execute()
{
    std::unique_lock Lock(FMutex);
    Clock::time_point Next;
    while (!FStop) {
        if (!FRun || FInterval == 0) {
            FChanged.wait(Lock, [this] { return FStop || (FRun && FInterval > 0); });
            // After waking from idle, the first tick comes a whole period later.
            FRestart = true;
            continue;
        }
        const std::chrono::milliseconds Period(FInterval);
        if (FRestart) {
            FRestart = false;
            Next = Clock::now() + Period;
        }
        FTimer.FThreadNextTime = ClockValue(Next);
        // An absolute deadline on the monotonic clock: no drift, and no spinning.
        if (FChanged.wait_until(Lock, Next, [this] { return FStop || FRestart || !FRun; }))
            continue;
        const Clock::time_point Now = Clock::now();
        FTimer.FNowTime = ClockValue(Now);
        // With a 10 ms period and Next at 100, a wake at 103 gives 110; a wake at 125 gives 110 <=
        // 125, so Next becomes 135.
        Next += Period;
        if (Next <= Now)
            Next = Now + Period;  // behind by a whole period or more: skip what was missed
        // The mutex is released while queueing so Update and Stop are not blocked.
        if (!FTickPending.exchange(true)) {
            Lock.unlock();
            Queue([this] { DoTick(); });
            Lock.lock();
        }
    }
}

void TTimerThread::DoTick()
{
    struct TClearPending {
        std::atomic<bool>& Pending;
        // The destructor clears the flag even if the handler throws, so ticks resume.
        ~TClearPending() { Pending = false; }
    } Clear{FTickPending};
    // The timer may have been disabled after this tick was posted.
    if (FTimer.CanTick())
        FTimer.Timer();
}

// ---- TThreadedTimer ---------------------------------------------------------------------------------

TThreadedTimer::TThreadedTimer(QObject* Owner)
    : QObject(Owner)
    , FThread(std::make_unique<TTimerThread>(*this))
{
    FThread->Priority = FThreadPriority;
    FThread->Update(FInterval, false);
}

TThreadedTimer::~TThreadedTimer()
{
    FEnabled = false;
    FThread->Stop();
    FThread->WaitFor();
}

bool TThreadedTimer::CanTick() const
{
    return FInterval != 0 && FEnabled && FOnTimer;
}

void TThreadedTimer::SetEnabled(bool Value)
{
    if (Value == FEnabled)
        return;
    if (Value)
        FElapsed = 0;
    FEnabled = Value;
    UpdateTimer();
}

void TThreadedTimer::SetInterval(quint16 Value)
{
    if (Value == FInterval)
        return;
    FInterval = Value;
    UpdateTimer();
}

void TThreadedTimer::SetOnTimer(TNotifyEvent Value)
{
    FOnTimer = std::move(Value);
    UpdateTimer();
}

void TThreadedTimer::SetThreadPriority(plat::TThreadPriority Value)
{
    if (Value == FThreadPriority)
        return;
    FThreadPriority = Value;
    FThread->Priority = Value;
    UpdateTimer();
}

void TThreadedTimer::UpdateTimer()
{
    const bool Run = CanTick();
    FThread->Update(FInterval, Run);
    // The thread starts the first time the timer can tick; after that, Update alone idles or
    // resumes it.
    if (Run && !FThread->Started())
        FThread->Start();
}

void TThreadedTimer::Timer()
{
    // Ticks lost to coalescing add nothing, so Elapsed counts delivered ticks times Interval.
    FElapsed += FInterval;
    if (FOnTimer)
        FOnTimer(this);
}
