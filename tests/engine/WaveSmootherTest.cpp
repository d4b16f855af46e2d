#include "engine/WaveSmoother.h"

#include "engine/FileAndMemoryStream.h"
#include "tests/engine/SoundFixtures.h"

#include <algorithm>
#include <cfenv>
#include <cmath>
#include <cstdlib>

namespace {

struct SmoothCase {
    const char* Label;
    quint32 Start;     // bytes; everything before it holds the sentinel 32767
    quint32 Length;    // as the caller passes it (half the bytes for stereo frames)
    int Channels;
    int Stride;
    int Percent;
    quint32 BlockSize;
    bool SwapBytes;
    bool AltSource;
    int SpikeUnit;     // -1: none; else a full-scale sample of channel 0 at this unit of the window
    quint32 ExpectedLength;
};

std::ostream& operator<<(std::ostream& Out, const SmoothCase& Case)
{
    return Out << Case.Label;
}

constexpr qint16 Sentinel = 32767;

qint64 RoundHalfEven(double Value)
{
    std::fesetround(FE_TONEAREST);
    return qint64(std::nearbyint(Value));
}

// The reader's output, computed on whole arrays: the plain part, then the tail read backwards from
// the split point with the fade, positions before the segment holding its first sample.
std::vector<qint16> ReferenceOutput(const std::vector<qint16>& Store, const SmoothCase& Case)
{
    const int Unit = 2 * Case.Channels;
    qint64 L = Case.Channels == 2 ? 2 * qint64(Case.Length) : Case.Length;
    L -= L % Unit;
    const qint64 Units = L / Unit;
    const auto At = [&](int Channel, qint64 Index) {
        Index = std::clamp<qint64>(Index, 0, Units - 1);
        return Store[Case.Start / 2 + Index * Case.Channels * Case.Stride + Channel];
    };
    std::vector<qint16> Out;
    const auto Plain = [&](qint64 Count) {
        for (qint64 i = 0; i < Count; ++i)
            for (int c = 0; c < Case.Channels; ++c)
                Out.push_back(At(c, i));
    };
    if (Case.Percent == 0) {
        Plain(Units);
        return Out;
    }
    const qint64 W = 4 * (RoundHalfEven(L * 0.23) / 4);
    const qint64 G = 4 * (RoundHalfEven(L * (Case.Percent + 23) / 100.0) / 4);
    qint64 Peak[2] = {0, 0};
    for (int c = 0; c < Case.Channels; ++c) {
        int Loudest = -1;
        for (qint64 i = 0; i < W / Unit; ++i) {
            const int Level = std::abs(int(At(c, Units - W / Unit + i)));
            if (Level > Loudest) {
                Loudest = Level;
                Peak[c] = (i * Unit) & ~qint64(3);
            }
        }
    }
    const auto Faded = [](qint16 Value, qint64 K, qint64 Half) {
        return qint16(RoundHalfEven(Value * (double(Half - K) / double(Half))));
    };
    if (Case.Channels == 1) {
        const qint64 Split = (L - W + Peak[0]) / 2;
        Plain(Split);
        const qint64 Half = (G - Peak[0]) / 2;
        for (qint64 k = 0; k < Half; ++k)
            Out.push_back(Faded(At(0, Split - 1 - k), k, Half));
        return Out;
    }
    const qint64 Split = (L - W + std::min(Peak[0], Peak[1])) / 4;
    Plain(Split);
    const qint64 F0 = G - Peak[0];
    const qint64 F1 = G - Peak[1];
    const int Long = F0 >= F1 ? 0 : 1;
    const qint64 Stage1 = std::abs(F0 - F1) / 4;
    const qint64 Half = std::min(F0, F1) / 2;
    for (qint64 j = 0; j < Stage1; ++j) {
        qint16 Frame[2];
        Frame[Long] = At(Long, Split + j);
        Frame[1 - Long] = At(1 - Long, Split - 1 - j);
        Out.insert(Out.end(), Frame, Frame + 2);
    }
    for (qint64 j = 0; j < Half / 2; ++j) {
        qint16 Frame[2];
        Frame[Long] = Faded(At(Long, Split + Stage1 - 1 - j), 2 * j, Half);
        Frame[1 - Long] = Faded(At(1 - Long, Split - Stage1 - 1 - j), 2 * j, Half);
        Out.insert(Out.end(), Frame, Frame + 2);
    }
    return Out;
}

class WaveSmootherTest : public SoundDocumentTest, public ::testing::WithParamInterface<SmoothCase> {};

TEST_P(WaveSmootherTest, DeliversTheSegmentAndItsTail)
{
    const SmoothCase& Case = GetParam();
    const quint32 Bytes = (Case.Channels == 2 ? 2 : Case.Stride) * Case.Length;
    // Quiet noise, so the planted spike is the loudest sample of its window.
    std::vector<qint16> Samples = NoiseSamples(int((Case.Start + Bytes) / 2 + 2), Case.Length);
    for (qint16& Sample : Samples)
        Sample = qint16(Sample / 40);
    std::fill(Samples.begin(), Samples.begin() + Case.Start / 2, Sentinel);
    if (Case.SpikeUnit >= 0) {
        const qint64 L = Case.Channels == 2 ? 2 * qint64(Case.Length) : Case.Length;
        const qint64 Units = L / (2 * Case.Channels);
        const qint64 WindowStart = Units - 4 * (RoundHalfEven(L * 0.23) / 4) / (2 * Case.Channels);
        Samples[Case.Start / 2 + (WindowStart + Case.SpikeUnit) * Case.Channels * Case.Stride] = -32768;
    }
    LoadSamples(Samples, 1);
    plat::TMemoryStream Alternative;
    const QByteArray Raw = SamplesToBytes(Samples);
    Alternative.WriteBuffer(Raw.constData(), Raw.size());

    TWaveSmoother Reader;
    if (Case.AltSource) {
        Reader.AltSource = &Alternative;
        Reader.UseAltSource = true;
    } else {
        Reader.Source = SampleStore;
    }
    Reader.StartPos = Case.Start;
    Reader.SegmentLength = Case.Length;
    Reader.Channels = quint8(Case.Channels);
    Reader.Stride = quint8(Case.Stride);
    Reader.SmoothingOn = Case.Percent != 0;
    Reader.SmoothPercent = quint8(Case.Percent);
    Reader.SwapBytes = Case.SwapBytes;
    Reader.BlockSize = Case.BlockSize;
    Reader.BeginSegment();
    ASSERT_EQ(Reader.GetOutputLength(), Case.ExpectedLength);

    QByteArray Output;
    while (quint32(Output.size()) < Case.ExpectedLength) {
        const quint32 Count = Reader.ReadBlock();
        ASSERT_EQ(Count, std::min(Case.BlockSize, Case.ExpectedLength - quint32(Output.size())));
        Output.append(Reader.Output(), int(Count));
    }
    EXPECT_EQ(Reader.ReadBlock(), 0u);
    EXPECT_EQ(Reader.ShortSegment, Case.ExpectedLength < Case.BlockSize);

    const std::vector<qint16> Expected = ReferenceOutput(Samples, Case);
    const std::vector<qint16> Got = BytesToSamples(Output, Case.SwapBytes);
    ASSERT_EQ(Got.size(), Expected.size());
    for (size_t i = 0; i < Got.size(); ++i)
        ASSERT_EQ(Got[i], Expected[i]) << "output sample " << i;
    EXPECT_EQ(std::count(Got.begin(), Got.end(), Sentinel), 0);
}

INSTANTIATE_TEST_SUITE_P(Segments, WaveSmootherTest, ::testing::Values(
    SmoothCase{"mono_off", 6, 5000, 1, 1, 0, 2048, false, false, -1, 5000},
    SmoothCase{"mono_p10", 0, 10000, 1, 1, 10, 2048, false, false, -1, 11000},
    SmoothCase{"mono_p10_odd_blocks", 100, 10000, 1, 1, 10, 1000, false, false, 300, 11000},
    SmoothCase{"mono_peak_first", 40, 10000, 1, 1, 10, 2048, false, false, 0, 11000},
    SmoothCase{"right_channel_p20", 2, 8000, 1, 2, 20, 2048, false, false, 17, 9600},
    SmoothCase{"left_channel_off", 8, 8000, 1, 2, 0, 512, false, true, -1, 8000},
    SmoothCase{"stereo_off", 4, 3000, 2, 1, 0, 2048, false, false, -1, 6000},
    SmoothCase{"stereo_p25", 400, 5000, 2, 1, 25, 4096, false, true, 100, 12500},
    SmoothCase{"stereo_p60_reaches_start", 80, 2000, 2, 1, 60, 8192, false, false, 0, 6400},
    SmoothCase{"mono_p60_reaches_start", 200, 6000, 1, 1, 60, 2048, false, false, 0, 9600},
    SmoothCase{"mono_swapped_p15", 2, 7002, 1, 1, 15, 2048, true, false, 5, 8054},
    SmoothCase{"mono_window_past_buffers", 0, 4000000, 1, 1, 5, 65536, false, false, 300000, 4200000},
    SmoothCase{"stereo_window_past_buffers", 4, 1500000, 2, 1, 40, 131072, true, false, -1, 4200000}),
    [](const ::testing::TestParamInfo<SmoothCase>& Info) { return std::string(Info.param.Label); });

// Short segments whose outputs were worked out by hand from the rule: the window is the last 23 % of
// the segment, the split is at the window's loudest sample (its byte offset rounded down to 4), and
// the tail plays the sound before the split backwards with a linear fade. Here L = 40 bytes and
// P = 10: window W = 4 x (round(9.2) div 4) = 8 bytes, fade window G = 4 x (round(13.2) div 4) = 12
// bytes, output 40 + 12 - 8 = 44 bytes.
struct HandCase {
    const char* Label;
    int Channels;
    std::vector<qint16> Samples;  // interleaved for stereo
    std::vector<qint16> Expected;
};

std::vector<qint16> Ramp(int Count, int Step, int Base = 0)
{
    std::vector<qint16> Out;
    for (int n = 0; n < Count; ++n)
        Out.push_back(qint16(Base + Step * n));
    return Out;
}

std::vector<qint16> Joined(std::vector<qint16> Head, const std::vector<qint16>& Tail)
{
    Head.insert(Head.end(), Tail.begin(), Tail.end());
    return Head;
}

std::vector<HandCase> HandCases()
{
    std::vector<HandCase> Cases;
    // s[n] = 101 (n + 1); the window holds s16..s19 and s18 = -5000 is its loudest: p = 4, the plain
    // part s0..s17 (36 bytes), tail F = 12 - 4 = 8 bytes = 4 samples: s17 x 4/4, s16 x 3/4 = 1287.75,
    // s15 x 2/4, s14 x 1/4 = 378.75.
    std::vector<qint16> A = Ramp(20, 101, 101);
    A[18] = -5000;
    Cases.push_back({"peak on a 4-byte offset", 1, A,
                     Joined(std::vector<qint16>(A.begin(), A.begin() + 18), {1818, 1288, 808, 379})});
    // s[n] = 120 (n + 1), s17 = 9000: the peak's offset 2 rounds down to 0, so the plain part is
    // s0..s15 (32 bytes) and the tail 12 bytes = 6 samples with gains 6/6 .. 1/6.
    std::vector<qint16> B = Ramp(20, 120, 120);
    B[17] = 9000;
    Cases.push_back({"peak on an odd sample", 1, B,
                     Joined(std::vector<qint16>(B.begin(), B.begin() + 16), {1920, 1500, 1120, 780, 480, 220})});
    // Stereo, 10 frames: left l[n] = 1000 + 10 n with l8 = -9000 (p0 = 0), right r[n] = -(2000 + 20 n)
    // with r9 = 9999 (p1 = 4). Plain part: frames 0..7. F0 = 12, F1 = 8: one frame where the left goes
    // on forward (l8) and the right backwards (r7); then two frames backwards with gains 4/4 and 2/4:
    // (l8, r6) and (l7 / 2, r5 / 2).
    std::vector<qint16> C;
    for (int n = 0; n < 10; ++n)
        C.insert(C.end(), {qint16(n == 8 ? -9000 : 1000 + 10 * n), qint16(n == 9 ? 9999 : -(2000 + 20 * n))});
    Cases.push_back({"stereo peaks a frame apart", 2, C,
                     Joined(std::vector<qint16>(C.begin(), C.begin() + 16),
                            {-9000, -2140, -9000, -2120, 535, -1050})});
    return Cases;
}

using SmoothedTailTest = SoundDocumentTest;

TEST_F(SmoothedTailTest, MatchesValuesWorkedOutByHand)
{
    for (const HandCase& Case : HandCases()) {
        SCOPED_TRACE(Case.Label);
        LoadSamples(Case.Samples, 1);
        TWaveSmoother Reader;
        Reader.Source = SampleStore;
        Reader.StartPos = 0;
        // Stereo frames are passed at half their byte length.
        Reader.SegmentLength = quint32(Case.Samples.size() * 2 / Case.Channels);
        Reader.Channels = quint8(Case.Channels);
        Reader.Stride = 1;
        Reader.SmoothingOn = true;
        Reader.SmoothPercent = 10;
        Reader.BlockSize = 2048;
        Reader.BeginSegment();
        ASSERT_EQ(Reader.GetOutputLength(), 44u);
        const quint32 Count = Reader.ReadBlock();
        ASSERT_EQ(Count, 44u);
        EXPECT_EQ(BytesToSamples(QByteArray(Reader.Output(), int(Count))), Case.Expected);
    }
}

TEST(SmoothedOutputLength, FollowsTheWindowAndFadeRounding)
{
    EXPECT_EQ(SmoothedOutputLength(10000, 10), 11000u);
    EXPECT_EQ(SmoothedOutputLength(10000, 0), 10000u);
    EXPECT_EQ(SmoothedOutputLength(0, 30), 0u);
    // Window round(11.5) = 12, fade round(16.5) = 16.
    EXPECT_EQ(SmoothedOutputLength(50, 10), 54u);
}

}  // namespace
