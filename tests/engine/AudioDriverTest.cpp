// The streaming output over the null device, which plays at the real rate and keeps every byte it
// played: what comes out must be exactly the whole blocks written, in order, never a block changed
// while the device held it.

#include "engine/AudioDriver.h"
#include "engine/CountingSemaphore.h"
#include "platform/wavedev/NullWaveDevice.h"
#include "tests/engine/EventPump.h"
#include "tests/support/TestSupport.h"

#include <QByteArray>

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace {

constexpr int DriverWaitMs = 30000;

// Count bytes, byte k holding (Seed + k * 7) & 0xFF; blocks written with different seeds differ.
QByteArray Pattern(int Count, int Seed)
{
    QByteArray Bytes(Count, '\0');
    for (int K = 0; K < Count; ++K)
        Bytes[K] = char((Seed + K * 7) & 0xFF);
    return Bytes;
}

// Blocks of Size bytes, block b filled with Pattern(Size, b * 13 + 1).
QByteArray PatternBlocks(int Count, int Size, int FirstSeed = 0)
{
    QByteArray Bytes;
    for (int B = 0; B < Count; ++B)
        Bytes += Pattern(Size, (FirstSeed + B) * 13 + 1);
    return Bytes;
}

QByteArray Played()
{
    return plat::NullWaveDevice::Played();
}

class AudioDriverTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        qputenv("QUORVEL_WAVEDEV", "null");
        plat::NullWaveDevice::Clear();
    }
    void TearDown() override
    {
        if (Writer.joinable())
            Writer.join();
    }

    // Writes Data on a writer thread in pieces of Piece bytes, counting what Write returned from.
    void StartWriter(const QByteArray& Data, int Piece)
    {
        Writer = std::thread([this, Data, Piece] {
            for (qsizetype Done = 0; Done < Data.size(); Done += Piece) {
                const auto Count = qint32(std::min<qsizetype>(Piece, Data.size() - Done));
                Driver.Write(Data.constData() + Done, Count);
                Written += Count;
            }
            WriterDone = true;
        });
    }

    TAudioDriver Driver;
    std::thread Writer;
    std::atomic<qint64> Written{0};
    std::atomic<bool> WriterDone{false};
};

TEST(CountingSemaphore, ReleasesStopAtTheMaximumAndWaitsEndByTimeOrInterrupt)
{
    TCountingSemaphore Semaphore(1, 2);
    EXPECT_TRUE(Semaphore.Release());
    EXPECT_FALSE(Semaphore.Release(3));
    EXPECT_EQ(Semaphore.Count(), 2);
    using Result = TCountingSemaphore::TWaitResult;
    EXPECT_EQ(Semaphore.Acquire(std::chrono::milliseconds(0)), Result::Acquired);
    EXPECT_EQ(Semaphore.Acquire(std::chrono::milliseconds(0)), Result::Acquired);
    EXPECT_EQ(Semaphore.Acquire(std::chrono::milliseconds(20)), Result::TimedOut);

    Result Got = Result::Acquired;
    std::thread Waiter([&] { Got = Semaphore.Acquire(std::chrono::minutes(1)); });
    Semaphore.Interrupt();
    Waiter.join();
    EXPECT_EQ(Got, Result::Interrupted);
    EXPECT_EQ(Semaphore.Count(), 0);
    Semaphore.Resume();
    Semaphore.Fill();
    EXPECT_EQ(Semaphore.Acquire(std::chrono::milliseconds(0)), Result::Acquired);
}

TEST_F(AudioDriverTest, APartBlockWaitsUntilLaterWritesFillIt)
{
    ASSERT_EQ(Driver.Open(plat::WAVE_MAPPER, 2, 16384, 16, 44100), plat::MMSYSERR_NOERROR);
    const QByteArray Data = Pattern(49152, 5);
    Driver.Write(Data.constData(), 40000);
    ASSERT_TRUE(WaitUntil([] { return Played().size() >= 32768; }, DriverWaitMs));
    PumpFor(200);
    EXPECT_EQ(Played(), Data.left(32768)) << "the 7,232 bytes of the third block must wait";
    Driver.Write(Data.constData() + 40000, 49152 - 40000);
    ASSERT_TRUE(WaitUntil([] { return Played().size() >= 49152; }, DriverWaitMs));
    EXPECT_EQ(Played(), Data);
}

TEST_F(AudioDriverTest, AWriteToADeviceThatDidNotOpenDoesNothing)
{
    EXPECT_EQ(Driver.Open(7, 2, 16384, 16, 44100), plat::MMSYSERR_BADDEVICEID);
    EXPECT_FALSE(Driver.DeviceOpen());
    const QByteArray Data = Pattern(100000, 1);
    Driver.Write(Data.constData(), qint32(Data.size()));
    Driver.Stop();
    Driver.Flush();
    PumpFor(100);
    EXPECT_TRUE(Played().isEmpty());
}

// 8,000 Hz mono: a block of 1,600 bytes plays for 100 ms.
TEST_F(AudioDriverTest, TheWriterIsPacedByTheDevice)
{
    constexpr int Block = 1600;
    ASSERT_EQ(Driver.Open(plat::WAVE_MAPPER, 1, Block, 16, 8000), plat::MMSYSERR_NOERROR);
    const QByteArray Data = PatternBlocks(20, Block);
    StartWriter(Data, 1000);
    qint64 MostAhead = 0;
    ASSERT_TRUE(WaitUntil(
        [&] {
            MostAhead = std::max<qint64>(MostAhead, Written - Played().size());
            return WriterDone.load();
        },
        DriverWaitMs));
    // Six blocks queued and one being filled at most; and the writer did run that far ahead.
    EXPECT_LE(MostAhead, 7 * Block);
    EXPECT_GE(MostAhead, 5 * Block);
    ASSERT_TRUE(WaitUntil([&] { return Played().size() >= Data.size(); }, DriverWaitMs));
    EXPECT_EQ(Played(), Data);
    ASSERT_TRUE(WaitUntil([&] { return Driver.FreeBlocks() == TAudioDriver::BlockCount; }, DriverWaitMs));
}

// 4,000 Hz mono: a block of 4,800 bytes plays for 600 ms, longer than the writer's 500 ms wait.
TEST_F(AudioDriverTest, AWriterThatWaitedInVainNeverOverwritesAQueuedBlock)
{
    constexpr int Block = 4800;
    ASSERT_EQ(Driver.Open(plat::WAVE_MAPPER, 1, Block, 16, 4000), plat::MMSYSERR_NOERROR);
    const QByteArray Data = PatternBlocks(8, Block);
    StartWriter(Data, int(Data.size()));
    ASSERT_TRUE(WaitUntil([&] { return WriterDone.load(); }, DriverWaitMs));
    ASSERT_TRUE(WaitUntil([&] { return Driver.FreeBlocks() == TAudioDriver::BlockCount; }, DriverWaitMs));
    // Blocks 0 to 5, then those of 6 and 7 that found a free block; each whole and unchanged.
    const QByteArray Got = Played();
    ASSERT_GE(Got.size(), 6 * Block);
    ASSERT_EQ(Got.size() % Block, 0);
    EXPECT_EQ(Got.left(6 * Block), Data.left(6 * Block));
    int Next = 6;
    for (qsizetype At = 6 * Block; At < Got.size(); At += Block) {
        while (Next < 8 && Got.mid(At, Block) != Data.mid(Next * Block, Block))
            ++Next;
        EXPECT_LT(Next, 8) << "a played block is not one of the written blocks";
        ++Next;
    }
}

TEST_F(AudioDriverTest, StopReleasesAWaitingWriterAndFlushDropsThePartBlock)
{
    constexpr int Block = 1600;
    ASSERT_EQ(Driver.Open(plat::WAVE_MAPPER, 1, Block, 16, 8000), plat::MMSYSERR_NOERROR);
    StartWriter(PatternBlocks(40, Block), 40 * Block);
    ASSERT_TRUE(WaitUntil([] { return Played().size() >= Block; }, DriverWaitMs));
    Driver.Stop();
    Writer.join();
    ASSERT_TRUE(WaitUntil([&] { return Driver.FreeBlocks() == TAudioDriver::BlockCount; }, DriverWaitMs));
    PumpFor(200);
    const qsizetype Mark = Played().size();
    EXPECT_LT(Mark, 40 * Block) << "the writer went on after the stop";
    EXPECT_EQ(Driver.FreeBlocks(), TAudioDriver::BlockCount) << "the count passed its maximum";

    // Three whole blocks and a part; once they have played, Flush drops the part.
    const QByteArray Second = PatternBlocks(3, Block, 50);
    Driver.Write(Second.constData(), qint32(Second.size()));
    const QByteArray Part = Pattern(200, 99);
    Driver.Write(Part.constData(), qint32(Part.size()));
    ASSERT_TRUE(WaitUntil([&] { return Played().size() >= Mark + Second.size(); }, DriverWaitMs));
    ASSERT_TRUE(WaitUntil([&] { return Driver.FreeBlocks() == TAudioDriver::BlockCount - 1; }, DriverWaitMs));
    Driver.Flush();
    ASSERT_TRUE(WaitUntil([&] { return Driver.FreeBlocks() == TAudioDriver::BlockCount; }, DriverWaitMs));

    const QByteArray Third = PatternBlocks(7, Block, 60);
    Driver.Write(Third.constData(), qint32(Third.size()));
    ASSERT_TRUE(WaitUntil([&] { return Played().size() >= Mark + Second.size() + Third.size(); }, DriverWaitMs));
    PumpFor(200);
    EXPECT_EQ(Played().mid(Mark), Second + Third);
}

}  // namespace
