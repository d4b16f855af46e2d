// The slice-point finder on generated sounds with known onsets.

#include "engine/SlicePointFinder.h"

#include "engine/ProgressState.h"
#include "platform/threads/MainThread.h"
#include "tests/engine/SoundFixtures.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <QStringList>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <memory>
#include <numbers>
#include <vector>

namespace {

// A point counts as a segment boundary above this level in these tests.
constexpr qint32 BoundaryThreshold = 32768;

class TStatusWindow : public THeadlessDocumentWindow {
public:
    void SetStatusText(int Panel, const QString& Text) override
    {
        if (Panel == 1)
            Status << Text;
    }
    QStringList Status;
};

// A memory store that records the lowest and highest byte any read touched.
class TReadRangeStore : public TFileAndMemoryStream {
public:
    TReadRangeStore()
        : TFileAndMemoryStream(true, 0, QString())
    {
    }
    qint32 Read(void* Buffer, qint32 Count) override
    {
        const qint64 From = GetPosition();
        const qint32 Done = TFileAndMemoryStream::Read(Buffer, Count);
        if (Count > 0) {
            Lowest = std::min(Lowest, From);
            Highest = std::max(Highest, From + Count);
        }
        return Done;
    }
    qint64 Lowest = INT64_MAX;
    qint64 Highest = INT64_MIN;
};

// One channel's sound: background plus hits, as doubles before they are put into 16 bits.
enum class THitKind { Click, Drum };

double HitSeconds(THitKind Kind)
{
    return Kind == THitKind::Click ? 0.025 : 0.3;
}

double HitSample(THitKind Kind, int Frame, quint32 Rate, quint32& Noise)
{
    const double t = double(Frame) / Rate;
    Noise = Noise * 1664525u + 1013904223u;
    const double Random = double(qint32(Noise)) / 2147483648.0;
    // A 2.5 kHz ring dying away within a few milliseconds.
    if (Kind == THitKind::Click)
        return 24000.0 * std::exp(-t / 0.003) * std::cos(2 * std::numbers::pi * 2500 * t);
    // Pitch falling from 200 Hz to 60 Hz, with a short noise attack.
    const double Phase = 2 * std::numbers::pi * (60 * t + 140 * 0.015 * (1 - std::exp(-t / 0.015)));
    return 22000.0 * std::exp(-t / 0.07) * std::sin(Phase) + 8000.0 * Random * std::exp(-t / 0.001);
}

std::vector<double> ChannelSound(int Frames, quint32 Rate, const std::vector<int>& Onsets, THitKind Kind,
                                 double NoiseLevel, quint32 Seed)
{
    std::vector<double> Sound(size_t(Frames), 0.0);
    quint32 State = Seed;
    for (double& Sample : Sound) {
        State = State * 1664525u + 1013904223u;
        Sample = NoiseLevel * double(qint32(State)) / 2147483648.0;
    }
    const int Length = int(HitSeconds(Kind) * Rate);
    for (int Onset : Onsets)
        for (int f = Onset; f < std::min(Frames, Onset + Length); ++f)
            Sound[size_t(f)] += HitSample(Kind, f - Onset, Rate, State);
    return Sound;
}

// Interleaves channels (stereo: left first), clipped to 16 bits.
std::vector<qint16> InterleaveClipped(const std::vector<std::vector<double>>& Channels)
{
    std::vector<qint16> Samples;
    for (size_t f = 0; f < Channels[0].size(); ++f)
        for (const auto& Channel : Channels)
            Samples.push_back(qint16(std::clamp(std::lround(Channel[f]), -32768L, 32767L)));
    return Samples;
}

std::vector<int> OnsetFrames(const std::vector<double>& Seconds, quint32 Rate)
{
    std::vector<int> Frames;
    for (double s : Seconds)
        Frames.push_back(int(std::lround(s * Rate)));
    return Frames;
}

class SeekThreadTest : public SoundDocumentTest {
protected:
    void SetUp() override
    {
        SoundDocumentTest::SetUp();
        Window.reset();
        Window = std::make_unique<TStatusWindow>();
        Store = std::make_unique<TReadRangeStore>();
        SampleStore = Store.get();
        ProcessProgress.Reset();
    }

    TStatusWindow& StatusWindow() { return static_cast<TStatusWindow&>(*Window); }
    TReadRangeStore& Watched() { return static_cast<TReadRangeStore&>(*Store); }

    // Mono, or stereo with the hits in channel number HitChannel (2 left, 1 right) and the same kind
    // of background in the other channel.
    void LoadHits(quint32 Rate, int Channels, int HitChannel, double Seconds, const std::vector<int>& Onsets,
                  THitKind Kind, double NoiseLevel)
    {
        const int Frames = int(std::lround(Seconds * Rate));
        const auto Hits = ChannelSound(Frames, Rate, Onsets, Kind, NoiseLevel, 7);
        if (Channels == 1) {
            LoadSamples(InterleaveClipped({Hits}), 1, Rate);
            return;
        }
        const auto Quiet = ChannelSound(Frames, Rate, {}, Kind, NoiseLevel, 99);
        LoadSamples(HitChannel == 2 ? InterleaveClipped({Hits, Quiet}) : InterleaveClipped({Quiet, Hits}), 2, Rate);
    }

    // Runs one search on a worker until it ends, serving its main-thread calls meanwhile; checks that
    // it read nothing outside the sound.
    void RunFinder(bool StopBeforeStart = false)
    {
        Watched().Lowest = INT64_MAX;
        Watched().Highest = INT64_MIN;
        auto Finder = std::make_unique<TSlicePointFinder>();
        Finder->KeptStatusText = QStringLiteral("Before");
        Finder->ReplayChannelMode = [this] {
            EXPECT_TRUE(plat::IsMainThread());
            ++Replays;
        };
        if (StopBeforeStart)
            Finder->Terminate();
        Finder->Start();
        Finder->WaitFor();
        EXPECT_EQ(Finder->FatalException(), QString());
        EXPECT_FALSE(ScanPending.load());
        if (Watched().Highest >= 0) {
            EXPECT_GE(Watched().Lowest, 0) << "read before the start of the sound";
            EXPECT_LE(Watched().Highest, SampleDataLength) << "read past the end of the sound";
        }
    }

    std::vector<TSlicePoint> Points() const
    {
        return {SlicePoints.begin() + 1, SlicePoints.begin() + 1 + SlicePointCount};
    }

    // Entries 0 and SlicePointCount + 1 in place and the points in ascending position.
    void ExpectArranged() const
    {
        EXPECT_EQ(SlicePoints[0].Position, 0);
        EXPECT_EQ(SlicePoints[0].Enabled, 0);
        EXPECT_EQ(SlicePoints[size_t(SlicePointCount + 1)].Position, SampleDataLength);
        EXPECT_EQ(SlicePoints[size_t(SlicePointCount + 1)].Enabled, 0);
        for (int j = 1; j < SlicePointCount; ++j)
            EXPECT_LT(SlicePoints[size_t(j)].Position, SlicePoints[size_t(j + 1)].Position) << "entry " << j;
    }

    int FrameOf(const TSlicePoint& Point) const { return Point.Position / (2 * ChannelCount); }

    int Replays = 0;
};

// ---- where the points land -------------------------------------------------------------------------

struct TransientCase {
    const char* Name;
    quint32 Rate;
    int Channels;
    int HitChannel;  // channel byte the hits' points carry
    THitKind Kind;
    double NoiseLevel;
};

std::ostream& operator<<(std::ostream& Out, const TransientCase& Case)
{
    return Out << Case.Name << " " << Case.Rate;
}

class SeekTransientTest : public SeekThreadTest, public ::testing::WithParamInterface<TransientCase> {};

// Every hit gets one point above the threshold, of the hit's channel, aligned to it, at most 12 ms before
// the onset and not after it; no other point is above the threshold. Prints the table of points.
TEST_P(SeekTransientTest, OnePointAboveTheThresholdJustBeforeEachHit)
{
    const TransientCase& Case = GetParam();
    const std::vector<int> Onsets = OnsetFrames({0.20, 0.61, 1.13, 1.52}, Case.Rate);
    LoadHits(Case.Rate, Case.Channels, Case.HitChannel, 2.0, Onsets, Case.Kind, Case.NoiseLevel);
    ScanPending = true;
    RunFinder();
    ExpectArranged();
    EXPECT_EQ(ProcessProgress.Position(), 100);

    const int Early = int(0.012 * Case.Rate);
    std::printf("%s, %u Hz: %d points (onsets at frames", Case.Name, Case.Rate, SlicePointCount);
    for (int Onset : Onsets)
        std::printf(" %d", Onset);
    std::printf(")\n    %8s %8s %3s %7s %s\n", "frame", "byte", "ch", "level", "");
    std::vector<int> AboveForOnset(Onsets.size(), 0);
    for (const TSlicePoint& Point : Points()) {
        const int Frame = FrameOf(Point);
        const bool Above = Point.Level > BoundaryThreshold;
        auto Onset = std::find_if(Onsets.begin(), Onsets.end(), [&](int o) { return Frame <= o && Frame >= o - Early; });
        std::printf("    %8d %8d %3d %7d %s%s\n", Frame, Point.Position, Point.Channel, Point.Level,
                    Above ? "above" : "below",
                    Onset != Onsets.end() ? qPrintable(QStringLiteral(", %1 frames before onset").arg(*Onset - Frame)) : "");
        EXPECT_EQ(Point.Enabled, 1);
        EXPECT_EQ(Point.Position % (2 * Case.Channels), Case.Channels == 2 && Point.Channel == 1 ? 2 : 0);
        if (!Above)
            continue;
        EXPECT_EQ(Point.Channel, Case.HitChannel) << "frame " << Frame;
        ASSERT_NE(Onset, Onsets.end()) << "point above the threshold away from every onset, frame " << Frame;
        ++AboveForOnset[size_t(Onset - Onsets.begin())];
    }
    for (size_t i = 0; i < Onsets.size(); ++i)
        EXPECT_EQ(AboveForOnset[i], 1) << "onset at frame " << Onsets[i];
}

INSTANTIATE_TEST_SUITE_P(
    Sounds, SeekTransientTest,
    ::testing::Values(TransientCase{"mono clicks in silence", 44100, 1, 1, THitKind::Click, 0},
                      TransientCase{"mono clicks in silence", 22050, 1, 1, THitKind::Click, 0},
                      TransientCase{"mono drums in silence", 44100, 1, 1, THitKind::Drum, 0},
                      TransientCase{"mono drums over noise", 22050, 1, 1, THitKind::Drum, 400},
                      TransientCase{"mono clicks over noise", 44100, 1, 1, THitKind::Click, 400},
                      TransientCase{"left drums in silence", 44100, 2, 2, THitKind::Drum, 0},
                      TransientCase{"right drums in silence", 22050, 2, 1, THitKind::Drum, 0},
                      TransientCase{"left clicks over noise", 22050, 2, 2, THitKind::Click, 400},
                      TransientCase{"right clicks over noise", 44100, 2, 1, THitKind::Click, 400},
                      TransientCase{"right drums over noise", 44100, 2, 1, THitKind::Drum, 400},
                      TransientCase{"mono drums over loud noise", 44100, 1, 1, THitKind::Drum, 4000},
                      TransientCase{"left clicks over loud noise", 22050, 2, 2, THitKind::Click, 4000}));

// In silence the point lands on the last silent frame before the onset.
TEST_F(SeekThreadTest, InSilenceThePointLandsOnTheFrameBeforeTheOnset)
{
    const std::vector<int> Onsets = OnsetFrames({0.20, 0.61, 1.13}, 44100);
    LoadHits(44100, 2, 1, 1.5, Onsets, THitKind::Click, 0);
    ScanPending = true;
    RunFinder();
    std::vector<int> Frames;
    for (const TSlicePoint& Point : Points())
        Frames.push_back(FrameOf(Point));
    EXPECT_EQ(Frames, (std::vector<int>{Onsets[0] - 1, Onsets[1] - 1, Onsets[2] - 1}));
}

// At rates below about 1,103 Hz the refinement windows round to no frames; the search still ends with
// one point in the detection block of each hit.
TEST_F(SeekThreadTest, SearchesSoundsAtRatesBelow1103Hz)
{
    for (quint32 Rate : {600u, 1000u, 1102u, 1103u}) {
        SCOPED_TRACE(Rate);
        const std::vector<int> Onsets = OnsetFrames({0.5, 1.6}, Rate);
        LoadHits(Rate, 1, 1, 2.5, Onsets, THitKind::Drum, 0);
        ScanPending = true;
        RunFinder();
        ExpectArranged();
        ASSERT_EQ(SlicePointCount, int(Onsets.size()));
        for (size_t i = 0; i < Onsets.size(); ++i) {
            EXPECT_GE(FrameOf(SlicePoints[i + 1]), Onsets[i] - 20);
            EXPECT_LE(FrameOf(SlicePoints[i + 1]), Onsets[i] + FindSize);
        }
    }
}

// ---- nothing to find -------------------------------------------------------------------------------

struct EmptyCase {
    const char* Name;
    int Channels;
    int Frames;
    qint16 Level;  // every sample
};

class SeekEmptyTest : public SeekThreadTest, public ::testing::WithParamInterface<EmptyCase> {};

TEST_P(SeekEmptyTest, YieldsOnlyTheStartAndEndEntries)
{
    const EmptyCase& Case = GetParam();
    SlicePointCount = 3;
    SlicePoints[1].Position = 123;
    LoadSamples(std::vector<qint16>(size_t(Case.Frames * Case.Channels), Case.Level), Case.Channels);
    ScanPending = true;
    RunFinder();
    EXPECT_EQ(SlicePointCount, 0);
    EXPECT_EQ(SlicePoints[0].Position, 0);
    EXPECT_EQ(SlicePoints[0].Enabled, 0);
    EXPECT_EQ(SlicePoints[1].Position, SampleDataLength);
    EXPECT_EQ(SlicePoints[1].Enabled, 0);
}

INSTANTIATE_TEST_SUITE_P(Sounds, SeekEmptyTest,
                         ::testing::Values(EmptyCase{"MonoSilence", 1, 44100, 0},
                                           EmptyCase{"StereoSilence", 2, 44100, 0},
                                           EmptyCase{"TooShortForABlock", 1, 307, 30000}),
                         [](const auto& Info) { return std::string(Info.param.Name); });

TEST_F(SeekThreadTest, DoesNothingWhenNoScanIsPending)
{
    LoadHits(44100, 1, 1, 1.0, {20000}, THitKind::Click, 0);
    SlicePointCount = 1;
    SlicePoints[1] = TSlicePoint{1234, 5, 1, 0, 1, 0};
    RunFinder();
    ASSERT_EQ(SlicePointCount, 1);
    EXPECT_EQ(SlicePoints[1].Position, 1234);
    EXPECT_EQ(SlicePoints[1].Level, 5);
}

// ---- keeping the points ----------------------------------------------------------------------------

// The existing points are refined and given new levels; their flags stay. Two points that end on one
// position of one channel become one, keeping either's flags.
TEST_F(SeekThreadTest, KeepPointsRefinesTheExistingPoints)
{
    const std::vector<int> Onsets = OnsetFrames({0.25, 0.75}, 44100);
    LoadHits(44100, 1, 1, 1.0, Onsets, THitKind::Click, 0);
    const auto Put = [](int Index, int Frame, quint8 Enabled, quint8 Locked) {
        SlicePoints[size_t(Index)] = TSlicePoint{2 * Frame, -7, Enabled, Locked, 1, 0};
    };
    Put(1, Onsets[1] - 100, 0, 1);
    Put(2, Onsets[0] - 100, 1, 0);
    Put(3, Onsets[0] + 40, 0, 1);
    SlicePointCount = 3;
    ScanPending = true;
    KeepPoints = true;
    RunFinder();
    EXPECT_FALSE(KeepPoints.load());
    ExpectArranged();
    ASSERT_EQ(SlicePointCount, 2);
    const TSlicePoint& First = SlicePoints[1];
    const TSlicePoint& Second = SlicePoints[2];
    EXPECT_EQ(FrameOf(First), Onsets[0] - 1);
    EXPECT_EQ(FrameOf(Second), Onsets[1] - 1);
    EXPECT_EQ(std::make_pair(First.Enabled, First.Locked), std::make_pair(quint8(1), quint8(1)));
    EXPECT_EQ(std::make_pair(Second.Enabled, Second.Locked), std::make_pair(quint8(0), quint8(1)));
    EXPECT_GT(First.Level, 65000);
    EXPECT_GT(Second.Level, 65000);
}

// Points whose walks would lead out of the sound: a fade-in from the very start, a fade-out to the very
// end, a hit at the start; the store holds loud bytes beyond the sound's end. No read leaves the sound
// (checked by RunFinder) and no point lands outside it.
TEST_F(SeekThreadTest, RefinementStaysInsideTheSound)
{
    constexpr int Frames = 20000;
    std::vector<qint16> Samples(Frames, 0);
    for (int f = 0; f < 2000; ++f) {
        Samples[size_t(f)] = qint16(10 * f);
        Samples[size_t(Frames - 1 - f)] = qint16(10 * f);
    }
    for (int f = 8000; f < 8100; ++f)
        Samples[size_t(f)] = qint16(f % 2 ? 20000 : -20000);
    LoadSamples(Samples, 1);
    const std::vector<qint16> Tail(4000, 32767);
    Store->SetPosition(SampleDataLength);
    Store->WriteBuffer(SamplesToBytes(Tail).constData(), 2 * int(Tail.size()));

    for (int Frame : {10, 300, 7990, Frames - 300, Frames - 3})
        SlicePoints[size_t(++SlicePointCount)] = TSlicePoint{2 * Frame, 0, 1, 0, 1, 0};
    ScanPending = true;
    KeepPoints = true;
    RunFinder();
    ExpectArranged();
    for (const TSlicePoint& Point : Points()) {
        EXPECT_GE(Point.Position, 0);
        EXPECT_LT(Point.Position, SampleDataLength);
    }

    // The same sound searched afresh.
    ScanPending = true;
    RunFinder();
    ExpectArranged();
}

// More onsets than the array holds: the search stops adding at 8191 points and the end entry is then
// the array's last record.
TEST_F(SeekThreadTest, StopsAddingPointsAt8191)
{
    // Single-sample impulses four detection blocks apart: each gives a point.
    constexpr int Spacing = 820;
    constexpr int Impulses = 8300;
    std::vector<qint16> Samples(size_t(Impulses * Spacing + 1000), 0);
    for (int i = 0; i < Impulses; ++i)
        Samples[size_t(300 + i * Spacing)] = 24000;
    LoadSamples(Samples, 1);
    ScanPending = true;
    RunFinder();
    EXPECT_EQ(SlicePointCount, MaxSlicePoints);
    EXPECT_EQ(SlicePoints.back().Position, SampleDataLength);
    ExpectArranged();
    // The later impulses got no point.
    EXPECT_LT(FrameOf(SlicePoints[size_t(MaxSlicePoints)]), 300 + (Impulses - 100) * Spacing);
}

// ---- stopping, status text and channel mode --------------------------------------------------------

struct StopCase {
    const char* Name;
    bool KeepPoints;  // stop in the refinement of given points, else in the detection
    bool ByAbortFlag; // DocWindow->CancelRequested, else a terminate request
};

class SeekStopTest : public SeekThreadTest, public ::testing::WithParamInterface<StopCase> {};

// A stopped search keeps "Cutting..." in the status bar, clears ScanPending, still replays L + R on a
// linked document, and leaves the points it has sorted with the start and end entries in place.
TEST_P(SeekStopTest, LeavesTheArrayInOrder)
{
    const StopCase& Case = GetParam();
    LoadHits(44100, 2, 2, 2.0, OnsetFrames({0.2, 0.7, 1.2}, 44100), THitKind::Drum, 0);
    std::vector<qint32> Given;
    if (Case.KeepPoints) {
        for (qint32 Position : {40000, 8000, 120000}) {
            SlicePoints[size_t(++SlicePointCount)] = TSlicePoint{Position, 11, 1, 0, 2, 0};
            Given.push_back(Position);
        }
        std::sort(Given.begin(), Given.end());
        KeepPoints = true;
    }
    ScanPending = true;
    Window->CancelRequested = Case.ByAbortFlag;
    RunFinder(!Case.ByAbortFlag);
    EXPECT_EQ(StatusWindow().Status, QStringList{QStringLiteral("Cutting...")});
    EXPECT_EQ(Replays, 1);
    ExpectArranged();
    std::vector<qint32> Positions;
    for (const TSlicePoint& Point : Points()) {
        Positions.push_back(Point.Position);
        EXPECT_EQ(Point.Level, 11);
    }
    EXPECT_EQ(Positions, Given);
}

INSTANTIATE_TEST_SUITE_P(Stops, SeekStopTest,
                         ::testing::Values(StopCase{"DetectionTerminated", false, false},
                                           StopCase{"RefinementAborted", true, true}),
                         [](const auto& Info) { return std::string(Info.param.Name); });

// A search that ran to its end puts the status text back and, on a linked stereo document only,
// applies the "L + R" mode again.
TEST_F(SeekThreadTest, RestoresTheStatusTextAndReplaysLinkedChannels)
{
    for (bool Linked : {true, false}) {
        SCOPED_TRACE(Linked);
        LoadHits(22050, 2, 1, 1.0, OnsetFrames({0.3}, 22050), THitKind::Click, 0);
        LinkedChannels = Linked;
        StatusWindow().Status.clear();
        Replays = 0;
        ScanPending = true;
        RunFinder();
        EXPECT_EQ(SlicePointCount, 1);
        EXPECT_EQ(StatusWindow().Status, (QStringList{QStringLiteral("Cutting..."), QStringLiteral("Before")}));
        EXPECT_EQ(Replays, Linked ? 1 : 0);
    }
}


// ---- the same points on every run ------------------------------------------------------------------

// A busy sound for the record of points: hits of random kind, loudness and spacing (some clipped at
// full scale, some close together), over noise whose level wanders, with stretches of silence.
std::vector<double> BusyChannel(int Frames, quint32 Rate, quint32 Seed)
{
    std::vector<int> Onsets;
    quint32 State = Seed;
    const auto Next = [&State] { return State = State * 1664525u + 1013904223u; };
    for (int f = int(Next() % Rate); f < Frames; f += int(Rate / 50 + Next() % (Rate / 2)))
        Onsets.push_back(f);
    std::vector<double> Sound = ChannelSound(Frames, Rate, {}, THitKind::Click, 0, Seed);
    for (int f = 0; f < Frames; ++f) {
        const double Wander = 0.5 + 0.5 * std::sin(2 * std::numbers::pi * f / (3.7 * Rate));
        const bool Silent = (f / int(Rate)) % 5 == 3;
        Sound[size_t(f)] = Silent ? 0.0 : Wander * 1500.0 * double(qint32(Next())) / 2147483648.0;
    }
    for (int Onset : Onsets) {
        const THitKind Kind = Next() % 2 ? THitKind::Drum : THitKind::Click;
        const double Gain = 0.05 + double(Next() % 1000) / 300.0;  // up to about 3.4: clipped
        const int Length = int(HitSeconds(Kind) * Rate);
        for (int f = Onset; f < std::min(Frames, Onset + Length); ++f)
            Sound[size_t(f)] += Gain * HitSample(Kind, f - Onset, Rate, State);
    }
    return Sound;
}

struct RecordedPointsCase {
    const char* Name;
    quint32 Rate;
    int Channels;
    double Seconds;
    int Count;          // points found
    quint64 Checksum;   // of every point's position, channel, level and flags, in order
};

class SeekRecordedPointsTest : public SeekThreadTest, public ::testing::WithParamInterface<RecordedPointsCase> {};

// The points of busy sounds, recorded from the finder as it has always found them: any change of the
// arithmetic (rounding, envelopes, refinement, levels) moves a point or a level and changes the record.
TEST_P(SeekRecordedPointsTest, FindsTheRecordedPoints)
{
    const RecordedPointsCase& Case = GetParam();
    const int Frames = int(std::lround(Case.Seconds * Case.Rate));
    std::vector<std::vector<double>> Channels;
    for (int c = 0; c < Case.Channels; ++c)
        Channels.push_back(BusyChannel(Frames, Case.Rate, 1000u + quint32(c) * 77u + Case.Rate));
    LoadSamples(InterleaveClipped(Channels), Case.Channels, Case.Rate);
    ScanPending = true;
    RunFinder();
    quint64 Checksum = 14695981039346656037ull;
    const auto Mix = [&Checksum](qint64 Value) {
        for (int Byte = 0; Byte < 8; ++Byte)
            Checksum = (Checksum ^ quint64(quint8(Value >> (8 * Byte)))) * 1099511628211ull;
    };
    for (const TSlicePoint& Point : Points()) {
        Mix(Point.Position);
        Mix(Point.Level);
        Mix(Point.Channel * 4 + Point.Enabled * 2 + Point.Locked);
    }
    EXPECT_EQ(SlicePointCount, Case.Count);
    EXPECT_EQ(Checksum, Case.Checksum) << std::hex << "checksum 0x" << Checksum;
}

INSTANTIATE_TEST_SUITE_P(Sounds, SeekRecordedPointsTest,
                         ::testing::Values(RecordedPointsCase{"Mono44100", 44100, 1, 20, 83, 0x192c1534bfce9ff4ull},
                                           RecordedPointsCase{"Stereo44100", 44100, 2, 20, 158, 0x57df5d79788a55c4ull},
                                           RecordedPointsCase{"Stereo22050", 22050, 2, 15, 110, 0xf333e7f26e81ecbeull},
                                           RecordedPointsCase{"Mono48000", 48000, 1, 12, 40, 0x7f8d97ec334e3336ull},
                                           RecordedPointsCase{"Stereo8000", 8000, 2, 30, 184, 0x4fb138218b370d54ull}),
                         [](const auto& Info) { return std::string(Info.param.Name); });

}  // namespace
