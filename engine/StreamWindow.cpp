/*
 * Bytes checks each request against the range and the capacity, calls Fill only when the request
 * is not wholly held, and returns a pointer into the buffer at the request's offset from
 * FHeldFrom.
 */
#include "engine/StreamWindow.h"

#include "platform/streams/Streams.h"

#include <algorithm>

TStreamWindow::TStreamWindow(qint32 Capacity)
    : FCapacity(Capacity)
    , FBuffer(std::make_unique<char[]>(size_t(Capacity)))
{
}

void TStreamWindow::Reset(plat::TStream* Stream, qint64 First, qint64 End)
{
    FStream = Stream;
    FFirst = First;
    FEnd = std::max(First, End);
    FHeldFrom = First;
    FHeld = 0;
}

const char* TStreamWindow::Bytes(qint64 Position, qint32 Count)
{
    if (Count < 0 || Count > FCapacity || Position < FFirst || Position + Count > FEnd || !FStream)
        throw plat::EStreamError(QStringLiteral("Stream window: read outside its range"));
    if (Position < FHeldFrom || Position + Count > FHeldFrom + FHeld) {
        const bool Behind = Position < FHeldFrom && FHeld > 0;
        // A read behind a non-empty window fills backwards. With capacity 4096, 16 bytes at 8000
        // and the window at 8192, the fill starts at max(First, 3920), so the window ends at 8016,
        // with the read.
        Fill(Behind ? std::max(FFirst, Position + Count - FCapacity) : Position);
        // A short fill at the stream's end leaves the request uncovered.
        if (Position + Count > FHeldFrom + FHeld)
            throw plat::EReadError(QStringLiteral("Stream read error"));
    }
    return FBuffer.get() + (Position - FHeldFrom);
}

void TStreamWindow::Fill(qint64 From)
{
    FHeldFrom = From;
    FHeld = 0;
    FStream->SetPosition(qint32(From));
    // Wanted stops at FEnd, so a fill never reads past the range.
    const qint32 Wanted = qint32(std::min<qint64>(FCapacity, FEnd - From));
    while (FHeld < Wanted) {
        const qint32 Got = FStream->Read(FBuffer.get() + FHeld, Wanted - FHeld);
        if (Got <= 0)
            break;
        FHeld += Got;
    }
}
