#pragma once
// The event a sampler driver signals when one SendSample has finished: auto-reset and initially
// clear, as the segment sender creates it. The sender makes one per run and hands it to the driver
// (SetCompletionEvent) before the first send; after each send it waits, and each signal releases
// exactly one wait. A signal given while nobody waits is kept until the next wait takes it.
//
// Shared ownership: the sender and the driver each hold a reference, so a driver that signals after
// the run ended (the sender already gone) touches a live object. Any thread.

#include <chrono>
#include <condition_variable>
#include <mutex>

class TCompletionEvent {
public:
    TCompletionEvent() = default;
    TCompletionEvent(const TCompletionEvent&) = delete;
    TCompletionEvent& operator=(const TCompletionEvent&) = delete;

    // Sets the event: the next wait (or the one in progress) returns true and clears it.
    void SetEvent();
    // Clears a signal nobody took.
    void ResetEvent();
    // Waits until the event is set, then clears it.
    void WaitFor();
    // The same with a bound: false when Timeout passed without a signal.
    bool WaitFor(std::chrono::milliseconds Timeout);
    // Whether a signal is waiting to be taken.
    bool IsSet() const;

private:
    mutable std::mutex FMutex;
    std::condition_variable FSignalled;
    bool FSet = false;
};
