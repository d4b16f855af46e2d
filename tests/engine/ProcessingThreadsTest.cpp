// The sample processing workers (silence, reverse, invert, quantise, normalise, channel conversion)
// against direct computations on small stores, with their undo copies.

#include "engine/ChannelThread.h"
#include "engine/InvertThread.h"
#include "engine/NormThread.h"
#include "engine/QuantThread.h"
#include "engine/ReverseThread.h"
#include "engine/SilenceThread.h"
#include "platform/rtl/SysUtils.h"
#include "tests/engine/ProcessFixture.h"
#include "tests/support/ScriptedMessages.h"

#include <algorithm>
#include <cmath>
#include <functional>

namespace {

using ProcessingTest = ProcessDocumentTest;

// Whether sample Index of the sound is one that invert, quantise and normalise change.
bool Selected(size_t Index, int Channels, quint8 Mode)
{
    // Mono selects every sample and mode 3 selects both channels; otherwise mode 1 selects the
    // even (left) indices and any other mode the odd (right) ones. For example, stereo mode 2
    // selects index 5 because 5 % 2 is 1.
    return Channels == 1 || Mode == 3 || int(Index % 2) == (Mode == 1 ? 0 : 1);
}

// In with Change applied to the selected samples between the byte positions Start and End.
std::vector<qint16> Apply(std::vector<qint16> In, int Channels, quint8 Mode, qint32 Start, qint32 End,
                          const std::function<qint16(qint16)>& Change)
{
    // Start and End are byte positions, so halving them gives a half-open range of sample indices.
    // For example, Start 40 and End 159960 change samples 20 to 79979.
    for (size_t i = Start / 2; i < size_t(End / 2); ++i)
        if (Selected(i, Channels, Mode))
            In[i] = Change(In[i]);
    // In was taken by value, so the caller's vector stays as it was and the changed copy is
    // returned.
    return In;
}

// The level goes in ProcessParameter, the field the quantise worker reads it from.
std::unique_ptr<TProcessThread> Quantiser(int Level)
{
    auto Worker = std::make_unique<TQuantThread>();
    Worker->ProcessParameter = Level;
    return Worker;
}

// The percentage is passed as text, as the user types it, so a case can hand the worker a string
// that is not a number.
std::unique_ptr<TNormThread> Normaliser(const QString& Percent, bool DCCentre)
{
    auto Worker = std::make_unique<TNormThread>();
    Worker->NormalisePercent = Percent;
    Worker->NormaliseDCCentre = DCCentre;
    return Worker;
}

// The normalise result computed straight from the samples: mean, peak, factor, truncation.
std::vector<qint16> Normalised(const std::vector<qint16>& In, int Channels, quint8 Mode, int Percent, bool DCCentre)
{
    // Without D.C. centring the offset stays 0, so the peak and the scaling are taken from zero.
    double Offset = 0;
    if (DCCentre) {
        // 64-bit sums are needed here: the 70,000 selected samples of a stereo row hold values
        // from 30000 to 32766, and their sum, about 2.2e9, passes 2^31 - 1.
        qint64 Sum = 0;
        qint64 Number = 0;
        for (size_t i = 0; i < In.size(); ++i)
            if (Selected(i, Channels, Mode)) {
                Sum += In[i];
                ++Number;
            }
        // The offset is the mean of the selected samples only, never of the channel the pass
        // leaves alone.
        Offset = double(Sum) / double(Number);
    }
    double Peak = 0;
    for (size_t i = 0; i < In.size(); ++i)
        if (Selected(i, Channels, Mode))
            Peak = std::max(Peak, std::abs(In[i] - Offset));
    // Factor maps Peak to Percent % of 32767. With Percent 100 and a peak of 16384 it is about
    // 1.99994: 16384 becomes 32767, 1 becomes trunc(1.99994) = 1, and -3 becomes trunc(-5.9998) =
    // -5.
    const double Factor = Percent / 100.0 * 32767.0 / Peak;
    // The clamp keeps the products of percentages over 100 inside qint16, and trunc rounds toward
    // zero, as the worker is expected to.
    return Apply(In, Channels, Mode, 0, qint32(2 * In.size()),
                 [&](qint16 s) { return qint16(std::clamp(std::trunc(Factor * (s - Offset)), -32768.0, 32767.0)); });
}

// ---- invert and quantise ----------------------------------------------------------------------------

TEST_F(ProcessingTest, InvertAndQuantiseGiveTheKnownValues)
{
    // The inputs cover both ends of the range and small values of each sign. Invert gives -s - 1,
    // so -32768 becomes 32767. Quantise level 8 uses steps of 1 << 8 = 256 and rounds toward zero:
    // 300 becomes 256, 32767 becomes 32512 and ±255 become 0. At level 0 the step is 65536, so
    // every sample becomes 0.
    const std::vector<qint16> In{0, -32768, 300, -300, 32767, -1, 255, -255};
    struct Case {
        const char* Name;
        std::function<std::unique_ptr<TProcessThread>()> Make;
        std::vector<qint16> Out;
    } Cases[] = {
        {"invert", [] { return std::make_unique<TInvertThread>(); }, {-1, 32767, -301, 299, -32768, 0, -256, 254}},
        {"quantise level 8", [] { return Quantiser(8); }, {0, -32768, 256, -256, 32512, 0, 0, 0}},
        {"quantise level 0", [] { return Quantiser(0); }, {0, 0, 0, 0, 0, 0, 0, 0}},
    };
    // Each row reloads the same sound, because the previous row's worker changed the store.
    for (const Case& Row : Cases) {
        SCOPED_TRACE(Row.Name);
        LoadSamples(In, 1);
        // The range is the whole sound, so every sample must change.
        SetRange(0, SampleDataLength);
        auto Worker = Row.Make();
        ASSERT_EQ(Run(*Worker), TProcessOutcome::Done);
        EXPECT_EQ(Sound(), Row.Out);
    }
}

// Several pieces, a range inside the sound, each channel selection; the undo copy holds the range.
TEST_F(ProcessingTest, InvertAndQuantiseChangeOnlyTheSelectedSamplesOfTheRange)
{
    struct Case {
        const char* Name;
        int Channels;
        quint8 Mode;
        int Level;  // -1: invert
        // Operation is the value the worker must leave in ProcessProgress.Operation.
        quint8 Operation;
    } Cases[] = {
        {"invert mono", 1, 3, -1, 10},       {"invert left", 2, 1, -1, 10},
        {"invert right", 2, 2, -1, 10},      {"invert both", 2, 3, -1, 10},
        {"quantise 8 mono", 1, 1, 8, 12},    {"quantise 4 right", 2, 2, 4, 12},
        {"quantise 2 both", 2, 3, 2, 12},
    };
    for (const Case& Row : Cases) {
        SCOPED_TRACE(Row.Name);
        const std::vector<qint16> In = NoiseSamples(80000, 7);
        LoadSamples(In, Row.Channels);
        // ChannelMode is the mode that Selected reads, so the direct computation picks the same
        // channels as the worker.
        Window->ChannelMode = Row.Mode;
        const qint32 Start = 40;
        // The range keeps 40 bytes (20 samples) untouched at each end, so the check also covers
        // samples outside it.
        const qint32 End = SampleDataLength - 40;
        SetRange(Start, End);
        std::unique_ptr<TProcessThread> Worker;
        std::function<qint16(qint16)> Change;
        if (Row.Level < 0) {
            Worker = std::make_unique<TInvertThread>();
            Change = [](qint16 s) { return qint16(-s - 1); };
        } else {
            Worker = Quantiser(Row.Level);
            // The step is 2^(16 - Level): level 4 gives 4096 and level 2 gives 16384. Integer
            // division rounds toward zero, so negative samples move up to the next multiple.
            const int Step = 1 << (16 - Row.Level);
            Change = [Step](qint16 s) { return qint16(s / Step * Step); };
        }
        ASSERT_EQ(Run(*Worker), TProcessOutcome::Done);
        EXPECT_EQ(Sound(), Apply(In, Row.Channels, Row.Mode, Start, End, Change));
        // The undo copy in Scratch holds the range as it was, (End - Start) / 2 samples from
        // sample Start / 2, and nothing outside the range.
        EXPECT_EQ(ScratchSamples(End - Start), Slice(In, Start / 2, (End - Start) / 2));
        EXPECT_TRUE(Window->UndoDataValid);
        EXPECT_EQ(ProcessProgress.Operation, Row.Operation);
    }
}

// ---- normalise --------------------------------------------------------------------------------------

TEST_F(ProcessingTest, NormaliseToFullScaleTruncates)
{
    // The peak is 16384 with no offset, so the factor is about 1.99994, and the truncation turns
    // -3 into -5, not -6.
    LoadSamples({16384, 1, -3, 0, -16384}, 1);
    SetRange(0, SampleDataLength);
    auto Worker = Normaliser(QStringLiteral("100"), false);
    ASSERT_EQ(Run(*Worker), TProcessOutcome::Done);
    // -16384 reaches only -32767, the negative of the full-scale target, not -32768.
    EXPECT_EQ(Sound(), (std::vector<qint16>{32767, 1, -5, 0, -32767}));
    EXPECT_EQ(ProcessProgress.Operation, 14);
}

// The D.C. rows sum more than 2^31 (70,000 samples near full scale).
TEST_F(ProcessingTest, NormaliseMatchesADirectComputation)
{
    struct Case {
        const char* Name;
        int Channels;
        quint8 Mode;
        QString Percent;
        bool DCCentre;
        int PercentUsed;
    } Cases[] = {
        {"mono, D.C. off, 50 %", 1, 3, QStringLiteral("50"), false, 50},
        {"mono, D.C. removed", 1, 3, QStringLiteral("100"), true, 100},
        {"right channel, D.C. removed", 2, 2, QStringLiteral("100"), true, 100},
        {"both channels, D.C. removed, 80 %", 2, 3, QStringLiteral("80"), true, 80},
        {"250 % clips at full scale", 1, 3, QStringLiteral("250"), true, 250},
        {"0 % silences", 2, 1, QStringLiteral("0"), false, 0},
    };
    for (const Case& Row : Cases) {
        SCOPED_TRACE(Row.Name);
        // The selected samples are overwritten with values from 30000 to 32766, so the mean lies
        // far from zero and the D.C. rows really move every sample.
        std::vector<qint16> In = NoiseSamples(140000, 3);
        for (size_t i = 0; i < In.size(); ++i)
            if (Selected(i, Row.Channels, Row.Mode))
                In[i] = qint16(30000 + int(i % 2767));
        LoadSamples(In, Row.Channels);
        Window->ChannelMode = Row.Mode;
        SetRange(0, SampleDataLength);
        auto Worker = Normaliser(Row.Percent, Row.DCCentre);
        ASSERT_EQ(Run(*Worker), TProcessOutcome::Done);
        const std::vector<qint16> Out = Sound();
        // The row's PercentUsed goes to the direct computation, so the worker's reading of the
        // text is checked separately from the maths.
        EXPECT_EQ(Out, Normalised(In, Row.Channels, Row.Mode, Row.PercentUsed, Row.DCCentre));
        // The undo copy holds the whole sound as it was before normalising.
        EXPECT_EQ(ScratchSamples(SampleDataLength), In);
    }
}

// Each row leaves nothing to scale: a zero peak once the offset is removed, a silent sound, or a
// percentage that cannot be read.
TEST_F(ProcessingTest, NormaliseWithNothingToScaleFails)
{
    struct Case {
        const char* Name;
        std::vector<qint16> In;
        QString Percent;
        bool DCCentre;
    } Cases[] = {
        {"every sample equals the offset", std::vector<qint16>(3000, 1234), QStringLiteral("100"), true},
        {"silence", std::vector<qint16>(3000, 0), QStringLiteral("100"), false},
        {"a percentage that is not a number", {1, 2, 3}, QStringLiteral("1O0"), false},
    };
    for (const Case& Row : Cases) {
        SCOPED_TRACE(Row.Name);
        LoadSamples(Row.In, 1);
        SetRange(0, SampleDataLength);
        // The undo data of an earlier edit.
        Scratch->SetSize(0);
        Scratch->WriteBuffer("earlier", 7);
        Window->UndoDataValid = true;
        ScriptedMessages Boxes;
        // Exactly one error box with the processing message is expected, answered with OK.
        Boxes.Expect(ProcessingErrorMessage, plat::mtError, plat::mbOK, plat::mrOk);
        auto Worker = Normaliser(Row.Percent, Row.DCCentre);
        bool SnapshotAsked = false;
        // The hook only records whether the worker reached the point just before its undo copy.
        Worker->BeforeUndoCopy = [&SnapshotAsked] { SnapshotAsked = true; };
        EXPECT_EQ(Run(*Worker), TProcessOutcome::Failed);
        EXPECT_EQ(Sound(), Row.In);
        EXPECT_FALSE(SnapshotAsked);
        // The worker must fail before the undo copy, so the earlier seven bytes and their valid
        // flag survive.
        EXPECT_FALSE(Worker->PastUndoCopy());
        EXPECT_TRUE(Window->UndoDataValid) << "the earlier undo data stay";
        EXPECT_EQ(Scratch->GetSize(), 7);
    }
}

// ---- reverse ----------------------------------------------------------------------------------------

TEST_F(ProcessingTest, ReverseMatchesADirectComputation)
{
    struct Case {
        const char* Name;
        int Channels;
        quint8 FrameMode;
        int Channel;  // -1 whole frames or mono, 0 left, 1 right
        bool Undo;
    } Cases[] = {
        {"mono", 1, 1, -1, true},
        {"mono without undo", 1, 1, -1, false},
        {"stereo frames", 2, 2, -1, true},
        {"left channel", 2, 1, 0, true},
        {"right channel up to the end of the sound", 2, 1, 1, false},
    };
    for (const Case& Row : Cases) {
        SCOPED_TRACE(Row.Name);
        const std::vector<qint16> In = NoiseSamples(2 * 45000, 11);
        LoadSamples(In, Row.Channels);
        EditFrameMode = Row.FrameMode;
        Window->EnableUndo = Row.Undo;
        // A frame is 2 bytes in mono and 4 in stereo.
        const qint32 FrameBytes = 2 * Row.Channels;
        const qint32 FirstFrame = 5;
        // The right-channel row runs to the last frame of the sound; the other rows stop 7 frames
        // short of it.
        const qint32 EndFrame = Row.Channel == 1 ? SampleDataLength / FrameBytes : SampleDataLength / FrameBytes - 7;
        // A shift of 2 bytes moves both ends of the range onto the right channel's sample within
        // its frame.
        const qint32 Shift = Row.Channel == 1 ? 2 : 0;
        // For the stereo right-channel row the range is 5 × 4 + 2 = 22 to 45000 × 4 + 2 = 180002,
        // which is 2 bytes past the 180000-byte sound.
        SetRange(FirstFrame * FrameBytes + Shift, EndFrame * FrameBytes + Shift);

        std::vector<qint16> Expected = In;
        for (qint32 f = FirstFrame; f < EndFrame; ++f) {
            // Frame f swaps with its mirror about the middle of the range. With frames 5 to 9,
            // frame 5 pairs with 9, 6 with 8, and 7 stays where it is.
            const qint32 Mirror = FirstFrame + EndFrame - 1 - f;
            for (int c = 0; c < Row.Channels; ++c)
                if (Row.Channel < 0 || Row.Channel == c)
                    Expected[f * Row.Channels + c] = In[Mirror * Row.Channels + c];
        }
        const qint32 RangeBytes = Window->EditEnd - Window->EditStart;
        // With the shift, the range runs 2 bytes past the sound, so the slice stops at its last
        // sample. In the right-channel row that is 179978 / 2 = 89989 samples from sample 11,
        // ending at sample 90000.
        std::vector<qint16> Range = Slice(In, Window->EditStart / 2, (RangeBytes - Shift) / 2);
        if (Shift)
            Range.push_back(0);  // the 2 bytes past the sound that the right channel's last frame names

        TReverseThread Worker;
        ASSERT_EQ(Run(Worker), TProcessOutcome::Done);
        // Reversing must not change the length, even when the range names bytes past the end.
        EXPECT_EQ(SampleDataLength, qint32(2 * In.size()));
        EXPECT_EQ(StoreSamples(0, SampleDataLength), Expected);
        EXPECT_EQ(ScratchSamples(RangeBytes), Range);
        EXPECT_EQ(ProcessProgress.Operation, 8);
    }
}

// ---- silence ----------------------------------------------------------------------------------------

TEST_F(ProcessingTest, SilenceFadesTheLeadInAndZeroesTheRest)
{
    struct Case {
        const char* Name;
        int Channels;
        qint32 NewChannels;  // 2: the first sample of each frame only
        qint32 Shift;        // 2: the right channel
        quint8 SubMode;
        qint32 FirstFrame;
        qint32 EndFrame;  // 0: the end of the sound
    } Cases[] = {
        {"mono with the fade", 1, 1, 0, 1, 100, 3000},
        {"mono over several pieces", 1, 1, 0, 0, 3, 0},
        {"stereo frames with the fade", 2, 1, 0, 1, 0, 2000},
        {"right channel with the fade, to the end", 2, 2, 2, 1, 10, 0},
    };
    for (const Case& Row : Cases) {
        SCOPED_TRACE(Row.Name);
        const std::vector<qint16> In = NoiseSamples(80000, 5);
        LoadSamples(In, Row.Channels);
        Window->NewChannels = Row.NewChannels;
        // Stereo with both channels silenced uses frame mode 2; mono and single-channel passes use
        // 1.
        EditFrameMode = Row.Channels == 2 && Row.NewChannels == 1 ? 2 : 1;
        const qint32 FrameBytes = 2 * Row.Channels;
        // An EndFrame of 0 stands for the last frame of the sound.
        const qint32 EndFrame = Row.EndFrame ? Row.EndFrame : SampleDataLength / FrameBytes;
        SetRange(Row.FirstFrame * FrameBytes + Row.Shift, EndFrame * FrameBytes + Row.Shift);

        std::vector<qint16> Expected = In;
        // With NewChannels 2 the loop steps over every other sample, so only the right channel
        // changes.
        const qint32 Step = Row.NewChannels;
        // The end is held to the sound's length, because a right-channel range ends 2 bytes past
        // it.
        for (qint32 i = Window->EditStart / 2; i < std::min<qint32>(Window->EditEnd / 2, In.size()); i += Step) {
            const qint32 Frame = (i - Window->EditStart / 2) / Row.Channels;
            // Frames 0 to 249 of the range are scaled by (249 - Frame) / 249 and rounded: frame 0
            // keeps its value, frame 83 keeps about two thirds, and frame 249 and every later
            // frame become 0.
            Expected[i] = Row.SubMode == 1 && Frame < 250 ? qint16(plat::Round(In[i] * (249.0 - Frame) / 249.0)) : 0;
        }
        TSilenceThread Worker;
        Worker.EditSubMode = Row.SubMode;
        ASSERT_EQ(Run(Worker), TProcessOutcome::Done);
        const std::vector<qint16> Out = StoreSamples(0, SampleDataLength);
        EXPECT_EQ(Out, Expected);
        if (Row.SubMode == 1) {
            // The two ends of the fade: the first frame is kept whole, and frame 249 is already
            // silent.
            EXPECT_EQ(Out[Window->EditStart / 2], In[Window->EditStart / 2]);
            EXPECT_EQ(Out[Window->EditStart / 2 + 249 * Row.Channels], 0);
        }
        // Only the first 2000 bytes of the undo copy are compared with the range as it was.
        EXPECT_EQ(ScratchSamples(2000), Slice(In, Window->EditStart / 2, 1000));
        EXPECT_EQ(ProcessProgress.Operation, 9);
    }
}

// ---- channel conversion -----------------------------------------------------------------------------

TEST_F(ProcessingTest, MonoToStereoDoublesEverySample)
{
    const std::vector<qint16> In = NoiseSamples(300000, 13);
    // The rate is 22050, so the check on bytes per second shows the conversion updated it.
    LoadSamples(In, 1, 22050);
    Window->ChannelMode = 1;
    TChannelThread Worker;
    ASSERT_EQ(Run(Worker), TProcessOutcome::Done);

    std::vector<qint16> Expected;
    for (qint16 s : In)
        Expected.insert(Expected.end(), {s, s});
    // Each mono sample becomes a frame of two equal samples, so the byte length grows fourfold.
    EXPECT_EQ(SampleDataLength, qint32(4 * In.size()));
    EXPECT_EQ(StoreSamples(0, SampleDataLength), Expected);
    EXPECT_EQ(ChannelCount, 2);
    // The new stereo rate is 4 bytes × 22050 = 88200 bytes per second.
    EXPECT_EQ(BytesPerSecond, 4u * 22050);
    EXPECT_TRUE(LinkedChannels);
    EXPECT_EQ(FirstChannel, 1);
    EXPECT_EQ(LastChannel, 1);
    EXPECT_EQ(Window->ChannelMode, 3);
    // The undo copy holds the whole mono sound, 2 bytes per sample.
    EXPECT_EQ(ScratchSamples(2 * In.size()), In);
    EXPECT_EQ(ProcessProgress.Operation, 15);
}

// Twice the length of a mono sound over 1 GiB does not fit a 32-bit length: the worker refuses at
// once, before its undo copy, and the document keeps its format.
TEST_F(ProcessingTest, MonoSoundOverAGibibyteIsNotMadeStereo)
{
    LoadSamples(NoiseSamples(1000, 3), 1, 22050);
    // Only the length claims more than 1 GiB; the store keeps its 2000 bytes. 0x40000002 × 2 =
    // 0x80000004, which is past the largest qint32, so the worker must refuse on the length alone.
    SampleDataLength = 0x40000002;
    Window->ChannelMode = 1;
    ScriptedMessages Boxes;
    Boxes.Expect(ProcessingErrorMessage, plat::mtError, plat::mbOK, plat::mrOk);
    TChannelThread Worker;
    EXPECT_EQ(Run(Worker), TProcessOutcome::Failed);
    EXPECT_EQ(Worker.FailureReason(), QStringLiteral("Sound data would exceed 2 GB"));
    EXPECT_EQ(SampleDataLength, 0x40000002);
    EXPECT_EQ(ChannelCount, 1);
    // The unchanged store size shows nothing was written before the refusal.
    EXPECT_EQ(Store->GetSize(), 2000);
    EXPECT_FALSE(Window->UndoDataValid);
}

TEST_F(ProcessingTest, StereoToMonoTakesAChannelOrTheMix)
{
    std::vector<qint16> In = NoiseSamples(2 * 150000, 17);
    const std::vector<qint16> Head{3, 3, -3, -3, -32768, -32768, 32767, 1};
    // The head frames are (3,3), (-3,-3), (-32768,-32768) and (32767,1). Halving before adding
    // gives the mix 1 + 1 = 2, -1 + -1 = -2, -16384 + -16384 = -32768 and 16383 + 0 = 16383, so
    // the sum never overflows.
    std::copy(Head.begin(), Head.end(), In.begin());
    struct Case {
        int Choice;
        std::vector<qint16> HeadOut;
    } Cases[] = {{0, {3, -3, -32768, 32767}}, {1, {3, -3, -32768, 1}}, {2, {2, -2, -32768, 16383}}};
    for (const Case& Row : Cases) {
        SCOPED_TRACE(Row.Choice);
        LoadSamples(In, 2);
        LoopStart = 400;
        // The loop locators are set inside the sound so the test can see that conversion resets
        // them to the whole mono sound.
        LoopEnd = 800;
        TChannelThread Worker;
        Worker.ProcessParameter = Row.Choice;
        ASSERT_EQ(Run(Worker), TProcessOutcome::Done);

        std::vector<qint16> Expected;
        for (size_t f = 0; f < In.size() / 2; ++f) {
            const qint16 L = In[2 * f];
            const qint16 R = In[2 * f + 1];
            // ProcessParameter chooses the result: 0 the left sample, 1 the right sample, 2 the
            // halved mix.
            Expected.push_back(Row.Choice == 0 ? L : Row.Choice == 1 ? R : qint16(L / 2 + R / 2));
        }
        EXPECT_EQ(Slice(Expected, 0, 4), Row.HeadOut);
        // Mono keeps half of the stereo bytes, which equals the stereo sample count.
        EXPECT_EQ(SampleDataLength, qint32(In.size()));
        EXPECT_EQ(Store->GetSize(), SampleDataLength);
        EXPECT_EQ(Sound(), Expected);
        EXPECT_EQ(ChannelCount, 1);
        EXPECT_FALSE(LinkedChannels);
        EXPECT_EQ(BytesPerSecond, 2u * 44100);
        EXPECT_EQ(LoopStart, 0u);
        EXPECT_EQ(LoopEnd, quint32(SampleDataLength));
        EXPECT_EQ(ScratchSamples(2 * In.size()), In);
    }
}

// ---- cancel and failure -----------------------------------------------------------------------------

// A worker whose pieces ask for a stop themselves, to show where the shared piece loop stops.
class TStoppingWorker : public TProcessThread {
public:
    TStoppingWorker(qint32 Count, int CancelAtPiece)
        : TProcessThread(ProcessingErrorMessage)
        , FCount(Count)
        , FCancelAtPiece(CancelAtPiece)
    {
    }
    // Pieces counts each call of the piece callback, the one thing the test compares.
    size_t Pieces = 0;

protected:
    TProcessOutcome Process() override
    {
        // The callback counts pieces and requests a stop in the chosen one. With 2500 bytes in
        // pieces of 1000, there are three pieces: 1000, 1000 and 500.
        const bool Complete = ChangeInPlace(0, FCount, 1000, {0, 100}, [&](char*, qint32) {
            if (int(++Pieces) == FCancelAtPiece)
                DocWindow->CancelRequested = true;
        });
        // An incomplete run takes the outcome that Stopped() gives.
        return Complete ? TProcessOutcome::Done : Stopped();
    }

private:
    qint32 FCount;
    int FCancelAtPiece;
};

// A stop requested in piece 1 ends the loop before piece 2, but one requested in the last piece
// has nothing left to skip, so the run counts as done.
TEST_F(ProcessingTest, ThePieceLoopStopsBetweenPiecesButNeverAfterTheLast)
{
    struct Case {
        const char* Name;
        int CancelAtPiece;
        TProcessOutcome Outcome;
        size_t Pieces;
    } Cases[] = {
        {"cancel in the first of three pieces", 1, TProcessOutcome::Stopped, 1},
        {"cancel in the last piece", 3, TProcessOutcome::Done, 3},
    };
    for (const Case& Row : Cases) {
        SCOPED_TRACE(Row.Name);
        // 1250 mono samples fill exactly the 2500 bytes the worker goes through.
        LoadSamples(std::vector<qint16>(1250, 0), 1);
        TStoppingWorker Worker(2500, Row.CancelAtPiece);
        EXPECT_EQ(Run(Worker), Row.Outcome);
        // The request is cleared so the next row and the teardown do not start cancelled.
        Window->CancelRequested = false;
        EXPECT_EQ(Worker.Pieces, Row.Pieces);
    }
}

TEST_F(ProcessingTest, CancelBeforeTheWorkChangesNothing)
{
    const std::vector<qint16> In = NoiseSamples(200000, 19);
    struct Case {
        const char* Name;
        bool Undo;
        bool Convert;
    } Cases[] = {
        {"invert without undo", false, false},
        {"invert, stopped in the undo copy", true, false},
        {"conversion, stopped in the undo copy", true, true},
        {"conversion without undo", false, true},
    };
    for (const Case& Row : Cases) {
        SCOPED_TRACE(Row.Name);
        LoadSamples(In, 1);
        SetRange(0, SampleDataLength);
        Window->EnableUndo = Row.Undo;
        // The stop is requested before Run, so each worker must stop before it changes the sound.
        // The undo rows stop in the undo copy, as their names say.
        Window->CancelRequested = true;
        std::unique_ptr<TProcessThread> Worker;
        if (Row.Convert)
            Worker = std::make_unique<TChannelThread>();
        else
            Worker = std::make_unique<TInvertThread>();
        EXPECT_EQ(Run(*Worker), TProcessOutcome::Stopped);
        Window->CancelRequested = false;
        // A stopped undo copy must not be marked valid.
        EXPECT_FALSE(Window->UndoDataValid);
        EXPECT_EQ(SampleDataLength, qint32(2 * In.size()));
        EXPECT_EQ(ChannelCount, 1);
        EXPECT_EQ(StoreSamples(0, SampleDataLength), In);
    }
}

TEST_F(ProcessingTest, AStoreErrorEndsEveryWorkerWithTheProcessingMessage)
{
    struct Case {
        const char* Name;
        std::function<std::unique_ptr<TProcessThread>()> Make;
    } Cases[] = {
        {"silence", [] { return std::make_unique<TSilenceThread>(); }},
        {"reverse", [] { return std::make_unique<TReverseThread>(); }},
        {"invert", [] { return std::make_unique<TInvertThread>(); }},
        {"quantise", [] { return Quantiser(4); }},
        {"normalise", [] { return Normaliser(QStringLiteral("100"), true); }},
        {"conversion", [] { return std::make_unique<TChannelThread>(); }},
    };
    for (const Case& Row : Cases) {
        SCOPED_TRACE(Row.Name);
        LoadSamples(NoiseSamples(4000, 23), 1);
        SetRange(0, SampleDataLength);
        // Freeing the scratch stream makes the work that needs it fail. The peak cache is also
        // removed, to check that every worker leaves a new one after failing.
        Scratch->FreeStream();
        delete Window->PeakCache;
        Window->PeakCache = nullptr;
        ScriptedMessages Boxes;
        Boxes.Expect(ProcessingErrorMessage, plat::mtError, plat::mbOK, plat::mrOk);
        auto Worker = Row.Make();
        EXPECT_EQ(Run(*Worker), TProcessOutcome::Failed);
        EXPECT_FALSE(Worker->FailureReason().isEmpty());
        EXPECT_FALSE(Window->UndoDataValid);
        // Each failing worker must leave a peak cache in place.
        EXPECT_NE(Window->PeakCache, nullptr);
        // The length and the channel count stay at the 4000 mono samples that were loaded.
        EXPECT_EQ(SampleDataLength, 8000);
        EXPECT_EQ(ChannelCount, 1);
        // Resetting the scratch store readies it for the next row.
        Scratch->Reset();
    }
}

}  // namespace
