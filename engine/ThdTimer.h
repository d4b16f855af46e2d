#pragma once
// TThreadedTimer: a timer whose periods are measured by a worker thread on the monotonic clock, so
// that it ticks finely and evenly (the play cursor, the recording meters); its tick handler runs on
// the main thread.
//
// Threads: every property and the tick belong to the main thread. The timing thread only sleeps to
// the absolute end of each period, records the clock in NowTime and ThreadNextTime and posts the
// tick without waiting for it. While a posted tick has not run, no further tick is posted: a slow
// handler makes ticks coalesce, never queue up. The thread sleeps while the timer cannot tick
// (disabled, interval 0 or no handler), and a destroyed timer's pending tick is dropped.

#include "engine/NotifyEvent.h"
#include "platform/threads/Thread.h"

#include <QObject>
#include <QtGlobal>

#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>

class TThreadedTimer;

class TTimerThread : public plat::TThread {
public:
    explicit TTimerThread(TThreadedTimer& Timer);

    // Main thread: the period, and whether the thread is to tick. A new period starts now.
    void Update(quint16 Interval, bool Run);
    // Any thread: ends Execute at once.
    void Stop();

protected:
    void Execute() override;

private:
    // Main thread: the posted tick.
    void DoTick();

    TThreadedTimer& FTimer;
    std::mutex FMutex;  // guards the four fields below
    std::condition_variable FChanged;
    quint16 FInterval = 0;
    bool FRun = false;
    bool FRestart = false;
    bool FStop = false;
    std::atomic<bool> FTickPending{false};
};

class TThreadedTimer : public QObject {
public:
    // Enabled, Interval 1000 ms, no handler, normal priority; the thread is made but not running.
    explicit TThreadedTimer(QObject* Owner = nullptr);
    // Stops the thread and waits for it; a tick posted and not yet run is dropped.
    ~TThreadedTimer() override;
    TThreadedTimer(const TThreadedTimer&) = delete;
    TThreadedTimer& operator=(const TThreadedTimer&) = delete;

    bool Enabled() const { return FEnabled; }
    // Turning the timer on resets Elapsed to 0.
    void SetEnabled(bool Value);
    quint16 Interval() const { return FInterval; }
    void SetInterval(quint16 Value);
    const TNotifyEvent& OnTimer() const { return FOnTimer; }
    void SetOnTimer(TNotifyEvent Value);
    plat::TThreadPriority ThreadPriority() const { return FThreadPriority; }
    void SetThreadPriority(plat::TThreadPriority Value);

    // Milliseconds counted by ticks since the timer was last turned on.
    quint32 Elapsed() const { return FElapsed; }
    void SetElapsed(quint32 Value) { FElapsed = Value; }
    // The millisecond clock (low 32 bits) as the thread last read it, and where the current period
    // ends on it.
    quint32 NowTime() const { return FNowTime; }
    quint32 ThreadNextTime() const { return FThreadNextTime; }

    // Runs the thread when the timer can tick (Interval not 0, Enabled, a handler), else stops it.
    void UpdateTimer();
    // The tick: Elapsed grows by Interval, then the handler runs.
    void Timer();

private:
    friend class TTimerThread;
    bool CanTick() const;

    bool FEnabled = true;
    quint16 FInterval = 1000;
    TNotifyEvent FOnTimer;
    plat::TThreadPriority FThreadPriority = plat::tpNormal;
    quint32 FElapsed = 0;
    std::atomic<quint32> FNowTime{0};
    std::atomic<quint32> FThreadNextTime{0};
    std::unique_ptr<TTimerThread> FThread;
};
