/*
 * Saves the edit range for undo, then sets it to 0 in place: every 16-bit sample, or with
 * NewChannels 2 only the first of each pair. With EditSubMode 1 the first 250 frames are faded out
 * instead of being zeroed. Once the samples are written, the peak cache is refreshed for the whole
 * range. A stop during the undo copy or the zeroing returns Stopped().
 */
#include "engine/SilenceThread.h"

#include "engine/BlockRoutines.h"
#include "engine/DocumentState.h"
#include "engine/PeakCache.h"
#include "platform/rtl/SysUtils.h"

#include <algorithm>
#include <vector>

namespace {

constexpr qint32 FadeFrames = 250;

}  // namespace

TSilenceThread::TSilenceThread()
    : TProcessThread(ProcessingErrorMessage)
{
}

TProcessOutcome TSilenceThread::Process()
{
    const qint32 Start = DocWindow->EditStart;
    const qint32 End = DocWindow->EditEnd;
    CoverRange(End);
    if (!CopyUndoRange(Start, End - Start, false, 9))
        return Stopped();
    const int Step = DocWindow->NewChannels == 2 ? 2 : 1;

    qint32 Rest = Start;
    if (EditSubMode == 1) {
        // The fade covers 250 frames, or the whole range if that is shorter; in the shorter case
        // the gain never reaches 0.
        const qint32 Bytes = std::min<qint32>(ChannelCount * 2 * FadeFrames, End - Start);
        std::vector<char> Fade(Bytes);
        SampleStore->SetPosition(Start);
        SampleStore->ReadBuffer(Fade.data(), Bytes);
        for (qint32 i = 0; i < Bytes / 2; i += Step) {
            const qint32 Frame = i / ChannelCount;
            // Frame 0 keeps gain 1, frame 249 gets 0, and frame 124 gets 125/249, about 0.502.
            const double Gain = double(FadeFrames - 1 - Frame) / (FadeFrames - 1);
            SetSampleAt(Fade.data(), i, qint16(plat::Round(SampleAt(Fade.data(), i) * Gain)));
        }
        WriteAt(*SampleStore, Start, Fade.data(), Bytes);
        // The zeroing below starts just past the faded bytes, so they are not overwritten.
        Rest = Start + Bytes;
    }

    const bool Complete = ChangeInPlace(Rest, End - Rest, 65536, {0, 100}, [&](char* Data, qint32 Bytes) {
        for (qint32 i = 0; i < Bytes / 2; i += Step)
            SetSampleAt(Data, i, 0);
    });
    if (!Complete)
        return Stopped();
    UpdatePeakCache(Start, End, End, 100, 100);
    return TProcessOutcome::Done;
}
