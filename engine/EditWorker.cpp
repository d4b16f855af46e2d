/*
 * Execute resets the result and the peak edit, runs Work, turns a thrown error into the result and
 * always calls Finish. Finish then settles undo validity, NewLength and the peak cache on the
 * worker thread. The block controls and StopRequested let Cancel and the progress window's hold
 * reach the block routines.
 */
#include "engine/EditWorker.h"

#include "engine/DocumentState.h"
#include "engine/ProgressState.h"
#include "engine/StoreSplice.h"
#include "platform/rtl/SysUtils.h"

void TEditWorker::Execute()
{
    FResult = TEditResult();
    FPeaks.reset();
    try {
        Work();
    } catch (const EStoreDamaged& E) {
        FResult.Outcome = TEditOutcome::Damaged;
        FResult.Error = E.Message();
    } catch (...) {
        // Other errors keep the outcome Work had reached, such as Partial after a paste's splice.
        FResult.Error = plat::CurrentExceptionMessage();
    }
    Finish();
}

void TEditWorker::Finish()
{
    if (FResult.Outcome == TEditOutcome::Unchanged || FResult.Outcome == TEditOutcome::Damaged)
        DocWindow->UndoDataValid = false;
    try {
        DocWindow->NewLength = SampleStore->GetSize();
        SampleStore->Seek(0, plat::soFromBeginning);
        const bool Done = FResult.Outcome == TEditOutcome::Done;
        // Done with a known change updates only that part, from 90. An untouched cache after
        // Unchanged needs nothing. Otherwise the cache is rebuilt, either from FPeaks' range or
        // whole.
        if (Done && FPeaks)
            FPeaks->Finish(90, 100);
        else if (FResult.Outcome == TEditOutcome::Unchanged && !(FPeaks && FPeaks->Touched()))
            ProcessProgress.SetPosition(100);
        else if (FPeaks)
            FPeaks->Rebuild(Done ? 90 : 100, 100);
        else
            RebuildPeakCache(Done ? 90 : 100, 100);
    } catch (...) {
        // An error from Work stays the one reported.
        if (FResult.Error.isEmpty())
            FResult.Error = plat::CurrentExceptionMessage();
    }
}

TWrittenBytes TEditWorker::PeakBytes()
{
    return [this](qint32 Position, const char* Data, qint32 Count) {
        if (FPeaks)
            FPeaks->Written(Position, Data, Count);
    };
}

bool TEditWorker::StopRequested() const
{
    return Terminated() || DocWindow->CancelRequested;
}

TBlockControl TEditWorker::Stoppable()
{
    TBlockControl Control;
    Control.StopRequested = [this] {
        // Holds first, so a pause from the progress window takes effect before the stop check.
        CheckHold();
        return StopRequested();
    };
    return Control;
}

TBlockControl TEditWorker::Unstoppable()
{
    TBlockControl Control;
    Control.StopRequested = [this] {
        CheckHold();
        return false;
    };
    return Control;
}

bool TEditWorker::CopyUndoData(std::initializer_list<TRange> Ranges, quint8 Operation)
{
    DocWindow->UndoDataValid = false;
    if (DocWindow->EnableUndo) {
        if (!EditScratchStream)
            throw plat::EStreamError(QStringLiteral("There is no undo store"));
        EditScratchStream->Seek(0, plat::soFromBeginning);
        qint32 Copied = 0;
        for (const TRange& Range : Ranges) {
            // Skips an empty range, such as a crop's head when EditStart is 0.
            if (Range.Length <= 0)
                continue;
            SampleStore->Seek(Range.Start, plat::soFromBeginning);
            TBlockControl Control = Stoppable();
            Copied += CopyStoreBlocks(SampleStore, EditScratchStream, Range.Length, 1, &Control);
            if (StopRequested())
                return false;
        }
        // Cuts off any longer earlier snapshot. UndoDataValid is set only after this and one last
        // stop check.
        EditScratchStream->SetSize(Copied);
        if (StopRequested())
            return false;
        DocWindow->UndoDataValid = true;
    }
    if (ProcessProgress.Operation == ProgressOperation::CreatingUndoFile)
        ProcessProgress.Operation = Operation;
    return true;
}
