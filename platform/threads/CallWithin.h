#pragma once
// A call that may never return (a call into foreign code), made from the main thread without the
// main thread waiting on it for good.

#include <functional>

namespace plat {

// Main thread: runs Call on a thread of its own and waits for it at most Ms milliseconds, serving the
// main thread's events meanwhile (timers, paints, queued calls; user input waits until the call ends).
// True once Call has returned; an exception it threw is thrown again here. False when it has not
// returned in time: it is then left to itself, and its thread ends whenever Call does. Call must
// therefore own, or share with the caller, everything it touches, and the caller must keep whatever
// Call may still reach.
bool CallWithin(int Ms, std::function<void()> Call);

}  // namespace plat
