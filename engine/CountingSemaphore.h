#pragma once
// A counting semaphore with a maximum: a release that would pass the maximum stops at it, as a
// system semaphore refuses such a release. A wait can also be interrupted, so that a controlling
// thread gets a waiting thread out without handing it a unit. Any thread; Release only takes a short
// lock, so a device callback may call it.

#include <chrono>
#include <condition_variable>
#include <mutex>

class TCountingSemaphore {
public:
    enum class TWaitResult { Acquired, TimedOut, Interrupted };

    TCountingSemaphore(int Initial, int Maximum);
    TCountingSemaphore(const TCountingSemaphore&) = delete;
    TCountingSemaphore& operator=(const TCountingSemaphore&) = delete;

    // Takes one unit, waiting at most Timeout for one to be free. While interrupted it returns
    // Interrupted at once and takes nothing.
    TWaitResult Acquire(std::chrono::milliseconds Timeout);
    // Gives back Count units, up to the maximum. False when some of them did not fit.
    bool Release(int Count = 1);
    // Releases until the count is at its maximum.
    void Fill();
    int Count() const;
    int Maximum() const { return FMaximum; }

    // Ends every wait, now and until Resume, with Interrupted.
    void Interrupt();
    void Resume();
    bool Interrupted() const;

private:
    const int FMaximum;
    mutable std::mutex FMutex;  // guards everything below
    std::condition_variable FChanged;
    int FCount;
    bool FInterrupted = false;
};
