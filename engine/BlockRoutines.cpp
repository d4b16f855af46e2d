/*
 * Copies, converts and moves 16-bit little-endian PCM between streams in pieces. Every routine
 * returns the bytes it consumed and stores that count in the optional TBlockControl. Each tests
 * for a stop only between pieces, never after the last, so a run that finishes is never cut short.
 * Conversions go through ConvertPieces; for kinds that replace one sample of each stereo frame, it
 * first reads the destination's frames and writes them back with that sample changed. All routines
 * except CopyStoreBlocks move the shared ProcessProgress gauge between positions the caller
 * passes.
 */
#include "engine/BlockRoutines.h"

#include "engine/DocumentState.h"
#include "engine/FileRangeCopy.h"
#include "engine/ProgressState.h"
#include "platform/rtl/SysUtils.h"
#include "platform/streams/Streams.h"

#include <QtEndian>

#include <algorithm>
#include <vector>

namespace {

void SetGauge(int From, int To, qint64 Done, qint64 Total)
{
    // A Total of 0 counts as done. From 10, To 50 and Done 3 of 4 give 10 + round(0.75 * 40) = 40.
    const double Part = Total > 0 ? double(Done) / double(Total) : 1.0;
    ProcessProgress.SetPosition(From + plat::Round(Part * (To - From)));
}

bool StopBetweenPieces(TBlockControl* Control, bool StopsOnCancel)
{
    // The control's own test takes precedence; the document window's cancel flag is read only when
    // the control has none and the caller allows it.
    if (Control && Control->StopRequested)
        return Control->StopRequested();
    return StopsOnCancel && DocWindow && DocWindow->CancelRequested;
}

void TellWritten(TBlockControl* Control, qint32 Position, const char* Data, qint32 Count)
{
    if (Control && Control->Written)
        Control->Written(Position, Data, Count);
}

void MarkDone(TBlockControl* Control, qint32 Done)
{
    if (Control)
        Control->Done = Done;
}

qint16 Mix(qint16 Left, qint16 Right)
{
    // Summed in int so that two loud samples cannot overflow: 30000 and 30000 give 30000. The
    // division truncates toward zero, so -3 and 0 give -1.
    return qint16((int(Left) + int(Right)) / 2);
}

// Source bytes per frame a kind consumes, and output bytes written per source byte (x2 / /2).
qint32 SourceFrameBytes(int Kind)
{
    switch (Kind) {
    case ckLeft:
    case ckRight:
    case ckMix:
    case ckStereoLeft:
    case ckStereoRight:
    case ckStereoMix:
        // Two 16-bit samples per source frame.
        return 4;
    case ckIntoLeft:
    case ckIntoRight:
    case ckIntoBoth:
        return 2;
    default:
        // ckCopy and any unknown kind count single bytes, so any count is whole.
        return 1;
    }
}

qint32 OutputBytes(int Kind, qint32 SourceBytes)
{
    switch (Kind) {
    case ckLeft:
    case ckRight:
    case ckMix:
        return SourceBytes / 2;
    case ckIntoLeft:
    case ckIntoRight:
    case ckIntoBoth:
        return SourceBytes * 2;
    default:
        return SourceBytes;
    }
}

// Whether the written bytes start from what Dst holds (one sample of each frame is kept).
bool KeepsDestination(int Kind)
{
    // Relies on the stereo-replacing kinds being the highest values, above ckIntoBoth; ckIntoBoth
    // writes both samples and keeps nothing.
    return Kind == ckIntoLeft || Kind == ckIntoRight || Kind >= ckStereoLeft;
}

// Converts Frames source frames of In into Out. For the kinds that keep a sample, Out already holds
// the destination's frames.
void ConvertFrames(int Kind, const char* In, char* Out, qint32 Frames)
{
    // f counts source frames. The keeping kinds write only sample 2f or 2f + 1 of Out, so the
    // other sample of each output frame stays as it was read from the destination.
    for (qint32 f = 0; f < Frames; ++f) {
        switch (Kind) {
        case ckLeft:
            SetSampleAt(Out, f, SampleAt(In, 2 * f));
            break;
        case ckRight:
            SetSampleAt(Out, f, SampleAt(In, 2 * f + 1));
            break;
        case ckMix:
            SetSampleAt(Out, f, Mix(SampleAt(In, 2 * f), SampleAt(In, 2 * f + 1)));
            break;
        case ckIntoLeft:
            SetSampleAt(Out, 2 * f, SampleAt(In, f));
            break;
        case ckIntoRight:
            SetSampleAt(Out, 2 * f + 1, SampleAt(In, f));
            break;
        case ckIntoBoth:
            SetSampleAt(Out, 2 * f, SampleAt(In, f));
            SetSampleAt(Out, 2 * f + 1, SampleAt(In, f));
            break;
        case ckStereoLeft:
            SetSampleAt(Out, 2 * f, SampleAt(In, 2 * f));
            break;
        case ckStereoRight:
            SetSampleAt(Out, 2 * f, SampleAt(In, 2 * f + 1));
            break;
        case ckStereoMix:
            SetSampleAt(Out, 2 * f, Mix(SampleAt(In, 2 * f), SampleAt(In, 2 * f + 1)));
            break;
        default:
            break;
        }
    }
}

// The common loop of CopyConvertChannels and CopyConvertSegment. KeptBytes: how many Dst bytes from
// its starting position hold frames to keep (kinds that keep a sample); beyond them the kept sample is 0.
qint32 ConvertPieces(plat::TStream* Src, plat::TStream* Dst, qint32 Count, int Kind, int To, int From,
                     qint32 KeptBytes, TBlockControl* Control, bool StopsOnCancel)
{
    const qint32 FrameBytes = SourceFrameBytes(Kind);
    // 4103 bytes for ckLeft become 4100, that is, whole 4-byte frames.
    Count -= Count % FrameBytes;
    const qint32 Piece = CopyPieceBytes;  // a multiple of every frame size
    std::vector<char> In(Piece);
    // Both buffers are sized for a full piece; the last, shorter piece uses only their front.
    std::vector<char> Out(size_t(OutputBytes(Kind, Piece)));
    const bool Keeps = KeepsDestination(Kind);
    qint32 Done = 0;
    qint32 Written = 0;
    while (Done < Count) {
        const qint32 n = std::min(Piece, Count - Done);
        const qint32 OutCount = OutputBytes(Kind, n);
        Src->ReadBuffer(In.data(), n);
        // The position before the write, which the Written callback receives.
        const qint32 Position = Dst->GetPosition();
        if (Kind == ckCopy) {
            Dst->WriteBuffer(In.data(), n);
            TellWritten(Control, Position, In.data(), n);
        } else {
            if (Keeps) {
                // With KeptBytes 3000, 2000 already written and OutCount 2000, the first 1000
                // bytes come from the destination and the rest is zeroed. The seek back makes the
                // write land on the bytes just read.
                const qint32 Kept = std::clamp(KeptBytes - Written, 0, OutCount);
                if (Kept > 0) {
                    Dst->ReadBuffer(Out.data(), Kept);
                    Dst->Seek(-Kept, plat::soFromCurrent);
                }
                std::fill(Out.begin() + Kept, Out.begin() + OutCount, char(0));
            }
            ConvertFrames(Kind, In.data(), Out.data(), n / FrameBytes);
            Dst->WriteBuffer(Out.data(), OutCount);
            TellWritten(Control, Position, Out.data(), OutCount);
        }
        // Done counts source bytes and Written counts output bytes; the routine returns source
        // bytes.
        Done += n;
        Written += OutCount;
        MarkDone(Control, Done);
        SetGauge(From, To, Done, Count);
        if (Done < Count && StopBetweenPieces(Control, StopsOnCancel))
            break;
    }
    return Done;
}

}  // namespace

qint16 SampleAt(const char* Data, qint32 Index)
{
    // Index counts samples, so the byte offset is 2 * Index.
    return qFromLittleEndian<qint16>(Data + 2 * Index);
}

void SetSampleAt(char* Data, qint32 Index, qint16 Value)
{
    qToLittleEndian<qint16>(Value, Data + 2 * Index);
}

qint32 CopyStoreBlocks(plat::TStream* A, plat::TStream* B, qint32 Count, int Direction, TBlockControl* Control)
{
    // Direction 1 copies A into B; any other value copies B into A.
    plat::TStream* Source = Direction == 1 ? A : B;
    plat::TStream* Target = Direction == 1 ? B : A;
    // Between two files each piece is copied from file to file in large pieces; what cannot be copied
    // so goes through Buffer.
    std::vector<char> Buffer;
    qint32 Done = 0;
    while (Done < Count) {
        qint32 n = qint32(CopyStreamRange(*Source, *Target, std::min(FileCopyPieceBytes, Count - Done)));
        // A result of 0 from CopyStreamRange means the direct copy moved nothing, so one buffered
        // piece is copied instead.
        if (n == 0) {
            n = std::min(CopyPieceBytes, Count - Done);
            Buffer.resize(size_t(n));
            Source->ReadBuffer(Buffer.data(), n);
            Target->WriteBuffer(Buffer.data(), n);
        }
        Done += n;
        // No gauge here; only the control learns the count.
        MarkDone(Control, Done);
        if (Done < Count && StopBetweenPieces(Control, true))
            break;
    }
    return Done;
}

qint32 ReadStoreChannel(plat::TStream* Store, char* Buffer, qint32 Count, int Mode, int To, int From,
                        TBlockControl* Control)
{
    // Mode 1 copies bytes as they are. Any other mode takes the first sample of each 4-byte frame
    // from the store's position, so a store positioned 2 bytes in yields the right channel.
    const bool OneChannel = Mode != 1;
    // Only whole 16-bit samples are read.
    if (OneChannel)
        Count -= Count % 2;
    std::vector<char> Frames(OneChannel ? size_t(2 * std::min(Count, CopyPieceBytes)) : 0);
    qint32 Done = 0;
    while (Done < Count) {
        SetGauge(From, To, Done, Count);
        const qint32 n = std::min(CopyPieceBytes, Count - Done);
        if (OneChannel) {
            // The right channel's last sample ends 2 bytes before the frames read would: a store
            // that ends with the sound lacks those 2 bytes, and they are not needed.
            const qint32 Left = Store->GetSize() - Store->GetPosition();
            // For n = 100 this reads 200 bytes when 500 are left, but 198 when exactly 198 are
            // left.
            Store->ReadBuffer(Frames.data(), std::min(2 * n, std::max(Left, 2 * n - 2)));
            // n / 2 samples go to Buffer + Done, so the output is packed mono.
            for (qint32 i = 0; i < n / 2; ++i)
                SetSampleAt(Buffer + Done, i, SampleAt(Frames.data(), 2 * i));
        } else {
            Store->ReadBuffer(Buffer + Done, n);
        }
        Done += n;
        MarkDone(Control, Done);
        if (Done < Count && StopBetweenPieces(Control, true))
            break;
    }
    return Done;
}

qint32 CopyConvertChannels(plat::TStream* Src, plat::TStream* Dst, qint32 Count, int Kind, int To, int From,
                           qint32 KeptBytes, TBlockControl* Control)
{
    // Kinds out of range, including the stereo-replacing ones, fall back to a plain copy.
    if (Kind < ckCopy || Kind > ckIntoBoth)
        Kind = ckCopy;
    return ConvertPieces(Src, Dst, Count, Kind, To, From, KeptBytes, Control, true);
}

qint32 CopyConvertSegment(plat::TStream* Src, plat::TStream* Dst, qint32 Count, int Kind, int To, int From,
                          TBlockControl* Control)
{
    if (Kind < ckCopy || Kind > ckStereoMix)
        Kind = ckCopy;
    // The edit range bounds the output. With a range of 1000 bytes, ckMix may read 2000 (capped at
    // plat::MaxStreamSize) and ckIntoBoth 500, each writing 1000. Without a document window the
    // range is 0 and nothing is copied.
    const qint32 Range = DocWindow ? std::max(0, DocWindow->EditEnd - DocWindow->EditStart) : 0;
    qint32 Limit = Range;
    if (Kind >= ckLeft && Kind <= ckMix)
        Limit = qint32(std::min<qint64>(2 * qint64(Range), plat::MaxStreamSize));
    else if (Kind >= ckIntoLeft && Kind <= ckIntoBoth)
        Limit = Range / 2;
    Count = std::min(Count, Limit);
    // The whole output span counts as destination frames to keep, and the cancel flag is not
    // consulted.
    return ConvertPieces(Src, Dst, Count, Kind, To, From, OutputBytes(Kind, Count), Control, false);
}

qint32 MoveStoreRange(plat::TStream* Store, qint32 From, qint32 To, qint32 Count, int GaugeTo, int GaugeFrom,
                      TBlockControl* Control)
{
    // For the same place or nothing to move, the gauge jumps to its end and the count (0 when
    // negative) is reported done without touching the store.
    if (From == To || Count <= 0) {
        ProcessProgress.SetPosition(GaugeTo);
        MarkDone(Control, std::max(Count, 0));
        return std::max(Count, 0);
    }
    // A move toward the start copies front to back and any other move copies back to front, so no
    // piece overwrites source bytes not yet read. With 128-byte pieces, From 0, To 100 and Count
    // 300 move offsets 172, then 44, then 0 (44 bytes).
    const bool Down = To < From;
    std::vector<char> Buffer(size_t(std::min(Count, MovePieceBytes)));
    qint32 Done = 0;
    while (Done < Count) {
        const qint32 n = std::min(MovePieceBytes, Count - Done);
        const qint32 Offset = Down ? Done : Count - Done - n;
        Store->Seek(From + Offset, plat::soFromBeginning);
        Store->ReadBuffer(Buffer.data(), n);
        Store->Seek(To + Offset, plat::soFromBeginning);
        Store->WriteBuffer(Buffer.data(), n);
        TellWritten(Control, To + Offset, Buffer.data(), n);
        Done += n;
        MarkDone(Control, Done);
        SetGauge(GaugeFrom, GaugeTo, Done, Count);
        if (Done < Count && StopBetweenPieces(Control, true))
            break;
    }
    return Done;
}
