#include "engine/PeakCache.h"

#include "engine/DocumentState.h"
#include "engine/ProgressState.h"
#include "platform/rtl/SysUtils.h"
#include "platform/streams/Streams.h"

#include <QtEndian>

#include <algorithm>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace {

// The store is read in pieces of about this size, each a whole number of cache blocks.
constexpr qint32 PeakPieceBytes = 131072;
constexpr qint32 DefaultBlockBytes = 128;

// What DocWindow->PeakCache was last built for: a cache that no longer matches (replaced or freed by
// someone else, another block size or channel count) is built whole again.
struct TCacheLayout {
    const plat::TMemoryStream* Cache = nullptr;
    qint32 BlockBytes = 0;
    int Channels = 0;
    qint32 StoreBytes = 0;
};
TCacheLayout Built;

TCacheLayout CurrentLayout(qint32 StoreBytes)
{
    TCacheLayout Layout;
    Layout.Cache = DocWindow->PeakCache;
    Layout.BlockBytes = DocWindow->WaveCacheSize > 0 ? DocWindow->WaveCacheSize : DefaultBlockBytes;
    Layout.Channels = ChannelCount == 2 ? 2 : 1;
    Layout.StoreBytes = StoreBytes;
    return Layout;
}

qint32 BlockCount(const TCacheLayout& Layout)
{
    return qint32((qint64(Layout.StoreBytes) + Layout.BlockBytes - 1) / Layout.BlockBytes);
}

qint32 EntryBytes(const TCacheLayout& Layout)
{
    return BlockCount(Layout) * Layout.Channels * 4;
}

quint32 PeakEntry(int Min, int Max)
{
    return quint32(Min) + (quint32(Max) << 16);
}

// Writes the entries of one block of Count bytes to Out: whole frames only; a block too short to hold
// one frame gives entries of 0. Where the processor has 16-bit vector minimum and maximum, eight samples
// go at a time: the lanes keep their channel (even lanes left, odd lanes right in stereo), and folding
// the vector keeps that order.
void SummariseBlock(const char* Block, qint32 Count, int Channels, uchar* Out)
{
    const qint32 Samples = Count / (2 * Channels) * Channels;
    int Min[2] = {32767, 32767};
    int Max[2] = {-32768, -32768};
    qint32 i = 0;
#if defined(__SSE2__) && Q_BYTE_ORDER == Q_LITTLE_ENDIAN
    if (Samples >= 8) {
        __m128i VectorMin = _mm_set1_epi16(32767);
        __m128i VectorMax = _mm_set1_epi16(-32768);
        for (; i + 8 <= Samples; i += 8) {
            const __m128i Eight = _mm_loadu_si128(reinterpret_cast<const __m128i*>(Block + 2 * i));
            VectorMin = _mm_min_epi16(VectorMin, Eight);
            VectorMax = _mm_max_epi16(VectorMax, Eight);
        }
        VectorMin = _mm_min_epi16(VectorMin, _mm_shuffle_epi32(VectorMin, _MM_SHUFFLE(1, 0, 3, 2)));
        VectorMin = _mm_min_epi16(VectorMin, _mm_shuffle_epi32(VectorMin, _MM_SHUFFLE(2, 3, 0, 1)));
        VectorMax = _mm_max_epi16(VectorMax, _mm_shuffle_epi32(VectorMax, _MM_SHUFFLE(1, 0, 3, 2)));
        VectorMax = _mm_max_epi16(VectorMax, _mm_shuffle_epi32(VectorMax, _MM_SHUFFLE(2, 3, 0, 1)));
        const int EvenMin = qint16(_mm_extract_epi16(VectorMin, 0));
        const int OddMin = qint16(_mm_extract_epi16(VectorMin, 1));
        const int EvenMax = qint16(_mm_extract_epi16(VectorMax, 0));
        const int OddMax = qint16(_mm_extract_epi16(VectorMax, 1));
        if (Channels == 2) {
            Min[0] = EvenMin;
            Min[1] = OddMin;
            Max[0] = EvenMax;
            Max[1] = OddMax;
        } else {
            Min[0] = std::min(EvenMin, OddMin);
            Max[0] = std::max(EvenMax, OddMax);
        }
    }
#endif
    for (; i < Samples; ++i) {
        const int Sample = qFromLittleEndian<qint16>(Block + 2 * i);
        const int c = Channels == 2 ? int(i & 1) : 0;
        Min[c] = std::min(Min[c], Sample);
        Max[c] = std::max(Max[c], Sample);
    }
    for (int c = 0; c < Channels; ++c) {
        qToLittleEndian<quint32>(Samples ? PeakEntry(Min[c], Max[c]) : 0u, Out);
        Out += 4;
    }
}

// The entries of blocks First to End - 1 from the samples in the store, written in place into the
// cache, whose size already fits Layout. The gauge goes from From to To as the blocks are done.
void SummariseBlocks(const TCacheLayout& Layout, qint32 First, qint32 End, int From, int To)
{
    const qint32 Block = Layout.BlockBytes;
    const qint32 Piece = std::max(Block, PeakPieceBytes / Block * Block);
    const qint64 Begin = qint64(First) * Block;
    const qint64 Finish = std::min<qint64>(qint64(End) * Block, Layout.StoreBytes);
    std::vector<char> Samples(size_t(std::clamp<qint64>(Finish - Begin, 0, Piece)));
    uchar* Entries = reinterpret_cast<uchar*>(DocWindow->PeakCache->Memory());
    SampleStore->SetPosition(qint32(Begin));
    for (qint64 At = Begin; At < Finish;) {
        const qint32 Count = qint32(std::min<qint64>(Piece, Finish - At));
        SampleStore->ReadBuffer(Samples.data(), Count);
        uchar* Out = Entries + At / Block * Layout.Channels * 4;
        for (qint32 Offset = 0; Offset < Count; Offset += Block, Out += Layout.Channels * 4)
            SummariseBlock(Samples.data() + Offset, std::min(Block, Count - Offset), Layout.Channels, Out);
        At += Count;
        ProcessProgress.SetPosition(From + plat::Round(double(At - Begin) / double(Finish - Begin) * (To - From)));
    }
}

// Sizes the cache for Layout, making one when there is none; its old entries stay where they were.
void SizeCache(const TCacheLayout& Layout)
{
    if (!DocWindow->PeakCache)
        DocWindow->PeakCache = new plat::TMemoryStream();
    DocWindow->PeakCache->SetSize(EntryBytes(Layout));
    DocWindow->PeakCache->SetPosition(EntryBytes(Layout));
}

}  // namespace

void RebuildPeakCache(int From, int To)
{
    if (!DocWindow || !SampleStore)
        return;
    SegmentListCount = 0;
    Built = TCacheLayout();
    TCacheLayout Layout = CurrentLayout(SampleStore->GetSize());
    SizeCache(Layout);
    Layout.Cache = DocWindow->PeakCache;
    SummariseBlocks(Layout, 0, BlockCount(Layout), From, To);
    Built = Layout;
}

void UpdatePeakCache(qint32 Start, qint32 OldEnd, qint32 NewEnd, int From, int To)
{
    if (!DocWindow || !SampleStore)
        return;
    const qint32 StoreBytes = SampleStore->GetSize();
    const TCacheLayout Old = Built;
    TCacheLayout Layout = CurrentLayout(StoreBytes);
    const bool Valid = Old.Cache && Old.Cache == Layout.Cache && Old.BlockBytes == Layout.BlockBytes
        && Old.Channels == Layout.Channels && DocWindow->PeakCache->GetSize() == EntryBytes(Old) && 0 <= Start
        && Start <= OldEnd && Start <= NewEnd && OldEnd <= Old.StoreBytes && NewEnd <= StoreBytes;
    if (!Valid) {
        RebuildPeakCache(From, To);
        return;
    }
    SegmentListCount = 0;
    Built = TCacheLayout();

    // The old bytes from OldEnd on now lie from NewEnd on, as far as the store holds them. When they moved
    // by whole blocks, the entries of the blocks they fill moved with them; else every block from the
    // change on is summarised again.
    const qint32 Block = Layout.BlockBytes;
    const qint32 EntryStride = Layout.Channels * 4;
    const qint64 Shift = qint64(NewEnd) - OldEnd;
    const qint64 Kept = std::min<qint64>(StoreBytes, Old.StoreBytes + Shift);
    const qint32 FirstChanged = Start / Block;
    const qint32 ChangeEnd = qint32((qint64(NewEnd) + Block - 1) / Block);
    const qint32 Blocks = BlockCount(Layout);
    qint32 MovedEnd = ChangeEnd;  // blocks ChangeEnd .. MovedEnd - 1 keep their (moved) entries
    if (Shift % Block == 0)
        MovedEnd = std::max(ChangeEnd, qint32(Kept / Block));
    const qint32 ShiftEntries = qint32(Shift / Block);
    if (ShiftEntries < 0) {
        char* Entries = DocWindow->PeakCache->Memory();
        std::copy(Entries + qint64(ChangeEnd - ShiftEntries) * EntryStride, Entries + qint64(MovedEnd - ShiftEntries) * EntryStride,
                  Entries + qint64(ChangeEnd) * EntryStride);
        SizeCache(Layout);
    } else {
        SizeCache(Layout);
        char* Entries = DocWindow->PeakCache->Memory();
        if (ShiftEntries > 0 && MovedEnd > ChangeEnd)
            std::copy_backward(Entries + qint64(ChangeEnd - ShiftEntries) * EntryStride,
                               Entries + qint64(MovedEnd - ShiftEntries) * EntryStride, Entries + qint64(MovedEnd) * EntryStride);
    }
    Layout.Cache = DocWindow->PeakCache;

    const qint64 Changed = qint64(ChangeEnd - FirstChanged) + (Blocks - MovedEnd);
    const int Middle = Changed > 0 ? From + int(qint64(To - From) * (ChangeEnd - FirstChanged) / Changed) : To;
    SummariseBlocks(Layout, FirstChanged, ChangeEnd, From, Middle);
    SummariseBlocks(Layout, MovedEnd, Blocks, Middle, To);
    ProcessProgress.SetPosition(To);
    Built = Layout;
}

void TScanWaveThread::Execute()
{
    RebuildPeakCache(0, 100);
}
