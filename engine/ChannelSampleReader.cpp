/*
 * Implements the frame clipping and the collecting reads of the channel sample reader. Clip turns
 * the store's byte bounds into a range of frame indices. Read and Exists both go through Clip:
 * Read gathers what the header's Scan visits, and Exists only compares the clipped range with the
 * one asked for.
 */
#include "engine/ChannelSampleReader.h"

namespace {

// Rounds toward minus infinity, where / rounds toward zero, so a negative Origin or a sound ending
// within 2 bytes of Origin still gives the right bound; e.g. FloorDiv(-3, 4) is -((3 + 3) / 4) =
// -1, not 0.
qint64 FloorDiv(qint64 Value, qint64 Divisor)
{
    return Value >= 0 ? Value / Divisor : -((-Value + Divisor - 1) / Divisor);
}

}  // namespace

TChannelSampleReader::TChannelSampleReader(plat::TStream& Store, qint32 Length, qint32 FrameBytes)
    : FStore(Store)
    , FLength(Length)
    , FFrameBytes(FrameBytes)
{
}

void TChannelSampleReader::Clip(qint32 Origin, qint64& First, qint64& Count) const
{
    // Frame f exists when 0 <= Origin + f x FrameBytes and Origin + f x FrameBytes + 2 <= Length.
    const qint64 Lowest = -FloorDiv(Origin, FFrameBytes);
    // Example: Length 10, Origin 2, FrameBytes 4 gives FloorDiv(6, 4) = 1, so frames 0 and 1
    // (bytes 2..3 and 6..7) exist, while frame 2 would need bytes 10..11.
    const qint64 Highest = FloorDiv(qint64(FLength) - 2 - Origin, FFrameBytes);
    const qint64 From = std::max(First, Lowest);
    const qint64 To = std::min(First + Count - 1, Highest);
    First = From;
    Count = std::max<qint64>(0, To - From + 1);
}

qint64 TChannelSampleReader::Read(qint32 Origin, qint64 First, qint64 Count, std::vector<int>& Samples)
{
    Samples.clear();
    return Scan(Origin, First, Count, [&Samples](int Sample) {
        Samples.push_back(Sample);
        return true;
    });
}

bool TChannelSampleReader::Exists(qint32 Origin, qint64 First, qint64 Count) const
{
    qint64 From = First;
    qint64 Frames = Count;
    Clip(Origin, From, Frames);
    return From == First && Frames == Count;
}
