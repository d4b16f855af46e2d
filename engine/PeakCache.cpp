#include "engine/PeakCache.h"

#include "engine/DocumentState.h"
#include "engine/ProgressState.h"
#include "platform/rtl/SysUtils.h"
#include "platform/streams/Streams.h"

#include <QtEndian>

#include <algorithm>
#include <memory>
#include <vector>

namespace {

// The store is read in pieces of about this size, each a whole number of cache blocks.
constexpr qint32 PeakPieceBytes = 131072;
constexpr qint32 DefaultBlockBytes = 128;

quint32 PeakEntry(int Min, int Max)
{
    return quint32(Min) + (quint32(Max) << 16);
}

// Appends the entries of one block of Count bytes (whole frames only; a block too short to hold one
// frame gives zero entries).
void SummariseBlock(const char* Block, qint32 Count, int Channels, uchar*& Out)
{
    const qint32 FrameBytes = 2 * Channels;
    const qint32 Frames = Count / FrameBytes;
    for (int c = 0; c < Channels; ++c) {
        int Min = Frames ? 32767 : 0;
        int Max = Frames ? -32768 : 0;
        for (qint32 f = 0; f < Frames; ++f) {
            const int Sample = qFromLittleEndian<qint16>(Block + f * FrameBytes + 2 * c);
            Min = std::min(Min, Sample);
            Max = std::max(Max, Sample);
        }
        qToLittleEndian<quint32>(PeakEntry(Min, Max), Out);
        Out += 4;
    }
}

}  // namespace

void RebuildPeakCache(int From, int To)
{
    if (!DocWindow || !SampleStore)
        return;
    SegmentListCount = 0;
    const int Channels = ChannelCount == 2 ? 2 : 1;
    const qint32 BlockBytes = DocWindow->WaveCacheSize > 0 ? DocWindow->WaveCacheSize : DefaultBlockBytes;
    const qint32 Piece = std::max(BlockBytes, PeakPieceBytes / BlockBytes * BlockBytes);
    const qint32 Size = SampleStore->GetSize();

    auto Cache = std::make_unique<plat::TMemoryStream>();
    std::vector<char> Samples(Piece);
    std::vector<uchar> Entries(size_t(Piece / BlockBytes + 1) * Channels * 4);
    SampleStore->SetPosition(0);
    qint32 Remaining = Size;
    while (Remaining > 0) {
        const qint32 Count = std::min(Piece, Remaining);
        SampleStore->ReadBuffer(Samples.data(), Count);
        uchar* Out = Entries.data();
        for (qint32 Offset = 0; Offset < Count; Offset += BlockBytes)
            SummariseBlock(Samples.data() + Offset, std::min(BlockBytes, Count - Offset), Channels, Out);
        Cache->WriteBuffer(Entries.data(), qint32(Out - Entries.data()));
        Remaining -= Count;
        ProcessProgress.SetPosition(From + plat::Round(double(Size - Remaining) / Size * (To - From)));
    }
    Cache->SetSize(Cache->GetPosition());
    delete DocWindow->PeakCache;
    DocWindow->PeakCache = Cache.release();
}

void TScanWaveThread::Execute()
{
    RebuildPeakCache(0, 100);
}
