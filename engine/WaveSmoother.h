#pragma once
// The segment reader: delivers one byte range of a store (or of another stream) block by block as
// 16-bit samples, optionally one channel taken out of stereo frames, optionally byte-swapped, and
// optionally with the end replaced by a smoothed tail (the audio before the loudest point of the last
// 23 % played backwards with a linear fade-out), so a slice saved or sent does not end abruptly.
//
// One user at a time (InUse marks a file write); that user's thread makes every call. The source is
// read in large windows, so it must not change from BeginSegment until the segment's last block. Memory
// is fixed: buffers allocated with the object, whatever the segment's length.

#include "engine/StreamWindow.h"

#include <QtGlobal>

#include <atomic>
#include <memory>

namespace plat {
class TStream;
}
class TFileAndMemoryStream;

// Output length of a smoothed segment of Length bytes with tail percentage Percent:
// Length + 4 x (round(Length x (Percent + 23) / 100) div 4) - 4 x (round(Length x 0.23) div 4),
// rounding halves to even; Length itself when Percent is 0.
quint32 SmoothedOutputLength(quint32 Length, quint8 Percent);

class TWaveSmoother {
public:
    // Size of the output buffer, and the most source bytes one step reads.
    static constexpr qint32 BufferBytes = 262144;
    // Size of each window the source is read through.
    static constexpr qint32 SourceWindowBytes = 1 << 20;

    TWaveSmoother();
    TWaveSmoother(const TWaveSmoother&) = delete;
    TWaveSmoother& operator=(const TWaveSmoother&) = delete;

    // ---- settings, made before BeginSegment ----
    TFileAndMemoryStream* Source = nullptr;  // read when UseAltSource is off; not owned
    plat::TStream* AltSource = nullptr;      // read when UseAltSource is on; not owned
    bool UseAltSource = false;
    quint32 StartPos = 0;       // source byte of the segment's first sample
    // Bytes of the samples delivered. With Channels 2 and Stride 1 the caller passes half the length,
    // which BeginSegment doubles.
    quint32 SegmentLength = 0;
    quint8 Channels = 1;        // 1: one sample per position; 2: stereo frames
    quint8 Stride = 1;          // 2: every second source sample (one channel of stereo frames); Channels 1 only
    bool SmoothingOn = false;
    quint8 SmoothPercent = 0;   // tail percentage; 0 turns smoothing off
    bool SwapBytes = false;     // deliver big-endian samples
    bool SourceSwapped = false; // the source holds big-endian samples
    // Bytes delivered per ReadBlock; Stride x BlockSize must fit BufferBytes.
    quint32 BlockSize = 2048;
    std::atomic<bool> InUse{false};

    // The samples of the last ReadBlock.
    char* Output() { return FOutput.get(); }
    // Set by ReadBlock when the whole output is shorter than one block.
    bool ShortSegment = false;

    // Prepares one segment: finds the loudest sample of each channel in the last 23 % when smoothing
    // is on, and positions the source at StartPos. Read errors of the source throw.
    void BeginSegment();
    // Bytes the segment delivers in all (after BeginSegment for stereo frames).
    quint32 GetOutputLength() const;
    // Fills Output() with the next BlockSize bytes (fewer for the last block, none once all the output
    // was delivered) and returns how many. Read errors of the source throw.
    quint32 ReadBlock();

private:
    struct TSpan {
        qint64 First;  // first unit; below 0 means the segment's first unit held
        qint32 Count;
    };

    plat::TStream& Stream() const;
    qint32 UnitBytes() const { return 2 * Channels; }
    qint64 SourceUnitBytes() const { return qint64(UnitBytes()) * Stride; }
    qint64 UnitCount() const { return SegmentLength / UnitBytes(); }
    const char* ReadUnits(qint64 First, qint64 Count, TStreamWindow& Window);
    void FetchChannel(TSpan Span, int Channel, qint16* Samples, TStreamWindow& Window);
    qint16 HostSample(const char* Bytes) const;
    void PutSample(qint16 Value, char* Bytes) const;
    void FindPeaks(quint32 Window, quint32 Peak[2]);
    qint32 DeliverPlain(qint32 Units, char* Out);
    void DeliverTail(qint32 Units, char* Out);

    // The plain part and the peak search read through the first window; the tail reads each of its two
    // sample runs through a window of its own, so runs that walk apart do not refill each other's.
    TStreamWindow FWindowA{SourceWindowBytes};
    TStreamWindow FWindowB{SourceWindowBytes};
    std::unique_ptr<char[]> FOutput;
    std::unique_ptr<qint16[]> FSamplesA;
    std::unique_ptr<qint16[]> FSamplesB;

    bool FBegun = false;
    quint32 FOutputLength = 0;
    quint32 FDelivered = 0;
    qint64 FPlainUnits = 0;   // units of the segment delivered unchanged
    qint64 FPlainDone = 0;
    qint64 FTailDone = 0;     // tail units delivered
    qint32 FForwardUnits = 0; // stereo: units of the first tail stage (tails of unequal length)
    qint32 FFadeUnits = 0;    // units of the faded stage
    int FLongChannel = 0;     // stereo: the channel whose tail is longer
};

// The main window's segment reader, shared by the file writer and the sampler drivers; owned by the
// main window, null when none exists.
extern TWaveSmoother* waveSmoother;
