#pragma once
// Reads the samples of one channel of the sample store around a byte position, clipped to the sound.
// Frame f of a run around Origin is the 16-bit little-endian sample at byte Origin + f x FrameBytes, so
// a run starting on a channel's sample holds that channel's samples. A frame exists when its sample lies
// wholly inside 0..Length; frames outside are left out, so nothing before the start of the store or at
// or beyond the end of the sound is ever read. Used by one thread at a time, like the store.

#include "platform/streams/Streams.h"

#include <QtEndian>
#include <QtGlobal>

#include <algorithm>
#include <vector>

class TChannelSampleReader {
public:
    TChannelSampleReader(plat::TStream& Store, qint32 Length, qint32 FrameBytes);

    // Narrows the frames First..First+Count-1 around Origin to those that exist; Count 0 when none does.
    void Clip(qint32 Origin, qint64& First, qint64& Count) const;

    // Calls Visit(Sample) for each existing frame of the run in order, reading the store in pieces of at
    // most ChunkBytes; stops when Visit returns false. Returns the first frame visited (after clipping).
    template <class TVisit>
    qint64 Scan(qint32 Origin, qint64 First, qint64 Count, TVisit Visit, qint32 ChunkBytes = 16384);

    // The existing samples of the run into Samples; returns the frame of Samples[0].
    qint64 Read(qint32 Origin, qint64 First, qint64 Count, std::vector<int>& Samples);

    // All Count frames from First exist.
    bool Exists(qint32 Origin, qint64 First, qint64 Count) const;

private:
    plat::TStream& FStore;
    qint32 FLength;
    qint32 FFrameBytes;
    std::vector<char> FBuffer;
};

template <class TVisit>
qint64 TChannelSampleReader::Scan(qint32 Origin, qint64 First, qint64 Count, TVisit Visit, qint32 ChunkBytes)
{
    Clip(Origin, First, Count);
    const qint64 ChunkFrames = std::max<qint64>(1, (ChunkBytes - 2) / FFrameBytes + 1);
    for (qint64 Done = 0; Done < Count;) {
        const qint64 Frames = std::min(ChunkFrames, Count - Done);
        // The last frame contributes only its channel's sample.
        const qint32 Bytes = qint32((Frames - 1) * FFrameBytes + 2);
        FBuffer.resize(size_t(Bytes));
        FStore.Seek(qint32(Origin + (First + Done) * FFrameBytes), plat::soFromBeginning);
        FStore.ReadBuffer(FBuffer.data(), Bytes);
        for (qint64 f = 0; f < Frames; ++f)
            if (!Visit(int(qFromLittleEndian<qint16>(FBuffer.data() + f * FFrameBytes))))
                return First;
        Done += Frames;
    }
    return First;
}
