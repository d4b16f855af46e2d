/*
 * Runs a processing step on the worker thread and gives steps their shared helpers: the stop
 * check, the undo copy of a range, padding the store with zeros, and reading a store in pieces,
 * forward or backward, optionally writing each piece back in place. A step that throws ends with
 * the peak cache rebuilt from the store and the Failed outcome, and the failure message is shown
 * unless the completion reports it.
 */
#include "engine/ProcessThread.h"

#include "engine/BlockRoutines.h"
#include "engine/DocumentState.h"
#include "engine/PeakCache.h"
#include "engine/ProgressState.h"
#include "platform/messages/MessageService.h"
#include "platform/rtl/SysUtils.h"

#include <algorithm>
#include <vector>

const QString ProcessingErrorMessage = QStringLiteral(
    "A processing error has occured!\r\n\r\nPlease check that there is sufficient disk space available for "
    "temporary \r\nfiles.");

TProcessThread::TProcessThread(QString FailureMessage)
    : FFailureMessage(std::move(FailureMessage))
{
}

void TProcessThread::Execute()
{
    // A normal return keeps Process's outcome; only an exception goes on to the rebuild, with the
    // exception's text kept in FFailureReason.
    try {
        FOutcome = Process();
        return;
    } catch (...) {
        FFailureReason = plat::CurrentExceptionMessage();
    }
    try {
        RebuildPeakCache(100, 100);
    } catch (...) {
        // The store that failed the work may fail the rebuild too; the message below still goes out.
    }
    FOutcome = TProcessOutcome::Failed;
    if (!ReportFailureInCompletion)
        plat::MessageDlg(FFailureMessage, plat::mtError, plat::mbOK);
}

bool TProcessThread::StopRequested() const
{
    return Terminated() || DocWindow->CancelRequested;
}

TProcessOutcome TProcessThread::Stopped()
{
    // Rebuilds the peak cache from the store as it now stands, with the gauge held at 100, before
    // reporting Stopped.
    RebuildPeakCache(100, 100);
    return TProcessOutcome::Stopped;
}

bool TProcessThread::CopyUndoRange(qint32 Start, qint32 Count, bool Always, quint8 Operation)
{
    // Undo data stays marked invalid if a stop is requested during or after the copy; otherwise it
    // is marked valid and the gauge message becomes Operation, even when no bytes were copied
    // because undo is off and Always is false, or Count is not positive.
    DocWindow->UndoDataValid = false;
    if ((DocWindow->EnableUndo || Always) && Count > 0) {
        SampleStore->SetPosition(Start);
        EditScratchStream->SetPosition(0);
        TBlockControl Control;
        Control.StopRequested = [this] { return StopRequested(); };
        CopyStoreBlocks(SampleStore, EditScratchStream, Count, 1, &Control);
    }
    if (StopRequested())
        return false;
    DocWindow->UndoDataValid = true;
    FPastUndoCopy = true;
    ProcessProgress.Operation = Operation;
    return true;
}

void TProcessThread::CoverRange(qint32 End)
{
    const qint32 Size = SampleStore->GetSize();
    // Pads only a store shorter than End: size 1000 and End 1200 write 200 zero bytes at 1000.
    if (Size >= End)
        return;
    const std::vector<char> Zeros(End - Size, 0);
    WriteAt(*SampleStore, Size, Zeros.data(), End - Size);
}

bool TProcessThread::ForEachPiece(plat::TStream& Source, qint32 Start, qint32 Count, qint32 PieceBytes,
                                  bool Backward, TGauge Gauge, const TPieceAction& Action, bool MayStop)
{
    std::vector<char> Buffer(std::max(0, std::min(PieceBytes, Count)));
    qint32 Done = 0;
    while (Done < Count) {
        const qint32 Bytes = std::min(PieceBytes, Count - Done);
        // Backward walks the pieces from the end: Count 10 with PieceBytes 4 reads offsets 6 and 2
        // (4 bytes each), then 0 (2 bytes).
        const qint32 Offset = Backward ? Count - Done - Bytes : Done;
        Source.SetPosition(Start + Offset);
        Source.ReadBuffer(Buffer.data(), Bytes);
        Action(Offset, Buffer.data(), Bytes);
        Done += Bytes;
        // A negative Gauge.From leaves the gauge untouched.
        if (Gauge.From >= 0)
            ProcessProgress.SetPosition(Gauge.From + plat::Round(double(Done) / Count * (Gauge.To - Gauge.From)));
        // No stop check follows the last piece, so a pass that reaches the end returns true.
        if (MayStop && Done < Count && StopRequested())
            return false;
    }
    return true;
}

bool TProcessThread::ChangeInPlace(qint32 Start, qint32 Count, qint32 PieceBytes, TGauge Gauge,
                                   const TPieceChange& Change)
{
    return ForEachPiece(*SampleStore, Start, Count, PieceBytes, false, Gauge,
                        [&](qint32 Offset, char* Data, qint32 Bytes) {
                            Change(Data, Bytes);
                            WriteAt(*SampleStore, Start + Offset, Data, Bytes);
                        });
}

TProcessThread::TSampleSelection TProcessThread::SelectedSamples()
{
    // Returns the first sample index and the step: mono, or ChannelMode 3, takes every sample (0,
    // 1); otherwise ChannelMode 1 takes samples 0, 2, 4 and so on (0, 2), and any other mode takes
    // 1, 3, 5 and so on (1, 2).
    if (ChannelCount != 2 || DocWindow->ChannelMode == 3)
        return {0, 1};
    return {DocWindow->ChannelMode == 1 ? 0 : 1, 2};
}

void WriteAt(plat::TStream& Store, qint32 Position, const char* Data, qint32 Bytes)
{
    Store.SetPosition(Position);
    Store.WriteBuffer(Data, Bytes);
}
