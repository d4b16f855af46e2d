#include "engine/ReverseThread.h"

#include "engine/DocumentState.h"
#include "engine/PeakCache.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace {

// Units whole units of type T from In into Out in reverse order.
template <typename T>
void ReverseUnits(const char* In, char* Out, qint32 Units)
{
    for (qint32 k = 0; k < Units; ++k)
        std::memcpy(Out + size_t(Units - 1 - k) * sizeof(T), In + size_t(k) * sizeof(T), sizeof(T));
}

}  // namespace

TReverseThread::TReverseThread()
    : TProcessThread(ProcessingErrorMessage)
{
}

TProcessOutcome TReverseThread::Process()
{
    const qint32 Start = DocWindow->EditStart;
    const qint32 End = DocWindow->EditEnd;
    CoverRange(End);
    if (!CopyUndoRange(Start, End - Start, true, 8))
        return Stopped();

    const bool OneChannel = ChannelCount == 2 && EditFrameMode != 2;
    // Bytes per unit reversed (a stereo frame or a mono sample), and those of each unit that move: one
    // channel moves only the first sample of each frame.
    const qint32 Unit = ChannelCount == 2 ? 4 : 2;
    const qint32 Moved = OneChannel ? 2 : Unit;
    const TGauge Gauge = DocWindow->EnableUndo ? TGauge{0, 90} : TGauge{40, 80};
    std::vector<char> Out;
    const auto Reverse = [&](qint32 Offset, char* Data, qint32 Bytes) {
        const qint32 Target = End - Offset - Bytes;
        const qint32 Units = Bytes / Unit;
        Out.resize(Bytes);
        if (OneChannel) {
            SampleStore->SetPosition(Target);
            SampleStore->ReadBuffer(Out.data(), Bytes);
        }
        if (OneChannel)
            for (qint32 k = 0; k < Units; ++k)
                std::copy_n(Data + k * Unit, Moved, Out.data() + (Units - 1 - k) * Unit);
        else if (Unit == 4)
            ReverseUnits<quint32>(Data, Out.data(), Units);
        else
            ReverseUnits<quint16>(Data, Out.data(), Units);
        WriteAt(*SampleStore, Target, Out.data(), Bytes);
    };
    const bool Complete = ForEachPiece(*EditScratchStream, 0, End - Start, 1 << 20, false, Gauge, Reverse);
    if (!Complete)
        return Stopped();
    UpdatePeakCache(Start, End, End, 90, 100);
    return TProcessOutcome::Done;
}
