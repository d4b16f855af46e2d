#pragma once
// TPlugInRunWorker: the worker of one processing run or preview (DirectX or VST), tied to its run by
// the run's serial. Made on the main thread after PlugInRun.BeginRun.
//
// The worker holds its run (PlugInRun.Hold) while it runs our own code: it reads and writes the
// stores, the document and the run's shared fields only while it holds, and the main thread gives the
// run up only while it does not. Every call into the effect goes through InEffect and every step on
// the main thread through OnMainThread, which let the hold go for the call and take it again after
// it: when the run was given up (or is no longer the current one) meanwhile, TRunLeft is thrown, and
// Execute leaves at once, touching nothing but what the worker alone holds. From a successful
// BeginWriteBack on the run is not given up, and the write-back runs without the hold.

#include "effects/PlugInThread.h"

#include <QtGlobal>

#include <functional>
#include <mutex>

// Test seam: called on a run's worker with the name of the step it is about to take (an effect call
// such as "GetDevBuf" or "StopGraph", or "WriteBack"); it may block. Empty: nothing is called.
extern std::function<void(const char* Step)> PlugInWorkerProbe;

class TPlugInRunWorker : public TPlugInThread {
protected:
    // Takes the current run, PlugInRun.RunSerial.
    TPlugInRunWorker();

    // The run was given up or replaced: the worker does nothing more of the run's.
    struct TRunLeft {};

    quint32 Run() const { return FRun; }
    // Takes the hold (kept when it is held already); throws TRunLeft.
    void Resume();
    // Lets the hold go.
    void Pause();
    // Calls Call, a call into the effect named Name, without the hold, and takes the hold again
    // after it; throws TRunLeft.
    template <typename TCall>
    auto InEffect(const char* Name, TCall&& Call)
    {
        Pause();
        Announce(Name);
        auto Result = Call();
        Resume();
        return Result;
    }
    // Runs Step on the main thread and waits for it; Step is left out when the run has been given up
    // by then. Throws TRunLeft afterwards as InEffect does.
    void OnMainThread(const std::function<void()>& Step);
    // PlugInRun.BeginWriteBack for this run; the hold is let go whatever the answer.
    bool BeginWriteBack();
    // The body of Execute: Body with the floating-point exceptions masked and the run held; a run given
    // up or replaced ends it there, and the hold is let go at its end.
    void RunHeld(const std::function<void()>& Body);

private:
    void Announce(const char* Step);

    quint32 FRun;
    std::unique_lock<std::mutex> FHold;
};
