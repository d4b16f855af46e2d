#include "engine/SlicePointFinder.h"

#include "engine/ChannelSampleReader.h"
#include "engine/DocumentState.h"
#include "engine/ProgressState.h"
#include "platform/rtl/SysUtils.h"

#include <QtEndian>

#include <algorithm>
#include <cfenv>
#include <cstdlib>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

qint32 FindSize = 205;
qint32 BlockSize = 280;
double oprec = 0.495;
double nprec = 0.5;
double sndl = 0.459;
double sndp = 0.4;
double sndp2 = 0.3;
double lfac = 0.5;
double pfac = 0.495;
double efac = 0.63;
double prevdiv = 2.96;
double lendiv = 3.91;

namespace {

// Detection reads this many bytes at a time, rounded down to whole blocks.
constexpr qint32 DetectionChunkBytes = 65536;
// The history restarts this high after a point, so the next block cannot give one.
constexpr double HistoryAfterPoint = 65536.0;
// Stage 1 moves back to ever quieter windows until it has taken one this quiet.
constexpr int QuietWindowPeak = 384;
// Stage 4 moves back to ever quieter frame pairs (sum of high bytes) until it has taken one this quiet.
constexpr int QuietPairSum = 3;
// Frames before a point that its segment's peak-to-peak includes, and frames the level compares with.
constexpr int SegmentLeadFrames = 50;
constexpr int LevelHistoryFrames = 500;
constexpr double FullLevel = 65535.0;

// plat::Round for the per-sample first difference, without its range checks: the value is always
// within a few times 32768 (nearest integer, halves to even).
[[maybe_unused]] qint64 NearestEven(double Value)
{
    qint64 Floor = qint64(Value);
    if (double(Floor) > Value)
        --Floor;
    const double Fraction = Value - double(Floor);
    return Fraction > 0.5 || (Fraction == 0.5 && (Floor & 1)) ? Floor + 1 : Floor;
}

// The first difference x - efac x p to the nearest integer, halves to even, as NearestEven gives it.
// Where the processor converts by its rounding mode, which TNearestRounding holds at round-to-nearest
// (halves to even) while the detection runs, one conversion instruction does it without a branch.
struct TNearestRounding {
    TNearestRounding()
        : Saved(std::fegetround())
    {
        std::fesetround(FE_TONEAREST);
    }
    ~TNearestRounding() { std::fesetround(Saved); }
    int Saved;
};

inline qint64 RoundedDifference(double Value)
{
#if defined(__SSE2__) && defined(__x86_64__)
    return _mm_cvtsd_si64(_mm_set_sd(Value));
#else
    return NearestEven(Value);
#endif
}

int Magnitude(int Sample)
{
    return std::abs(Sample);
}

int PeakOf(const std::vector<int>& Samples, size_t From, size_t To)
{
    int Peak = 0;
    for (size_t i = From; i < To; ++i)
        Peak = std::max(Peak, Magnitude(Samples[i]));
    return Peak;
}

// The channel's sample comes first in every frame read from Base: the right channel of a stereo
// document (channel number 1) starts 2 bytes into the frame.
qint32 ChannelBase(int Channel)
{
    return ChannelCount == 2 && Channel == 1 ? 2 : 0;
}

}  // namespace

void TSlicePointFinder::Execute()
{
    bool Completed = false;
    try {
        Completed = Search();
    } catch (...) {
        Close();
        throw;
    }
    Close();
    if (Completed) {
        Synchronize([this] { SyncRestoreStatus(); });
        KeepPoints = false;
    }
}

void TSlicePointFinder::SyncShowCutting()
{
    if (DocWindow)
        DocWindow->SetStatusText(1, QStringLiteral("Cutting..."));
}

void TSlicePointFinder::SyncRestoreStatus()
{
    if (DocWindow)
        DocWindow->SetStatusText(1, KeptStatusText);
}

void TSlicePointFinder::SyncReplayChannelMode()
{
    if (ReplayChannelMode)
        ReplayChannelMode();
}

bool TSlicePointFinder::Search()
{
    Synchronize([this] { SyncShowCutting(); });
    if (!ScanPending || !SampleStore)
        return false;

    FindSize = 205;
    BlockSize = 280;
    oprec = 0.495;
    nprec = 0.5;
    sndl = 0.459;
    sndp = 0.4;
    sndp2 = 0.3;
    lfac = 0.5;
    pfac = 0.495;
    FFrameBytes = 2 * (ChannelCount == 2 ? 2 : 1);

    FArrangePending = true;
    SlicePointCount = std::clamp(SlicePointCount, 0, MaxSlicePoints);
    if (!KeepPoints) {
        SlicePointCount = 0;
        for (FChannel = 1; FChannel <= (ChannelCount == 2 ? 2 : 1); ++FChannel)
            if (!Detect(FChannel))
                return false;
    }
    KeepPoints = false;
    if (SlicePointCount == 0) {
        ArrangePoints();
        return false;
    }

    if (!RefineQuietWindow())
        return false;
    WalkWhileQuieter(-1);
    WalkWhileQuieter(+1);
    if (!RefineQuietPair())
        return false;
    RefineQuietSample();
    ArrangePoints();
    if (!Report(90))
        return false;
    return MeasureSegments() && MeasureRelativeLevels();
}

// Rising energy, block by block: a first-difference signal feeds two envelope followers (up and down);
// their spread D feeds two history values, and a point is found where the test value B overtakes A.
bool TSlicePointFinder::Detect(int Channel)
{
    const int Channels = FFrameBytes / 2;
    const qint32 Base = ChannelBase(Channel);
    qint32 n = SampleDataLength / Channels / FindSize;
    if (SampleDataLength / FindSize >= 1)
        --n;
    const qint32 Blocks = n / 2;
    const qint32 BlockBytes = FindSize * FFrameBytes;
    const qint32 BlocksPerChunk = std::max(1, DetectionChunkBytes / BlockBytes);
    const double ProgressSpan = Channels == 2 ? 40.0 : 80.0;

    const TNearestRounding Rounding;
    std::vector<char> Chunk;
    double Previous = 0.0;
    double B = 32768.0;
    double A = 49152.0;
    for (qint32 j = 1; j <= Blocks;) {
        const qint32 ChunkBlocks = std::min(BlocksPerChunk, Blocks - j + 1);
        Chunk.resize(size_t(ChunkBlocks) * BlockBytes);
        SampleStore->Seek(Base + (j - 1) * BlockBytes, plat::soFromBeginning);
        SampleStore->ReadBuffer(Chunk.data(), qint32(Chunk.size()));
        for (qint32 b = 0; b < ChunkBlocks; ++b, ++j) {
            const double Position = Base + double(j) * BlockBytes;
            if (!Report(plat::Round(Position / SampleDataLength * ProgressSpan) + (Channel - 1) * 40))
                return false;

            double Rising = 0.0;
            double Falling = 0.0;
            int Rise = 0;
            int Fall = 0;
            const char* Frame = Chunk.data() + size_t(b) * BlockBytes;
            for (qint32 f = 0; f < FindSize; ++f, Frame += FFrameBytes) {
                const double x = qFromLittleEndian<qint16>(Frame);
                const int y = qint16(RoundedDifference(x - efac * Previous));
                Previous = x;
                if (y > Rising) {
                    Rise = y;
                    Rising = y * oprec + Rising * nprec;
                }
                if (y < Falling) {
                    Fall = y;
                    Falling = y * oprec + Falling * nprec;
                }
            }

            const double Spread = Rising - Falling;
            double NewA = Spread * sndl + B * sndp + A * sndp2;
            double NewB = Spread * lfac + NewA * pfac;
            if (NewB - NewA > 0 && SlicePointCount < MaxSlicePoints) {
                qint32 Offset = (FindSize * j * 2 + 10) * Channels + 2 * (Channel - 1) - 50;
                if (Channels == 2)
                    Offset = (Offset & ~3) + (Channel == 1 ? 2 : 0);
                TSlicePoint& Point = SlicePoints[++SlicePointCount];
                Point = TSlicePoint();
                Point.Position = Offset;
                Point.Level = Rise - Fall;
                Point.Enabled = 1;
                Point.Channel = quint8(Channel);
                NewB = HistoryAfterPoint;
                NewA = HistoryAfterPoint;
            }
            B = NewB;
            A = NewA;
        }
    }
    return true;
}

// Stage 1: going back from the point window by window, the point moves to ever quieter windows until
// one quiet enough has been taken.
bool TSlicePointFinder::RefineQuietWindow()
{
    BlockSize = ScaledFrames(240);
    // At rates below about 1,103 Hz the window would round to no frames at all.
    const int Window = std::max(1, ScaledFrames(20));
    TChannelSampleReader Reader(*SampleStore, SampleDataLength, FFrameBytes);
    std::vector<int> Samples;
    for (int j = 1; j <= SlicePointCount; ++j) {
        if (!Report(PointProgress(80, 8, j)))
            return false;
        TSlicePoint& Point = SlicePoints[j];
        // Near the start of the sound the block is the frames that exist before the point.
        const qint64 First = Reader.Read(Point.Position, -BlockSize, BlockSize, Samples);
        const int Frames = int(Samples.size());
        int Best = 32767;
        int Offset = Frames;
        for (int k = Frames / Window; k >= 1; --k) {
            const int Peak = PeakOf(Samples, size_t((k - 1) * Window), size_t(k * Window));
            if (Peak < Best && Best > QuietWindowPeak) {
                Best = Peak;
                Offset = (k - 1) * Window;
            }
        }
        if (Offset < Frames)
            Point.Position = std::max<qint32>(0, qint32(Point.Position + (First + Offset) * FFrameBytes));
    }
    return true;
}

// Stages 2 and 3: the point moves back (Direction -1) or forward (+1) to the start of 4 frames while
// their peak keeps falling, each attempt one frame further from the latest position than the last.
// A walk ends where its next 4 frames would reach outside the sound.
void TSlicePointFinder::WalkWhileQuieter(int Direction)
{
    constexpr int WalkFrames = 4;
    TChannelSampleReader Reader(*SampleStore, SampleDataLength, FFrameBytes);
    std::vector<int> Samples;
    for (int j = 1; j <= SlicePointCount; ++j) {
        TSlicePoint& Point = SlicePoints[j];
        int Previous = 65535;
        for (qint64 Step = 0;; ++Step) {
            const qint64 From = Direction * Step;
            if (!Reader.Exists(Point.Position, From, WalkFrames))
                break;
            Reader.Read(Point.Position, From, WalkFrames, Samples);
            const int Peak = PeakOf(Samples, 0, Samples.size());
            if (Peak >= Previous)
                break;
            Previous = Peak;
            Point.Position = qint32(Point.Position + From * FFrameBytes);
        }
    }
}

// Stage 4: going back from the point pair by pair of frames, the point moves to ever quieter pairs
// (measured by their high bytes) until one quiet enough has been taken.
bool TSlicePointFinder::RefineQuietPair()
{
    BlockSize = ScaledFrames(192);
    TChannelSampleReader Reader(*SampleStore, SampleDataLength, FFrameBytes);
    std::vector<int> Samples;
    for (int j = 1; j <= SlicePointCount; ++j) {
        if (!Report(PointProgress(88, 2, j)))
            return false;
        TSlicePoint& Point = SlicePoints[j];
        const qint64 First = Reader.Read(Point.Position, -BlockSize, BlockSize, Samples);
        const int Frames = int(Samples.size());
        int Best = 256;
        int Offset = Frames;
        for (int k = Frames / 2; k >= 1; --k) {
            const int Sum = Magnitude(Samples[size_t(2 * k - 2)] / 256) + Magnitude(Samples[size_t(2 * k - 1)] / 256);
            if (Sum < Best && Best > QuietPairSum) {
                Best = Sum;
                Offset = 2 * (k - 1);
            }
        }
        if (Offset < Frames)
            Point.Position = std::max<qint32>(0, qint32(Point.Position + (First + Offset) * FFrameBytes));
    }
    return true;
}

// Stage 5: from the frame just before the point the walk heads towards its quieter neighbour and goes
// on while the samples get no louder; the point moves to the last frame taken.
void TSlicePointFinder::RefineQuietSample()
{
    BlockSize = ScaledFrames(300);
    const int Half = BlockSize / 2;
    TChannelSampleReader Reader(*SampleStore, SampleDataLength, FFrameBytes);
    std::vector<int> Samples;
    for (int j = 1; j <= SlicePointCount; ++j) {
        TSlicePoint& Point = SlicePoints[j];
        const qint64 First = Reader.Read(Point.Position, -Half, BlockSize, Samples);
        const qint64 Size = qint64(Samples.size());
        const qint64 At = -First;  // the point's frame within Samples
        const qint64 Start = At - 1;
        if (Start < 0 || Start >= Size)
            continue;
        const bool HasBefore = Start - 1 >= 0;
        const bool HasAfter = Start + 1 < Size;
        if (!HasBefore && !HasAfter)
            continue;
        const int Step = HasBefore && (!HasAfter || Magnitude(Samples[size_t(Start - 1)]) < Magnitude(Samples[size_t(Start + 1)]))
            ? -1
            : 1;
        int Quietest = Magnitude(Samples[size_t(Start)]);
        qint64 Offset = At;
        for (qint64 k = Start + Step; k >= 0 && k < Size; k += Step) {
            const int Value = Magnitude(Samples[size_t(k)]);
            if (Value > Quietest)
                break;
            Quietest = Value;
            Offset = k;
        }
        Point.Position = std::max<qint32>(0, qint32(Point.Position + (First + Offset) * FFrameBytes));
    }
}

void TSlicePointFinder::ArrangePoints()
{
    const auto Begin = SlicePoints.begin() + 1;
    std::stable_sort(Begin, Begin + SlicePointCount, [](const TSlicePoint& Left, const TSlicePoint& Right) {
        return quint32(Left.Position) < quint32(Right.Position);
    });
    // Two points of one channel on one position would make an empty segment: keep one of them.
    qint32 Kept = 0;
    qint32 RunStart = 1;  // first kept entry of the current run of equal positions
    for (qint32 i = 1; i <= SlicePointCount; ++i) {
        const TSlicePoint& Point = SlicePoints[size_t(i)];
        if (Kept == 0 || SlicePoints[size_t(Kept)].Position != Point.Position)
            RunStart = Kept + 1;
        TSlicePoint* Twin = nullptr;
        for (qint32 k = RunStart; k <= Kept && !Twin; ++k)
            if (SlicePoints[size_t(k)].Channel == Point.Channel)
                Twin = &SlicePoints[size_t(k)];
        if (Twin) {
            Twin->Enabled = Twin->Enabled || Point.Enabled;
            Twin->Locked = Twin->Locked || Point.Locked;
        } else {
            SlicePoints[size_t(++Kept)] = Point;
        }
    }
    SlicePointCount = Kept;

    TSlicePoint& End = SlicePoints[size_t(SlicePointCount + 1)];
    End.Position = SampleDataLength;
    End.Enabled = 0;
    SlicePoints[0].Position = 0;
    SlicePoints[0].Enabled = 0;
    FArrangePending = false;
}

// Stage 6: each point's level becomes the peak-to-peak of its segment up to the next point of its
// channel (from 50 frames before the point, as many frames as the segment holds).
bool TSlicePointFinder::MeasureSegments()
{
    TChannelSampleReader Reader(*SampleStore, SampleDataLength, FFrameBytes);
    for (int j = 1; j <= SlicePointCount; ++j) {
        if (!Report(PointProgress(90, 5, j)))
            return false;
        TSlicePoint& Point = SlicePoints[size_t(j)];
        int Next = j + 1;
        while (Next <= SlicePointCount && SlicePoints[size_t(Next)].Channel != Point.Channel)
            ++Next;
        const qint64 Frames = (qint64(SlicePoints[size_t(Next)].Position) - Point.Position) / FFrameBytes;
        int High = -100000;
        int Low = 100000;
        Reader.Scan(Point.Position, -SegmentLeadFrames, Frames, [&](int Sample) {
            High = std::max(High, Sample);
            Low = std::min(Low, Sample);
            return true;
        });
        Point.Level = High >= Low ? High - Low : 0;
    }
    return true;
}

// Stage 7: the level compares the segment's peak-to-peak L with that of the 500 frames before the
// point, P: nearest((L - P) / (L + 1) x 65535). Near 65535 is a loud onset after near silence;
// negative means the sound before the point is louder.
bool TSlicePointFinder::MeasureRelativeLevels()
{
    TChannelSampleReader Reader(*SampleStore, SampleDataLength, FFrameBytes);
    for (int j = 1; j <= SlicePointCount; ++j) {
        if (!Report(PointProgress(95, 5, j)))
            return false;
        TSlicePoint& Point = SlicePoints[size_t(j)];
        int High = -100000;
        int Low = 100000;
        Reader.Scan(Point.Position, -LevelHistoryFrames, LevelHistoryFrames, [&](int Sample) {
            High = std::max(High, Sample);
            Low = std::min(Low, Sample);
            return true;
        });
        const double Before = High >= Low ? High - Low : 0;
        const double After = Point.Level == 0 ? 1 : Point.Level;
        Point.Level = plat::Round((After - Before) / (After + 1) * FullLevel);
    }
    return true;
}

void TSlicePointFinder::Close()
{
    ScanPending = false;
    if (FArrangePending)
        ArrangePoints();
    if (LinkedChannels)
        Synchronize([this] { SyncReplayChannelMode(); });
}

bool TSlicePointFinder::Report(int Value)
{
    if (Value != FProgress) {
        FProgress = Value;
        ProcessProgress.SetPosition(Value);
    }
    return !Stopped();
}

bool TSlicePointFinder::Stopped() const
{
    return Terminated() || (DocWindow && DocWindow->CancelRequested);
}

int TSlicePointFinder::ScaledFrames(double Frames44k)
{
    if (SampleRate == 0)
        return 0;
    return plat::Round(Frames44k / (44100.0 / SampleRate));
}

int TSlicePointFinder::PointProgress(int Base, int Span, int Point) const
{
    return Base + plat::Round(double(Point) / SlicePointCount * Span);
}
