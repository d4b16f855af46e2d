// Randomise on generated sounds: the pieces between the segment boundaries come back whole, each
// once, in the range they came from, in another order; channels and frames outside the pass stay.
// The shuffles run on fixed seeds, so an order that stays as it was is a fault, not bad luck.

#include "engine/Randomise.h"
#include "tests/engine/ProcessFixture.h"
#include "tests/support/ScriptedMessages.h"

#include <algorithm>
#include <numeric>

namespace {

using RandomiseTest = ProcessDocumentTest;

constexpr qint32 Margin = 10;  // frames before and after the range
constexpr qint16 Outside = 7;

// Sample j of piece p: recognisable wherever the piece lands.
qint16 PieceSample(int Piece, qint32 j)
{
    return qint16(1 + Piece * 100 + j % 100);
}

// One channel: Margin frames, the pieces of Lengths one after another, Margin frames.
std::vector<qint16> Channel(const std::vector<qint32>& Lengths)
{
    std::vector<qint16> Samples(Margin, Outside);
    for (int p = 0; p < int(Lengths.size()); ++p)
        for (qint32 j = 0; j < Lengths[p]; ++j)
            Samples.push_back(PieceSample(p, j));
    Samples.insert(Samples.end(), Margin, Outside);
    return Samples;
}

// The pieces in the order they now lie in Samples (one channel, margins included); fails the test
// when the range is not made of whole pieces.
std::vector<int> PieceOrder(const std::vector<qint16>& Samples, const std::vector<qint32>& Lengths)
{
    std::vector<int> Order;
    size_t i = Margin;
    while (i < Samples.size() - Margin) {
        const int Piece = (Samples[i] - 1) / 100;
        if (Piece < 0 || Piece >= int(Lengths.size()) || Samples[i] != PieceSample(Piece, 0)) {
            ADD_FAILURE() << "no piece starts at frame " << i;
            return Order;
        }
        for (qint32 j = 0; j < Lengths[Piece]; ++j)
            if (i + j >= Samples.size() || Samples[i + j] != PieceSample(Piece, j)) {
                ADD_FAILURE() << "piece " << Piece << " is broken at its frame " << j;
                return Order;
            }
        Order.push_back(Piece);
        i += Lengths[Piece];
    }
    return Order;
}

std::vector<qint16> Interleave(const std::vector<qint16>& Left, const std::vector<qint16>& Right)
{
    std::vector<qint16> Samples;
    for (size_t f = 0; f < Left.size(); ++f)
        Samples.insert(Samples.end(), {Left[f], Right[f]});
    return Samples;
}

std::vector<qint16> ChannelOf(const std::vector<qint16>& Samples, int Channel)
{
    std::vector<qint16> One;
    for (size_t i = Channel; i < Samples.size(); i += 2)
        One.push_back(Samples[i]);
    return One;
}

// Boundaries at the starts of the pieces after the first, plus two outside the range that must not count.
void AddBoundaries(const std::vector<qint32>& Lengths, qint32 FrameBytes, qint32 Offset, quint8 Channel)
{
    const qint32 Total = std::accumulate(Lengths.begin(), Lengths.end(), 0);
    std::vector<qint32> Frames{Margin / 2, Margin + Total + Margin / 2};
    qint32 Frame = Margin;
    for (size_t p = 0; p + 1 < Lengths.size(); ++p)
        Frames.push_back(Frame += Lengths[p]);
    std::sort(Frames.begin(), Frames.end());
    for (qint32 f : Frames) {
        TSlicePoint& Entry = SegmentList[++SegmentListCount];
        Entry = {f * FrameBytes + Offset, 1000, 1, 0, Channel, 0};
    }
}

std::vector<int> InOrder(size_t Count)
{
    std::vector<int> All(Count);
    std::iota(All.begin(), All.end(), 0);
    return All;
}

bool IsPermutation(std::vector<int> Order, size_t Count)
{
    std::sort(Order.begin(), Order.end());
    return Order == InOrder(Count);
}

// Each piece shuffled, and not all of them left in place.
void ExpectShuffled(const std::vector<int>& Order, size_t Count)
{
    EXPECT_TRUE(IsPermutation(Order, Count));
    EXPECT_NE(Order, InOrder(Count)) << "the pieces kept their order";
}

// A fixed seed: the orders it gives are the same on every run, and none of them is the original one.
constexpr quint32 Seed = 1;

std::vector<qint32> ManyPieces()
{
    std::vector<qint32> Many(200, 0);
    for (size_t p = 0; p < Many.size(); ++p)
        Many[p] = qint32(3 + p % 7);
    return Many;
}

TEST_F(RandomiseTest, MonoAndLinkedSoundsShuffleWholePieces)
{
    const std::vector<qint32> Many = ManyPieces();
    struct Case {
        const char* Name;
        int Channels;
        std::vector<qint32> Lengths;
        bool Undo;
    } Cases[] = {
        {"mono", 1, {37, 250, 999, 1, 500, 64}, true},
        {"mono without undo, 200 pieces", 1, Many, false},
        {"stereo, linked channels", 2, {120, 5, 700, 33}, true},
        {"no boundary inside the range", 1, {600}, true},
    };
    for (const Case& Row : Cases) {
        SCOPED_TRACE(Row.Name);
        const std::vector<qint16> Left = Channel(Row.Lengths);
        std::vector<qint16> Right(Left.size());
        std::transform(Left.begin(), Left.end(), Right.begin(), [](qint16 s) { return qint16(-s); });
        const std::vector<qint16> In = Row.Channels == 1 ? Left : Interleave(Left, Right);
        LoadSamples(In, Row.Channels);
        const qint32 FrameBytes = 2 * Row.Channels;
        SetRange(Margin * FrameBytes, SampleDataLength - Margin * FrameBytes);
        Window->EnableUndo = Row.Undo;
        SegmentListCount = 0;
        AddBoundaries(Row.Lengths, FrameBytes, 0, 1);

        trandom Worker(Seed);
        ASSERT_EQ(Run(Worker), TProcessOutcome::Done);
        const std::vector<qint16> Out = Sound();
        ASSERT_EQ(Out.size(), In.size());
        const std::vector<qint16> OutLeft = Row.Channels == 1 ? Out : ChannelOf(Out, 0);
        if (Row.Lengths.size() > 1)
            ExpectShuffled(PieceOrder(OutLeft, Row.Lengths), Row.Lengths.size());
        if (Row.Channels == 2) {
            const std::vector<qint16> OutRight = ChannelOf(Out, 1);
            for (size_t f = 0; f < OutLeft.size(); ++f)
                ASSERT_EQ(OutRight[f], -OutLeft[f]) << "frame " << f;
        }
        if (Row.Lengths.size() == 1) {
            EXPECT_EQ(Out, In);
        }
        const qint32 Range = Window->EditEnd - Window->EditStart;
        EXPECT_EQ(ScratchSamples(Range), Slice(In, Window->EditStart / 2, Range / 2));
        EXPECT_TRUE(Window->UndoDataValid);
    }
}

// Separate channels: each pass uses its own channel's boundaries (left: channel byte 2 on the frame,
// right: channel byte 1 two bytes on) and leaves the other channel as it was.
TEST_F(RandomiseTest, SeparateChannelsShuffleEachSelectedChannelByItsOwnBoundaries)
{
    const std::vector<qint32> LeftLengths{100, 200, 300, 7};
    const std::vector<qint32> RightLengths{250, 350, 7};
    const std::vector<qint16> Left = Channel(LeftLengths);
    const std::vector<qint16> Right = Channel(RightLengths);
    const std::vector<qint16> In = Interleave(Left, Right);
    for (quint8 Mode : {1, 2, 3}) {
        SCOPED_TRACE(int(Mode));
        LoadSamples(In, 2);
        LinkedChannels = false;
        Window->ChannelMode = Mode;
        SetRange(Margin * 4, SampleDataLength - Margin * 4);
        SegmentListCount = 0;
        AddBoundaries(LeftLengths, 4, 0, 2);
        AddBoundaries(RightLengths, 4, 2, 1);

        trandom Worker(Seed);
        ASSERT_EQ(Run(Worker), TProcessOutcome::Done);
        const std::vector<qint16> Out = Sound();
        if (Mode == 2) {
            EXPECT_EQ(ChannelOf(Out, 0), Left);
        } else {
            ExpectShuffled(PieceOrder(ChannelOf(Out, 0), LeftLengths), LeftLengths.size());
        }
        if (Mode == 1) {
            EXPECT_EQ(ChannelOf(Out, 1), Right);
        } else {
            ExpectShuffled(PieceOrder(ChannelOf(Out, 1), RightLengths), RightLengths.size());
        }
    }
}

TEST_F(RandomiseTest, ASeedGivesOneOrderAndAnotherSeedAnother)
{
    const std::vector<qint32> Lengths = ManyPieces();
    const std::vector<qint16> In = Channel(Lengths);
    const auto OrderOf = [&](quint32 Each) {
        LoadSamples(In, 1);
        SetRange(Margin * 2, SampleDataLength - Margin * 2);
        SegmentListCount = 0;
        AddBoundaries(Lengths, 2, 0, 1);
        trandom Worker(Each);
        EXPECT_EQ(Run(Worker), TProcessOutcome::Done);
        return PieceOrder(Sound(), Lengths);
    };
    const std::vector<int> First = OrderOf(Seed);
    ExpectShuffled(First, Lengths.size());
    EXPECT_EQ(OrderOf(Seed), First);
    EXPECT_NE(OrderOf(Seed + 1), First);
}

TEST_F(RandomiseTest, AStoreErrorEndsItWithItsMessage)
{
    const std::vector<qint16> In = Channel({100, 100});
    LoadSamples(In, 1);
    SetRange(0, SampleDataLength);
    Scratch->FreeStream();
    ScriptedMessages Boxes;
    Boxes.Expect(QStringLiteral("Cannot create file to perform randomise;\r\nNot enough disk space?"), plat::mtError,
                 plat::mbOK, plat::mrOk);
    trandom Worker;
    EXPECT_EQ(Run(Worker), TProcessOutcome::Failed);
    EXPECT_EQ(Sound(), In);
}

}  // namespace
