#include "engine/PeakCache.h"

#include "engine/DocumentState.h"
#include "engine/ProgressState.h"
#include "platform/rtl/SysUtils.h"
#include "platform/streams/Streams.h"

#include <QtEndian>

#include <algorithm>
#include <initializer_list>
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

qint32 CacheBlockBytes()
{
    return DocWindow->WaveCacheSize > 0 ? DocWindow->WaveCacheSize : DefaultBlockBytes;
}

int CacheChannels(int Channels)
{
    return Channels == 2 ? 2 : 1;
}

TCacheLayout CurrentLayout(qint32 StoreBytes, int Channels)
{
    TCacheLayout Layout;
    Layout.Cache = DocWindow->PeakCache;
    Layout.BlockBytes = CacheBlockBytes();
    Layout.Channels = CacheChannels(Channels);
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

#if defined(__SSE2__) && Q_BYTE_ORDER == Q_LITTLE_ENDIAN
// The entries of four whole blocks of BlockBytes bytes (a multiple of 16) at Data, written to Out in
// block order: the same entries as SummariseBlock, with the folding of the four blocks' vectors shared.
void SummariseFourBlocks(const char* Data, qint32 BlockBytes, int Channels, uchar* Out)
{
    __m128i Min[4];
    __m128i Max[4];
    for (int b = 0; b < 4; ++b) {
        const char* Block = Data + b * BlockBytes;
        __m128i Low = _mm_loadu_si128(reinterpret_cast<const __m128i*>(Block));
        __m128i High = Low;
        for (qint32 Offset = 16; Offset < BlockBytes; Offset += 16) {
            const __m128i Eight = _mm_loadu_si128(reinterpret_cast<const __m128i*>(Block + Offset));
            Low = _mm_min_epi16(Low, Eight);
            High = _mm_max_epi16(High, Eight);
        }
        Min[b] = Low;
        Max[b] = High;
    }
    // Each block's vector folded to one 32-bit unit of (even lane, odd lane), the four blocks in order.
    const auto Fold = [](const __m128i* V, auto Op) {
        const __m128i A = Op(_mm_unpacklo_epi32(V[0], V[1]), _mm_unpackhi_epi32(V[0], V[1]));
        const __m128i B = Op(_mm_unpacklo_epi32(V[2], V[3]), _mm_unpackhi_epi32(V[2], V[3]));
        return Op(_mm_unpacklo_epi64(A, B), _mm_unpackhi_epi64(A, B));
    };
    __m128i Lows = Fold(Min, [](__m128i A, __m128i B) { return _mm_min_epi16(A, B); });
    __m128i Highs = Fold(Max, [](__m128i A, __m128i B) { return _mm_max_epi16(A, B); });
    // Entry = min sign-extended to 32 bits + max x 65,536.
    if (Channels == 2) {
        const __m128i Zero = _mm_setzero_si128();
        const __m128i First = _mm_add_epi32(_mm_srai_epi32(_mm_unpacklo_epi16(Lows, Lows), 16), _mm_unpacklo_epi16(Zero, Highs));
        const __m128i Second = _mm_add_epi32(_mm_srai_epi32(_mm_unpackhi_epi16(Lows, Lows), 16), _mm_unpackhi_epi16(Zero, Highs));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(Out), First);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(Out + 16), Second);
    } else {
        Lows = _mm_min_epi16(Lows, _mm_srli_epi32(Lows, 16));
        Highs = _mm_max_epi16(Highs, _mm_srli_epi32(Highs, 16));
        const __m128i Entries = _mm_add_epi32(_mm_srai_epi32(_mm_slli_epi32(Lows, 16), 16), _mm_slli_epi32(Highs, 16));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(Out), Entries);
    }
}
#endif

// The entries of the blocks from Block on, out of Bytes bytes at hand that begin where Block begins (the
// last block may be short), written in place into the cache, which already holds entries for them.
void SummariseBytes(qint32 BlockBytes, int Channels, qint32 Block, const char* Data, qint64 Bytes)
{
    uchar* Out = reinterpret_cast<uchar*>(DocWindow->PeakCache->Memory()) + qint64(Block) * Channels * 4;
    qint64 Offset = 0;
#if defined(__SSE2__) && Q_BYTE_ORDER == Q_LITTLE_ENDIAN
    if (BlockBytes % 16 == 0)
        for (; Offset + 4 * BlockBytes <= Bytes; Offset += 4 * BlockBytes, Out += 4 * Channels * 4)
            SummariseFourBlocks(Data + Offset, BlockBytes, Channels, Out);
#endif
    for (; Offset < Bytes; Offset += BlockBytes, Out += Channels * 4)
        SummariseBlock(Data + Offset, qint32(std::min<qint64>(BlockBytes, Bytes - Offset)), Channels, Out);
}

// The entries of blocks First to End - 1 from the samples in the store, written in place into the
// cache, whose size already fits Layout. The gauge goes from From to To as the blocks are done.
void SummariseBlocks(const TCacheLayout& Layout, qint32 First, qint32 End, int From, int To)
{
    const qint32 Block = Layout.BlockBytes;
    const qint32 Piece = std::max(Block, PeakPieceBytes / Block * Block);
    const qint64 Begin = qint64(First) * Block;
    const qint64 Finish = std::min<qint64>(qint64(End) * Block, Layout.StoreBytes);
    if (Begin >= Finish)
        return;
    std::vector<char> Samples(size_t(std::min<qint64>(Finish - Begin, Piece)));
    SampleStore->SetPosition(qint32(Begin));
    for (qint64 At = Begin; At < Finish;) {
        const qint32 Count = qint32(std::min<qint64>(Piece, Finish - At));
        SampleStore->ReadBuffer(Samples.data(), Count);
        SummariseBytes(Block, Layout.Channels, qint32(At / Block), Samples.data(), Count);
        At += Count;
        ProcessProgress.SetPosition(From + plat::Round(double(At - Begin) / double(Finish - Begin) * (To - From)));
    }
}

struct TBlockRange {
    qint32 First;
    qint32 End;
};

// SummariseBlocks over a few ranges, with one gauge from From to To over them all.
void SummariseRanges(const TCacheLayout& Layout, std::initializer_list<TBlockRange> Ranges, int From, int To)
{
    qint64 Total = 0;
    for (const TBlockRange& Range : Ranges)
        Total += std::max(0, Range.End - Range.First);
    qint64 Done = 0;
    for (const TBlockRange& Range : Ranges) {
        if (Range.End <= Range.First)
            continue;
        const int RangeFrom = From + int(qint64(To - From) * Done / Total);
        Done += Range.End - Range.First;
        SummariseBlocks(Layout, Range.First, Range.End, RangeFrom, From + int(qint64(To - From) * Done / Total));
    }
    ProcessProgress.SetPosition(To);
}

// Sizes the cache for Layout, making one when there is none; its old entries stay where they were.
void SizeCache(const TCacheLayout& Layout)
{
    if (!DocWindow->PeakCache)
        DocWindow->PeakCache = new plat::TMemoryStream();
    DocWindow->PeakCache->SetSize(EntryBytes(Layout));
    DocWindow->PeakCache->SetPosition(EntryBytes(Layout));
}

void Rebuild(int Channels, int From, int To)
{
    if (!DocWindow || !SampleStore)
        return;
    SegmentListCount = 0;
    Built = TCacheLayout();
    TCacheLayout Layout = CurrentLayout(SampleStore->GetSize(), Channels);
    SizeCache(Layout);
    Layout.Cache = DocWindow->PeakCache;
    SummariseBlocks(Layout, 0, BlockCount(Layout), From, To);
    Built = Layout;
}

}  // namespace

void RebuildPeakCache(int From, int To)
{
    Rebuild(ChannelCount, From, To);
}

TPeakCacheEdit::TPeakCacheEdit(qint32 Start, qint32 OldEnd, qint32 NewEnd, qint32 End)
    : FStart(Start)
    , FOldEnd(OldEnd)
    , FNewEnd(NewEnd)
{
    if (!DocWindow)
        return;
    const TCacheLayout Old = Built;
    FCache = Old.Cache;
    FEnd = End < 0 ? Old.StoreBytes : End;
    FBlockBytes = CacheBlockBytes();
    FChannels = CacheChannels(ChannelCount);
    const bool Valid = Old.Cache && Old.Cache == DocWindow->PeakCache && Old.BlockBytes == FBlockBytes
        && Old.Channels == FChannels && DocWindow->PeakCache->GetSize() == EntryBytes(Old) && 0 <= Start
        && Start <= OldEnd && Start <= NewEnd && OldEnd <= FEnd && FEnd <= Old.StoreBytes;
    if (!Valid)
        return;
    FMode = (qint64(NewEnd) - OldEnd) % FBlockBytes == 0 ? TMode::Shift : TMode::Pieces;
    FChangeEnd = qint32((qint64(NewEnd) + FBlockBytes - 1) / FBlockBytes);
}

TPeakCacheEdit TPeakCacheEdit::NewSound(int Channels, qint32 Bytes)
{
    TPeakCacheEdit Edit;
    Edit.FChannels = CacheChannels(Channels);
    Edit.FOwnChannels = true;
    if (!DocWindow)
        return Edit;
    Edit.FMode = TMode::Pieces;
    Edit.FCache = DocWindow->PeakCache;
    Edit.FBlockBytes = CacheBlockBytes();
    Edit.FExpectedBytes = std::max(Bytes, 0);
    return Edit;
}

void TPeakCacheEdit::Written(qint32 Position, const char* Data, qint32 Count)
{
    if (FMode != TMode::Pieces || FScattered || Count <= 0)
        return;
    const qint64 Block = FBlockBytes;
    qint64 At = Position;
    const qint64 End = qint64(Position) + Count;
    const qint64 Floor = qint64(FChangeEnd) * Block;
    if (At < Floor) {
        Data += Floor - At;
        At = Floor;
    }
    if (At >= End)
        return;
    if (!FTouched) {
        FTouched = true;
        Built = TCacheLayout();
    }
    // The bytes before the first block boundary and after the last one belong to blocks that other
    // pieces complete; the whole blocks between are summarised straight away.
    const qint64 WholeFirst = (At + Block - 1) / Block * Block;
    const qint64 WholeEnd = End / Block * Block;
    const qint64 HeadEnd = std::min(WholeFirst, End);
    if (At < HeadEnd)
        Part(qint32(At / Block), At, Data, HeadEnd - At);
    const qint64 TailStart = std::max(WholeEnd, HeadEnd);
    if (TailStart < End)
        Part(qint32(TailStart / Block), TailStart, Data + (TailStart - At), End - TailStart);
    if (WholeFirst < WholeEnd) {
        EnsureEntries(qint32(WholeEnd / Block));
        SummariseBytes(FBlockBytes, FChannels, qint32(WholeFirst / Block), Data + (WholeFirst - At), WholeEnd - WholeFirst);
        Covered(qint32(WholeFirst / Block), qint32(WholeEnd / Block));
    }
}

void TPeakCacheEdit::Part(qint32 Block, qint64 Position, const char* Data, qint64 Count)
{
    TPartBlock* Slot = nullptr;
    for (TPartBlock& Candidate : FParts)
        if (Candidate.Block == Block)
            Slot = &Candidate;
    for (TPartBlock& Candidate : FParts)
        if (!Slot && Candidate.Block < 0)
            Slot = &Candidate;
    const qint64 Begin = qint64(Block) * FBlockBytes;
    if (!Slot) {
        FScattered = true;
        return;
    }
    if (Slot->Block < 0) {
        Slot->Block = Block;
        Slot->From = Position;
        Slot->To = Position + Count;
        Slot->Bytes.resize(size_t(FBlockBytes));
    } else if (Position == Slot->To) {
        Slot->To += Count;
    } else if (Position + Count == Slot->From) {
        Slot->From = Position;
    } else {
        FScattered = true;
        return;
    }
    std::copy_n(Data, Count, Slot->Bytes.data() + (Position - Begin));
    if (Slot->From == Begin && Slot->To == Begin + FBlockBytes) {
        EnsureEntries(Block + 1);
        SummariseBytes(FBlockBytes, FChannels, Block, Slot->Bytes.data(), FBlockBytes);
        Slot->Block = -1;
        Covered(Block, Block + 1);
    }
}

void TPeakCacheEdit::Covered(qint32 First, qint32 End)
{
    if (FCoveredFirst >= FCoveredEnd) {
        FCoveredFirst = First;
        FCoveredEnd = End;
    } else if (End == FCoveredFirst) {
        FCoveredFirst = First;
    } else if (First == FCoveredEnd) {
        FCoveredEnd = End;
    } else {
        FScattered = true;
    }
}

void TPeakCacheEdit::EnsureEntries(qint32 Blocks)
{
    if (!DocWindow->PeakCache) {
        DocWindow->PeakCache = new plat::TMemoryStream();
        FCache = DocWindow->PeakCache;
    }
    const qint64 Expected = (qint64(FExpectedBytes) + FBlockBytes - 1) / FBlockBytes;
    const qint64 Bytes = std::max<qint64>(Blocks, Expected) * FChannels * 4;
    if (DocWindow->PeakCache->GetSize() < Bytes)
        DocWindow->PeakCache->SetSize(qint32(std::min<qint64>(Bytes, plat::MaxStreamSize)));
}

bool TPeakCacheEdit::StillFits(qint32 StoreBytes) const
{
    return DocWindow->PeakCache == FCache && CacheBlockBytes() == FBlockBytes
        && (FOwnChannels || CacheChannels(ChannelCount) == FChannels) && FNewEnd <= StoreBytes;
}

void TPeakCacheEdit::Finish(int From, int To)
{
    if (!DocWindow || !SampleStore)
        return;
    const qint32 StoreBytes = SampleStore->GetSize();
    if (FMode == TMode::Rebuild || !StillFits(StoreBytes)) {
        Rebuild(From, To);
        return;
    }
    SegmentListCount = 0;
    Built = TCacheLayout();
    if (FMode == TMode::Shift)
        FinishShift(StoreBytes, From, To);
    else
        FinishPieces(StoreBytes, From, To);
    Built = CurrentLayout(StoreBytes, FChannels);
}

void TPeakCacheEdit::Rebuild(int From, int To)
{
    ::Rebuild(FOwnChannels ? FChannels : ChannelCount, From, To);
}

void TPeakCacheEdit::FinishShift(qint32 StoreBytes, int From, int To)
{
    const TCacheLayout Layout = CurrentLayout(StoreBytes, FChannels);
    // The old bytes from OldEnd up to End now lie from NewEnd on, as far as the store holds them; the
    // entries of the whole blocks they fill move with them.
    const qint32 Block = Layout.BlockBytes;
    const qint32 EntryStride = Layout.Channels * 4;
    const qint64 Shift = qint64(FNewEnd) - FOldEnd;
    const qint64 Kept = std::min<qint64>(Layout.StoreBytes, FEnd + Shift);
    const qint32 FirstChanged = FStart / Block;
    const qint32 ChangeEnd = FChangeEnd;
    const qint32 MovedEnd = std::max(ChangeEnd, qint32(Kept / Block));  // blocks ChangeEnd .. MovedEnd - 1 move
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
    SummariseRanges(Layout, {{FirstChanged, ChangeEnd}, {MovedEnd, BlockCount(Layout)}}, From, To);
}

void TPeakCacheEdit::FinishPieces(qint32 StoreBytes, int From, int To)
{
    const TCacheLayout Layout = CurrentLayout(StoreBytes, FChannels);
    SizeCache(Layout);
    const qint32 Block = Layout.BlockBytes;
    const qint32 Blocks = BlockCount(Layout);
    qint32 CoveredFirst = FCoveredFirst;
    qint32 CoveredEnd = std::min(FCoveredEnd, Layout.StoreBytes / Block);
    if (FScattered || CoveredFirst >= CoveredEnd)
        CoveredFirst = CoveredEnd = Blocks;
    // A short last block whose bytes Written saw in full.
    for (const TPartBlock& Part : FParts) {
        const qint64 Begin = qint64(Part.Block) * Block;
        if (!FScattered && Part.Block == Blocks - 1 && Part.Block >= FChangeEnd && Part.From == Begin
            && Part.To == Layout.StoreBytes && (CoveredEnd == Part.Block || CoveredFirst == Blocks)) {
            SummariseBytes(Block, Layout.Channels, Part.Block, Part.Bytes.data(), Part.To - Begin);
            if (CoveredFirst == Blocks)
                CoveredFirst = Part.Block;
            CoveredEnd = Blocks;
        }
    }
    SummariseRanges(Layout, {{FStart / Block, CoveredFirst}, {CoveredEnd, Blocks}}, From, To);
}

void UpdatePeakCache(qint32 Start, qint32 OldEnd, qint32 NewEnd, int From, int To)
{
    TPeakCacheEdit(Start, OldEnd, NewEnd).Finish(From, To);
}

void TScanWaveThread::Execute()
{
    RebuildPeakCache(0, 100);
}
