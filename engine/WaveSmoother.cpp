#include "engine/WaveSmoother.h"

#include "engine/FileAndMemoryStream.h"
#include "platform/rtl/SysUtils.h"

#include <QtEndian>

#include <algorithm>
#include <cstdlib>
#include <cstring>

TWaveSmoother* waveSmoother = nullptr;

namespace {

// Numerator / Denominator to the nearest integer, halves to even; both non-negative.
qint64 DivRoundHalfEven(qint64 Numerator, qint64 Denominator)
{
    const qint64 Quotient = Numerator / Denominator;
    const qint64 Twice = 2 * (Numerator % Denominator);
    if (Twice > Denominator || (Twice == Denominator && (Quotient & 1)))
        return Quotient + 1;
    return Quotient;
}

// Last 23 % of Length, a multiple of 4 bytes.
quint32 WindowBytes(quint32 Length)
{
    return quint32(4 * (DivRoundHalfEven(qint64(Length) * 23, 100) / 4));
}

// Window plus the tail percentage, a multiple of 4 bytes.
quint32 FadeBytes(quint32 Length, quint8 Percent)
{
    return quint32(4 * (DivRoundHalfEven(qint64(Length) * (Percent + 23), 100) / 4));
}

}  // namespace

quint32 SmoothedOutputLength(quint32 Length, quint8 Percent)
{
    if (Percent == 0)
        return Length;
    return Length + FadeBytes(Length, Percent) - WindowBytes(Length);
}

TWaveSmoother::TWaveSmoother()
    : FOutput(std::make_unique<char[]>(BufferBytes))
    , FSamplesA(std::make_unique<qint16[]>(BufferBytes / 2))
    , FSamplesB(std::make_unique<qint16[]>(BufferBytes / 2))
{
}

plat::TStream& TWaveSmoother::Stream() const
{
    plat::TStream* Chosen = UseAltSource ? AltSource : static_cast<plat::TStream*>(Source);
    if (!Chosen)
        throw plat::Exception(QStringLiteral("Segment reader has no source"));
    return *Chosen;
}

qint16 TWaveSmoother::HostSample(const char* Bytes) const
{
    return SourceSwapped ? qFromBigEndian<qint16>(Bytes) : qFromLittleEndian<qint16>(Bytes);
}

void TWaveSmoother::PutSample(qint16 Value, char* Bytes) const
{
    if (SwapBytes)
        qToBigEndian<qint16>(Value, Bytes);
    else
        qToLittleEndian<qint16>(Value, Bytes);
}

// Units [First, First + Count) of the segment read through Window, unit i at i x SourceUnitBytes();
// valid until Window's next read. The other channel after the last used sample is not read.
const char* TWaveSmoother::ReadUnits(qint64 First, qint64 Count, TStreamWindow& Window)
{
    const qint64 Bytes = SourceUnitBytes() * (Count - 1) + UnitBytes();
    if (Bytes > BufferBytes)
        throw plat::Exception(QStringLiteral("Segment reader: block too large"));
    return Window.Bytes(StartPos + First * SourceUnitBytes(), qint32(Bytes));
}

// Host-order samples of one channel for the units of Span; units outside the segment take the value of
// the nearest unit inside it.
void TWaveSmoother::FetchChannel(TSpan Span, int Channel, qint16* Samples, TStreamWindow& Window)
{
    const qint64 Units = UnitCount();
    if (Units == 0) {
        std::fill(Samples, Samples + Span.Count, qint16(0));
        return;
    }
    const auto Clamp = [Units](qint64 Unit) { return std::clamp<qint64>(Unit, 0, Units - 1); };
    const qint64 First = Clamp(Span.First);
    const qint64 Last = Clamp(Span.First + Span.Count - 1);
    const char* Held = ReadUnits(First, Last - First + 1, Window);
    for (qint32 j = 0; j < Span.Count; ++j) {
        const qint64 Offset = (Clamp(Span.First + j) - First) * SourceUnitBytes() + 2 * Channel;
        Samples[j] = HostSample(Held + Offset);
    }
}

// Offsets in bytes (multiples of 4) from the window's start of each channel's loudest sample in the
// last Window bytes of the segment; the first one wins a tie. The window is read in buffer-sized pieces.
void TWaveSmoother::FindPeaks(quint32 Window, quint32 Peak[2])
{
    Peak[0] = Peak[1] = 0;
    const qint64 WindowUnits = Window / UnitBytes();
    const qint64 FirstUnit = UnitCount() - WindowUnits;
    const qint64 PieceUnits = BufferBytes / SourceUnitBytes();
    int Loudest[2] = {-1, -1};
    qint64 LoudestUnit[2] = {0, 0};
    for (qint64 Done = 0; Done < WindowUnits; Done += PieceUnits) {
        const qint64 Count = std::min(PieceUnits, WindowUnits - Done);
        const char* Held = ReadUnits(FirstUnit + Done, Count, FWindowA);
        for (qint64 i = 0; i < Count; ++i) {
            for (int c = 0; c < Channels; ++c) {
                const int Level = std::abs(int(HostSample(Held + i * SourceUnitBytes() + 2 * c)));
                if (Level > Loudest[c]) {
                    Loudest[c] = Level;
                    LoudestUnit[c] = Done + i;
                }
            }
        }
    }
    for (int c = 0; c < Channels; ++c)
        Peak[c] = quint32(LoudestUnit[c] * UnitBytes()) & ~3u;
}

void TWaveSmoother::BeginSegment()
{
    if ((Stride != 1 && Stride != 2) || (Channels != 1 && Channels != 2) || (Channels == 2 && Stride != 1))
        throw plat::Exception(QStringLiteral("Segment reader: unsupported channel layout"));
    if (qint64(Stride) * BlockSize > BufferBytes)
        throw plat::Exception(QStringLiteral("Segment reader: block too large"));
    if (Channels == 2 && Stride == 1)
        SegmentLength *= 2;
    SegmentLength -= SegmentLength % UnitBytes();
    FBegun = true;
    FDelivered = 0;
    FPlainDone = 0;
    FTailDone = 0;
    FForwardUnits = 0;
    FFadeUnits = 0;
    FLongChannel = 0;
    ShortSegment = false;
    // The bytes ReadUnits may touch: from the first unit to the last unit's used samples.
    const qint64 SourceEnd
        = UnitCount() == 0 ? StartPos : StartPos + (UnitCount() - 1) * SourceUnitBytes() + UnitBytes();
    FWindowA.Reset(&Stream(), StartPos, SourceEnd);
    FWindowB.Reset(&Stream(), StartPos, SourceEnd);

    if (!SmoothingOn || SmoothPercent == 0) {
        FPlainUnits = UnitCount();
        FOutputLength = SegmentLength;
    } else {
        const quint32 Window = WindowBytes(SegmentLength);
        const quint32 Fade = FadeBytes(SegmentLength, SmoothPercent);
        quint32 Peak[2];
        FindPeaks(Window, Peak);
        const quint32 Split = Channels == 2 ? std::min(Peak[0], Peak[1]) : Peak[0];
        FPlainUnits = (SegmentLength - Window + Split) / UnitBytes();
        if (Channels == 1) {
            FFadeUnits = qint32((Fade - Peak[0]) / 2);
        } else {
            const quint32 Tail0 = Fade - Peak[0];
            const quint32 Tail1 = Fade - Peak[1];
            FLongChannel = Tail0 >= Tail1 ? 0 : 1;
            FForwardUnits = qint32((std::max(Tail0, Tail1) - std::min(Tail0, Tail1)) / 4);
            FFadeUnits = qint32(std::min(Tail0, Tail1) / 4);
        }
        FOutputLength = SegmentLength + Fade - Window;
    }
    Stream().SetPosition(qint32(StartPos));
}

quint32 TWaveSmoother::GetOutputLength() const
{
    if (FBegun)
        return FOutputLength;
    const quint32 Length = Channels == 2 && Stride == 1 ? 2 * SegmentLength : SegmentLength;
    return SmoothingOn ? SmoothedOutputLength(Length, SmoothPercent) : Length;
}

quint32 TWaveSmoother::ReadBlock()
{
    if (!FBegun)
        return 0;
    if (qint64(Stride) * BlockSize > BufferBytes)
        throw plat::Exception(QStringLiteral("Segment reader: block too large"));
    ShortSegment = FOutputLength < BlockSize;
    const qint32 Unit = UnitBytes();
    const qint32 BlockUnits = std::max<qint32>(1, qint32(BlockSize) / Unit);
    const qint32 Units = qint32(std::min<qint64>(BlockUnits, (FOutputLength - FDelivered) / Unit));
    if (Units <= 0)
        return 0;
    const qint32 Plain = DeliverPlain(qint32(std::min<qint64>(Units, FPlainUnits - FPlainDone)), FOutput.get());
    DeliverTail(Units - Plain, FOutput.get() + qint64(Plain) * Unit);
    FDelivered += quint32(Units * Unit);
    return quint32(Units * Unit);
}

qint32 TWaveSmoother::DeliverPlain(qint32 Units, char* Out)
{
    if (Units <= 0)
        return 0;
    const bool Swap = SwapBytes != SourceSwapped;
    const qint32 Unit = UnitBytes();
    const char* In = ReadUnits(FPlainDone, Units, FWindowA);
    if (Stride == 1 && !Swap) {
        std::memcpy(Out, In, size_t(Units) * Unit);
    } else if (Stride == 1) {
        const qint64 Bytes = qint64(Units) * Unit;
        for (qint64 b = 0; b < Bytes; b += 2) {
            Out[b] = In[b + 1];
            Out[b + 1] = In[b];
        }
    } else {
        for (qint32 i = 0; i < Units; ++i) {
            const char* From = In + qint64(i) * SourceUnitBytes();
            char* To = Out + qint64(i) * Unit;
            for (qint32 b = 0; b < Unit; b += 2) {
                To[b] = From[b + (Swap ? 1 : 0)];
                To[b + 1] = From[b + (Swap ? 0 : 1)];
            }
        }
    }
    FPlainDone += Units;
    return Units;
}

// Tail unit j (counted from the split point s): one channel plays unit s - 1 - j at gain
// (Fade - j) / Fade. Stereo with tails of unequal length first plays, at full gain, the longer-tailed
// channel forward from s and the other backwards from s for FForwardUnits frames; then both backwards
// from where that stage ended, fading.
void TWaveSmoother::DeliverTail(qint32 Units, char* Out)
{
    if (Units <= 0)
        return;
    const qint64 Split = FPlainUnits;
    const qint64 Forward = FForwardUnits;
    const qint32 Unit = UnitBytes();
    const auto Fade = [this](qint16 Value, qint64 k) {
        const double Gain = double(FFadeUnits - k) / double(FFadeUnits);
        return qint16(plat::Round(Value * Gain));
    };
    const qint64 Start = FTailDone;
    const qint64 End = FTailDone + Units;

    if (Channels == 1) {
        FetchChannel({Split - End, Units}, 0, FSamplesA.get(), FWindowA);
        for (qint64 j = Start; j < End; ++j)
            PutSample(Fade(FSamplesA[End - 1 - j], j), Out + (j - Start) * Unit);
        FTailDone = End;
        return;
    }

    const int Long = FLongChannel;
    const int Other = 1 - Long;
    // Stage 1: full gain.
    const qint64 End1 = std::min(End, Forward);
    if (Start < End1) {
        const qint32 Count = qint32(End1 - Start);
        FetchChannel({Split + Start, Count}, Long, FSamplesA.get(), FWindowA);
        FetchChannel({Split - End1, Count}, Other, FSamplesB.get(), FWindowB);
        for (qint64 j = Start; j < End1; ++j) {
            char* Frame = Out + (j - Start) * Unit;
            PutSample(FSamplesA[j - Start], Frame + 2 * Long);
            PutSample(FSamplesB[End1 - 1 - j], Frame + 2 * Other);
        }
    }
    // Stage 2: both backwards, fading; k counts the frames of this stage.
    const qint64 Start2 = std::max(Start, Forward) - Forward;
    const qint64 End2 = End - Forward;
    if (Start2 < End2) {
        const qint32 Count = qint32(End2 - Start2);
        FetchChannel({Split + Forward - End2, Count}, Long, FSamplesA.get(), FWindowA);
        FetchChannel({Split - Forward - End2, Count}, Other, FSamplesB.get(), FWindowB);
        for (qint64 k = Start2; k < End2; ++k) {
            char* Frame = Out + (k + Forward - Start) * Unit;
            PutSample(Fade(FSamplesA[End2 - 1 - k], k), Frame + 2 * Long);
            PutSample(Fade(FSamplesB[End2 - 1 - k], k), Frame + 2 * Other);
        }
    }
    FTailDone = End;
}
