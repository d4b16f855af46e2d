/*
 * Implements a bounded counting semaphore on one mutex and one condition variable. Acquire waits
 * on the condition for a free unit or an interrupt. Release, Fill and Interrupt change the count
 * or the flag under the lock, then wake every waiter after unlocking.
 */
#include "engine/CountingSemaphore.h"

#include <algorithm>

TCountingSemaphore::TCountingSemaphore(int Initial, int Maximum)
    : FMaximum(std::max(Maximum, 0))
    , FCount(std::clamp(Initial, 0, FMaximum))
{
}

TCountingSemaphore::TWaitResult TCountingSemaphore::Acquire(std::chrono::milliseconds Timeout)
{
    std::unique_lock Lock(FMutex);
    // The predicate repeats the wait after spurious wakeups. Interruption is tested before the
    // count, so an interrupted wait takes nothing even when a unit is free.
    FChanged.wait_for(Lock, Timeout, [this] { return FInterrupted || FCount > 0; });
    if (FInterrupted)
        return TWaitResult::Interrupted;
    if (FCount == 0)
        return TWaitResult::TimedOut;
    --FCount;
    return TWaitResult::Acquired;
}

bool TCountingSemaphore::Release(int Count)
{
    bool Fitted = true;
    {
        std::lock_guard Lock(FMutex);
        const int Room = FMaximum - FCount;
        if (Count > Room) {
            Fitted = false;
            // Only the part that fits is added; e.g. with Maximum 4 and count 3, Release(3) adds 1
            // and returns false.
            Count = Room;
        }
        FCount += std::max(Count, 0);
    }
    // Notifying after the lock is released lets a woken waiter take the mutex at once.
    FChanged.notify_all();
    return Fitted;
}

void TCountingSemaphore::Fill()
{
    {
        std::lock_guard Lock(FMutex);
        FCount = FMaximum;
    }
    FChanged.notify_all();
}

int TCountingSemaphore::Count() const
{
    std::lock_guard Lock(FMutex);
    return FCount;
}

void TCountingSemaphore::Interrupt()
{
    {
        std::lock_guard Lock(FMutex);
        FInterrupted = true;
    }
    FChanged.notify_all();
}

void TCountingSemaphore::Resume()
{
    std::lock_guard Lock(FMutex);
    FInterrupted = false;
}

bool TCountingSemaphore::Interrupted() const
{
    std::lock_guard Lock(FMutex);
    return FInterrupted;
}
