/*
 * Keeps the worker's hold on its run: Resume takes it unless already held, and throws TRunLeft
 * when the thread was given up or PlugInRun refuses it. Pause lets it go. Main-thread steps and
 * the write-back run without the hold.
 */
#include "effects/PlugInRunWorker.h"

#include "effects/PlugInRun.h"

std::function<void(const char* Step)> PlugInWorkerProbe;

TPlugInRunWorker::TPlugInRunWorker()
    : FRun(PlugInRun.RunSerial)
{
}

void TPlugInRunWorker::Resume()
{
    if (FHold.owns_lock())
        return;
    if (GivenUp() || !PlugInRun.Hold(FRun, FHold))
        throw TRunLeft{};
}

void TPlugInRunWorker::Pause()
{
    if (FHold.owns_lock())
        FHold.unlock();
}

void TPlugInRunWorker::OnMainThread(const std::function<void()>& Step)
{
    Pause();
    Synchronize([this, &Step] {
        // Checked on the main thread because the run may have been given up while the worker
        // waited for this step.
        if (!GivenUp() && PlugInRun.IsLive(FRun))
            Step();
    });
    Resume();
}

bool TPlugInRunWorker::BeginWriteBack()
{
    Pause();
    if (!PlugInRun.BeginWriteBack(FRun))
        return false;
    Announce("WriteBack");
    return true;
}

void TPlugInRunWorker::RunHeld(const std::function<void()>& Body)
{
    MaskFloatingPointExceptions();
    try {
        Resume();
        Body();
    } catch (const TRunLeft&) {
        // Given up or replaced: nothing more of the run's.
    }
    Pause();
}

void TPlugInRunWorker::Announce(const char* Step)
{
    if (PlugInWorkerProbe)
        PlugInWorkerProbe(Step);
}
