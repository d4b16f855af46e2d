#pragma once
// TThread: a worker thread in the manner of Delphi's TThread, over std::thread.
//
// Order of use (main thread): construct (the thread is created suspended: nothing runs yet); set
// Priority, OnTerminate and FreeOnTerminate; Start(). Execute() then runs on the worker. When it
// returns or throws, the completion runs on the main thread: OnTerminate(this) (FatalException() holds
// the message of an exception that ended Execute), then, with FreeOnTerminate, the object deletes
// itself. Completions run from the main thread's event loop, or inside WaitFor.
//
// Execute reaches the main thread only through Synchronize (blocking) and Queue (posted), and reads
// Terminated() and CheckHold() between blocks: no thread is ever killed. Terminate(), Hold() and
// Release() may be called from any thread.
//
// Deleting: a thread that frees itself is deleted by its completion; any other is deleted by its owner
// after WaitFor() (or from its OnTerminate). Deleting a thread that still runs is a last resort: the
// destructor terminates it, drops its pending Synchronize and Queue calls (a worker inside Synchronize
// returns without the call having run), waits for Execute to end while serving the main-thread queue,
// and drops the completion; the derived part of the object is already gone by then, so Execute must
// not be inside it.

#include <QString>

#include <functional>
#include <memory>
#include <thread>

namespace plat {

namespace detail {
struct TCallGroup;
}

enum TThreadPriority { tpIdle, tpLowest, tpLower, tpNormal, tpHigher, tpHighest, tpTimeCritical };

class TThread;

// Priority as a Delphi property: Thread->Priority = tpLower; TThreadPriority P = Thread->Priority.
class TThreadPriorityProperty {
public:
    TThreadPriorityProperty(const TThreadPriorityProperty&) = delete;
    TThreadPriorityProperty& operator=(const TThreadPriorityProperty&) = delete;
    TThreadPriorityProperty& operator=(TThreadPriority Value);
    operator TThreadPriority() const;

private:
    friend class TThread;
    explicit TThreadPriorityProperty(TThread& Owner)
        : FOwner(Owner)
    {
    }
    TThread& FOwner;
};

class TThread {
public:
    TThread();
    virtual ~TThread();
    TThread(const TThread&) = delete;
    TThread& operator=(const TThread&) = delete;

    // Completion handler, run on the main thread after Execute returned or threw. Set before Start.
    std::function<void(TThread*)> OnTerminate;
    // Delete the object on the main thread after OnTerminate. Set before Start.
    bool FreeOnTerminate = false;
    // Scheduling priority (a nice value from 19 for tpIdle down to -20 for tpTimeCritical, relative
    // to the program's own; raising above the program's needs privileges and is otherwise ignored).
    // May be changed while the thread runs.
    TThreadPriorityProperty Priority{*this};
    void SetPriority(TThreadPriority Value);
    TThreadPriority GetPriority() const;

    // Starts Execute on a new thread. Once only.
    void Start();
    // Asks Execute to stop: sets Terminated() and ends a wait in CheckHold().
    void Terminate();
    bool Terminated() const;

    // Waits until Execute has ended and returns ReturnValue. On the main thread it keeps running the
    // queued main-thread calls meanwhile (so a worker inside Synchronize is served) and returns after
    // the completion has run; on another thread it returns when Execute has ended. Not for a thread
    // that frees itself. Returns at once for a thread never started.
    int WaitFor();

    bool Started() const;
    // Execute has returned (or thrown).
    bool Finished() const;
    // Message of the exception that ended Execute; empty when it returned normally. Valid in OnTerminate.
    QString FatalException() const;

    // Cooperative hold, in place of suspending: after Hold() the worker stops at its next CheckHold()
    // and stays there until Release() or Terminate().
    void Hold();
    void Release();
    bool Held() const;
    // The worker is waiting in CheckHold() now.
    bool IsHolding() const;

    // Delphi's class forms: Synchronize or Queue on behalf of Thread (any thread object, so that code
    // outside the class can call them); with a null Thread, RunOnMainThread or PostToMainThread.
    static void Synchronize(TThread* Thread, std::function<void()> Call);
    static void Queue(TThread* Thread, std::function<void()> Call);

protected:
    virtual void Execute() = 0;

    // Worker: runs Call on the main thread and waits for it (runs it at once when called on the main
    // thread). An exception of Call is thrown again here. Returns without running Call once the
    // object is being destroyed.
    void Synchronize(std::function<void()> Call);
    // Worker: posts Call to the main thread without waiting; dropped when the object is destroyed
    // before its turn.
    void Queue(std::function<void()> Call);
    // Worker, between blocks: waits while the thread is held; returns at once when terminated.
    void CheckHold();

    // Result handed to WaitFor; set by Execute.
    int ReturnValue = 0;

private:
    struct TState;
    void Run();
    static void Complete(const std::shared_ptr<TState>& State);

    std::shared_ptr<TState> FState;
    std::shared_ptr<detail::TCallGroup> FCalls;
    std::thread FThread;
};

}  // namespace plat
