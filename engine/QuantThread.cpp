/*
 * Quantises the selected samples of the edit range in place once the undo copy is taken, then
 * refreshes the range's peak cache (gauge 90 to 100).
 */
#include "engine/QuantThread.h"

#include "engine/BlockRoutines.h"
#include "engine/DocumentState.h"
#include "engine/PeakCache.h"

#include <algorithm>

TQuantThread::TQuantThread()
    : TProcessThread(ProcessingErrorMessage)
{
}

TProcessOutcome TQuantThread::Process()
{
    const qint32 Start = DocWindow->EditStart;
    const qint32 Count = DocWindow->EditEnd - Start;
    if (!CopyUndoRange(Start, Count, false, 12))
        return Stopped();
    // Level 4 gives step 1 << 12 = 4096, so -5000 becomes -5000 / 4096 × 4096 = -4096 because
    // division truncates toward zero; level 0 gives 65536 and turns every sample to 0.
    const qint32 Step = qint32(1) << (16 - std::clamp(ProcessParameter, 0, 16));
    const TSampleSelection Pick = SelectedSamples();
    const bool Complete = ChangeInPlace(Start, Count, 32768, {0, 90}, [&](char* Data, qint32 Bytes) {
        for (qint32 i = Pick.First; i < Bytes / 2; i += Pick.Step)
            SetSampleAt(Data, i, qint16(SampleAt(Data, i) / Step * Step));
    });
    if (!Complete)
        return Stopped();
    UpdatePeakCache(Start, Start + Count, Start + Count, 90, 100);
    return TProcessOutcome::Done;
}
