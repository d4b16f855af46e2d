#pragma once
// Calls carried onto the main thread (the QCoreApplication's thread).
//
// Every call goes through one first-in, first-out queue that the main thread empties from its event
// loop (each call posted also posts a queued wake-up to qApp), from ProcessMainThreadCalls, and while it
// waits in TThread::WaitFor; so a worker blocked in RunOnMainThread is served even when the main thread
// is itself waiting for that worker. Calls run in the order they were made.
//
// An exception thrown by a blocking call is thrown again in the thread that made it; one thrown by a
// posted call goes to the application's exception handler (messages/ApplicationException.h).

#include <functional>
#include <memory>

class QObject;

namespace plat {

// True on the thread that started the program, which is the thread that creates the QCoreApplication.
bool IsMainThread();

// Runs Call on the main thread and returns when it has run. On the main thread it runs at once.
void RunOnMainThread(std::function<void()> Call);

// Queues Call for the main thread and returns at once (also on the main thread: it runs later, from the
// event loop, never inside this function).
void PostToMainThread(std::function<void()> Call);
// The same, dropped (never run) when Receiver has been destroyed by the time the call's turn comes.
void PostToMainThread(const QObject* Receiver, std::function<void()> Call);
// The same, dropped when Guard has expired by then.
void PostToMainThread(std::weak_ptr<const void> Guard, std::function<void()> Call);

// Main thread only: runs the calls queued before this call (not those they queue in turn); returns how
// many ran (dropped ones do not count).
int ProcessMainThreadCalls();

}  // namespace plat
