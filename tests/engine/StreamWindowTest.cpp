#include "engine/StreamWindow.h"

#include "platform/streams/Streams.h"
#include "tests/engine/ByteStaircase.h"

#include <gtest/gtest.h>

#include <QByteArray>

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

namespace {

// A memory stream that counts the reads reaching it.
class TCountingStream : public plat::TStream {
public:
    explicit TCountingStream(qint32 Size)
    {
        const QByteArray Bytes = ByteStaircase(Size);
        FInner.WriteBuffer(Bytes.constData(), Size);
    }
    qint32 Read(void* Buffer, qint32 Count) override
    {
        ++Reads;
        return FInner.Read(Buffer, Count);
    }
    qint32 Write(const void* Buffer, qint32 Count) override { return FInner.Write(Buffer, Count); }
    qint32 Seek(qint32 Offset, int Origin) override { return FInner.Seek(Offset, Origin); }
    void SetSize(qint32 NewSize) override { FInner.SetSize(NewSize); }

    int Reads = 0;

private:
    plat::TMemoryStream FInner;
};

struct WalkCase {
    const char* Label;
    qint64 First;
    qint64 End;
    std::vector<std::pair<qint64, qint32>> Reads;  // position, count
    int StreamReads;
};

std::ostream& operator<<(std::ostream& Out, const WalkCase& Case)
{
    return Out << Case.Label;
}

std::vector<std::pair<qint64, qint32>> BlockReads(qint64 From, qint64 End, qint32 Size, bool Backwards)
{
    std::vector<std::pair<qint64, qint32>> Reads;
    for (qint64 At = From; At < End; At += Size)
        Reads.emplace_back(At, qint32(std::min<qint64>(Size, End - At)));
    if (Backwards)
        std::reverse(Reads.begin(), Reads.end());
    return Reads;
}

class StreamWindowWalkTest : public ::testing::TestWithParam<WalkCase> {};

// Windows of 16 bytes over a 64-byte stream.
TEST_P(StreamWindowWalkTest, ServesTheStreamsBytesWithOneReadPerWindow)
{
    const WalkCase& Case = GetParam();
    TCountingStream Stream(64);
    TStreamWindow Window(16);
    Window.Reset(&Stream, Case.First, Case.End);
    for (const auto& [Position, Count] : Case.Reads)
        ASSERT_EQ(QByteArray(Window.Bytes(Position, Count), Count), ByteStaircase(Count, Position))
            << "at " << Position;
    EXPECT_EQ(Stream.Reads, Case.StreamReads);
}

INSTANTIATE_TEST_SUITE_P(Walks, StreamWindowWalkTest, ::testing::Values(
    // Blocks straddle the window ends; the last window stops at the range's end, the last block is short.
    WalkCase{"forward", 3, 60, BlockReads(3, 60, 5, false), 4},
    // A walk towards the start fills each window so that it ends with the block asked for.
    WalkCase{"backward", 0, 64, BlockReads(0, 64, 4, true), 5},
    WalkCase{"jumps_back_and_on", 0, 64, {{10, 4}, {40, 8}, {12, 2}, {14, 2}, {0, 16}, {50, 14}}, 4},
    WalkCase{"whole_range_in_one", 20, 36, {{20, 16}, {20, 1}, {35, 1}}, 1}),
    [](const ::testing::TestParamInfo<WalkCase>& Info) { return std::string(Info.param.Label); });

// What a read throws, as a word.
std::string Failure(TStreamWindow& Window, qint64 Position, qint32 Count)
{
    try {
        Window.Bytes(Position, Count);
        return "none";
    } catch (const plat::EReadError&) {
        return "read";
    } catch (const plat::EStreamError&) {
        return "range";
    }
}

TEST(StreamWindow, RefusesReadsOutsideItsRangeAndPastTheStreamsEnd)
{
    TCountingStream Stream(50);
    TStreamWindow Window(16);
    Window.Reset(&Stream, 8, 64);
    EXPECT_EQ(Failure(Window, 4, 8), "range");
    EXPECT_EQ(Failure(Window, 60, 8), "range");
    EXPECT_EQ(Failure(Window, 8, 17), "range");
    EXPECT_EQ(Stream.Reads, 0);
    // The stream ends inside the range: what is there is served, a read past it fails.
    EXPECT_EQ(Failure(Window, 40, 10), "none");
    EXPECT_EQ(Failure(Window, 46, 8), "read");
    EXPECT_EQ(QByteArray(Window.Bytes(44, 6), 6), ByteStaircase(6, 44));
}

TEST(StreamWindow, ForgetsWhatItHeldOnReset)
{
    TCountingStream Stream(64);
    TStreamWindow Window(16);
    Window.Reset(&Stream, 0, 64);
    Window.Bytes(0, 4);
    const char Changed[4] = {'a', 'b', 'c', 'd'};
    Stream.SetPosition(0);
    Stream.WriteBuffer(Changed, 4);
    Window.Reset(&Stream, 0, 64);
    EXPECT_EQ(QByteArray(Window.Bytes(0, 4), 4), QByteArray("abcd"));
}

}  // namespace
