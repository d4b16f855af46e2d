#pragma once
// The base of the edit threads and the undo thread: how they end and what their completion reads.
//
// A command (main thread) fills the document state the thread reads, sets OnTerminate and
// FreeOnTerminate, keeps the thread in DocWindow->CurrentThread and starts it. The completion
// (OnTerminate, main thread) reads Result() from its sender before the thread frees itself:
//
//     void TMainForm::CutDone(plat::TThread* Sender)
//     {
//         const TEditResult& Result = static_cast<TEditWorker*>(Sender)->Result();
//         ...
//     }
//
// Execute never throws: a store error ends the work and is reported in the result. Every thread that
// changes the sound finishes with DocWindow->NewLength set to the sample store's size, so the
// completion takes the length from there, and with DocWindow->UndoDataValid clear whenever the sound
// was left unchanged or damaged (there is nothing the undo data could put back).

#include "engine/BlockRoutines.h"
#include "engine/PeakCache.h"
#include "platform/threads/Thread.h"

#include <QString>
#include <QtGlobal>

#include <initializer_list>
#include <optional>

enum class TEditOutcome {
    // The edit is complete.
    Done,
    // The sound has its new layout and length but not all of the new data: a paste stopped by Cancel
    // or by a store error while writing the pasted bytes (what is missing holds stale bytes), a copy
    // stopped part-way (the image is incomplete). The undo data, when valid, restores the original.
    Partial,
    // The sound is as it was: stopped or failed before anything changed, or put back after a store
    // error. A failed copy made no usable image.
    Unchanged,
    // A store error struck and the sound could not be put back; it holds the edit only as far as the
    // work got. The lengths still come from the store.
    Damaged,
};

struct TEditResult {
    TEditOutcome Outcome = TEditOutcome::Unchanged;
    // The store error's message; empty when none struck. The completion shows it.
    QString Error;
};

class TEditWorker : public plat::TThread {
public:
    // Valid in OnTerminate.
    const TEditResult& Result() const { return FResult; }

protected:
    // Work, with a store error turned into the result, then Finish.
    void Execute() final;
    // The thread's own work. Sets FResult.Outcome as the sound changes; may throw a store error.
    virtual void Work() = 0;
    // After Work, also when it threw: clears UndoDataValid unless the sound changed as intended, sets
    // NewLength from the sample store and updates or rebuilds the peak cache (90..100 when Done, 100..100
    // after a stop or an error, none when Unchanged unless the cache had already taken bytes of a change
    // that was then put back). An error here is added to the result.
    virtual void Finish();

    // A cancel: the progress window's abort flag or a terminate request.
    bool StopRequested() const;
    // Block control of a phase that Cancel may stop; it holds while the progress window asks.
    TBlockControl Stoppable();
    // Block control of a phase that runs to its end; it only holds.
    TBlockControl Unstoppable();
    // Hold point for code outside the block routines.
    void Pause() { CheckHold(); }

    // The common first step: clears UndoDataValid and, with undo on, copies the given ranges of the
    // sample store, one after the other, into EditScratchStream from 0 (cutting the scratch store to
    // that length). False when a cancel came meanwhile: the thread then ends with the sound unchanged.
    // Otherwise sets UndoDataValid (undo on) and switches the progress window from "Creating undo
    // file..." to Operation.
    struct TRange {
        qint32 Start;
        qint32 Length;
    };
    bool CopyUndoData(std::initializer_list<TRange> Ranges, quint8 Operation);

    TEditResult FResult;

    // What the edit changes, when Work knows it: made by Work before the change (see TPeakCacheEdit),
    // and handed the bytes the change writes through PeakBytes. Finish then updates only that part of the
    // peak cache; without one it rebuilds the cache whole.
    std::optional<TPeakCacheEdit> FPeaks;
    // Hands written bytes to FPeaks.
    TWrittenBytes PeakBytes();
};
