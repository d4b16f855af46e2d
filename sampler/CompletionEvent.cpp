/*
 * An auto-reset event over a mutex-guarded flag and a condition variable; each wait that finds the
 * flag set clears it.
 */
#include "sampler/CompletionEvent.h"

void TCompletionEvent::SetEvent()
{
    {
        std::lock_guard Lock(FMutex);
        FSet = true;
    }
    // The flag, not the notify, carries the signal, so a set with nobody waiting stays for the
    // next wait.
    FSignalled.notify_one();
}

void TCompletionEvent::ResetEvent()
{
    std::lock_guard Lock(FMutex);
    FSet = false;
}

void TCompletionEvent::WaitFor()
{
    std::unique_lock Lock(FMutex);
    FSignalled.wait(Lock, [this] { return FSet; });
    FSet = false;
}

bool TCompletionEvent::WaitFor(std::chrono::milliseconds Timeout)
{
    std::unique_lock Lock(FMutex);
    if (!FSignalled.wait_for(Lock, Timeout, [this] { return FSet; }))
        return false;
    FSet = false;
    return true;
}

bool TCompletionEvent::IsSet() const
{
    std::lock_guard Lock(FMutex);
    return FSet;
}
