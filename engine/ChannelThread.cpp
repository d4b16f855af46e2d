/*
 * Converts the whole document between mono and stereo in place in the sample store. Process first
 * refuses a stereo result the store could not hold, then copies the whole sound for undo; only
 * that copy can be stopped. Next it widens or narrows the store piece by piece through
 * ForEachPiece on gauge 0..90, and rebuilds the peak cache on 90..100. The format globals change
 * only after every piece has been written, so they describe the old layout while the samples move.
 */
#include "engine/ChannelThread.h"

#include "engine/BlockRoutines.h"
#include "engine/DocumentState.h"
#include "engine/PeakCache.h"

#include <vector>

namespace {

constexpr qint32 ConvertPieceBytes = 256000;

}  // namespace

const QString SoundTooLongMessage = QStringLiteral("Sound data would exceed 2 GB");

bool StereoWouldBeTooLong()
{
    // Doubles in 64 bits, so a length over 1 GiB cannot overflow qint32 before the comparison.
    return ChannelCount == 1 && 2 * qint64(SampleDataLength) > plat::MaxStreamSize;
}

TChannelThread::TChannelThread()
    : TProcessThread(ProcessingErrorMessage)
{
}

TProcessOutcome TChannelThread::Process()
{
    const qint32 Length = SampleDataLength;
    if (StereoWouldBeTooLong())
        throw plat::EStreamError(SoundTooLongMessage);
    // A false result means the undo copy was stopped; no sample has moved yet, so returning here
    // leaves the sound and its format as they were.
    if (!CopyUndoRange(0, Length, false, 15))
        return Stopped();
    if (ChannelCount == 1)
        MonoToStereo(Length);
    else
        StereoToMono(Length);
    RebuildPeakCache(90, 100);
    return TProcessOutcome::Done;
}

// In place, from the end backwards: each piece lands at twice its position, at or after where it was
// read, so no piece still to be read is overwritten.
void TChannelThread::MonoToStereo(qint32 Length)
{
    // The store grows before any write, so the writes at twice each offset land inside it; a store
    // already large enough keeps its size.
    if (SampleStore->GetSize() < 2 * Length)
        SampleStore->SetSize(2 * Length);
    std::vector<char> Frames;
    // Each source sample becomes a frame of two equal samples, so a piece of Bytes bytes read at
    // Offset is written as 2 x Bytes bytes at 2 x Offset; e.g. bytes 100..101 become bytes
    // 200..203.
    const auto Widen = [&](qint32 Offset, char* Data, qint32 Bytes) {
        Frames.resize(2 * Bytes);
        for (qint32 i = 0; i < Bytes / 2; ++i) {
            SetSampleAt(Frames.data(), 2 * i, SampleAt(Data, i));
            SetSampleAt(Frames.data(), 2 * i + 1, SampleAt(Data, i));
        }
        WriteAt(*SampleStore, 2 * Offset, Frames.data(), 2 * Bytes);
    };
    ForEachPiece(*SampleStore, 0, Length, ConvertPieceBytes, true, {0, 90}, Widen, false);
    SampleDataLength = 2 * Length;
    ChannelCount = 2;
    BytesPerSecond = (BitsPerSample / 8) * 2 * SampleRate;
    LinkedChannels = true;
    FirstChannel = 1;
    LastChannel = 1;
    DocWindow->ChannelMode = 3;
}

// In place, front to back: each piece lands at half its position, before anything still to be read.
void TChannelThread::StereoToMono(qint32 Length)
{
    const auto Take = [this](qint16 Left, qint16 Right) -> qint16 {
        if (ProcessParameter == 0)
            return Left;
        if (ProcessParameter == 1)
            return Right;
        // Each half is truncated before the sum, so the result always fits qint16; e.g. Left 32767
        // and Right 32767 give 16383 + 16383 = 32766.
        return qint16(Left / 2 + Right / 2);
    };
    const auto Narrow = [&](qint32 Offset, char* Data, qint32 Bytes) {
        // Sample f is written at byte 2f of the same buffer while frame f sits at byte 4f, so each
        // write only covers bytes already read.
        for (qint32 f = 0; f < Bytes / 4; ++f)
            SetSampleAt(Data, f, Take(SampleAt(Data, 2 * f), SampleAt(Data, 2 * f + 1)));
        WriteAt(*SampleStore, Offset / 2, Data, Bytes / 2);
    };
    ForEachPiece(*SampleStore, 0, Length, ConvertPieceBytes, false, {0, 90}, Narrow, false);
    const qint32 NewLength = Length / 2;
    // The store is cut to the mono length, dropping the second half left over from the stereo
    // data; the loop is then set to span the whole new sound.
    SampleStore->SetSize(NewLength);
    SampleDataLength = NewLength;
    ChannelCount = 1;
    LinkedChannels = false;
    BytesPerSecond = (BitsPerSample / 8) * SampleRate;
    LoopStart = 0;
    LoopEnd = quint32(NewLength);
    FirstChannel = 1;
    LastChannel = 1;
}
