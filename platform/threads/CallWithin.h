#pragma once
// A call that may never return (a call into foreign code), made from the main thread without the
// main thread waiting on it for good.

#include <functional>

namespace plat {

// Main thread: runs Call on a thread of its own and waits for it at most Ms milliseconds, serving the
// main thread's events meanwhile (timers, paints, queued calls; user input waits until the call ends).
// True once Call has returned; an exception it threw is thrown again here. False when it has not
// returned in time, or when the event loops were told to end meanwhile: it is then left to itself, and
// its thread ends whenever Call does. Call must therefore own, or share with the caller, everything it
// touches, and the caller must keep whatever Call may still reach.
bool CallWithin(int Ms, std::function<void()> Call);

// The question CallAsking puts while a call keeps the main thread waiting.
class TCallQuestion {
public:
    virtual ~TCallQuestion() = default;
    // Puts the question (main thread; it may run an event loop of its own, a box) and returns true
    // when the wait is to end without the call.
    virtual bool Ask() = 0;
    // Ends a question that is being asked, unanswered (main thread): the call returned meanwhile, or
    // the limit passed.
    virtual void Close() = 0;
};

// Main thread: as CallWithin, but the wait lasts until Call returns, LimitMs pass, or the user ends it:
// AskAfterMs after the call began, and again AskAfterMs after each answer to go on waiting, Question
// is asked; it is closed as soon as the call returns or the limit passes.
bool CallAsking(int AskAfterMs, int LimitMs, TCallQuestion& Question, std::function<void()> Call);

}  // namespace plat
