/*
 * Inverts the edit range in place: an undo copy is taken first, then every selected sample of each
 * piece is complemented, and finally the peak cache is refreshed over the changed span.
 */
#include "engine/InvertThread.h"

#include "engine/BlockRoutines.h"
#include "engine/DocumentState.h"
#include "engine/PeakCache.h"

TInvertThread::TInvertThread()
    : TProcessThread(ProcessingErrorMessage)
{
}

TProcessOutcome TInvertThread::Process()
{
    const qint32 Start = DocWindow->EditStart;
    const qint32 Count = DocWindow->EditEnd - Start;
    if (!CopyUndoRange(Start, Count, false, 10))
        return Stopped();
    const TSampleSelection Pick = SelectedSamples();
    const bool Complete = ChangeInPlace(Start, Count, 65536, {10, 90}, [&](char* Data, qint32 Bytes) {
        // The complement never overflows: 100 becomes -101 and -32768 becomes 32767.
        for (qint32 i = Pick.First; i < Bytes / 2; i += Pick.Step)
            SetSampleAt(Data, i, qint16(~SampleAt(Data, i)));
    });
    if (!Complete)
        return Stopped();
    UpdatePeakCache(Start, Start + Count, Start + Count, 90, 100);
    return TProcessOutcome::Done;
}
