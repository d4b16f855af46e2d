/*
 * Drives wave output on the null device through the callback API. Player opens an output whose
 * callback records each returned block's user value and flags and whether it arrived on the main
 * thread; Play prepares a header over a byte array and writes it. NullWaveDevice::Played gives the
 * bytes the device has consumed, and Position the bytes counted as played. The tests cover device
 * listing, format checks on open, play order, when block memory is read, reset, refused misuse,
 * pacing at the format's rate, pause and volume, and notices sent on the device thread while the
 * main thread runs no events.
 */
#include "WaveDevFixture.h"

#include "platform/wavedev/WaveIn.h"
#include "platform/wavedev/WaveOut.h"

#include <QThread>

#include <algorithm>
#include <cstring>
#include <semaphore>
#include <vector>

using namespace plat;

namespace {

// An output on the null device that records every notice it gets.
struct Player {
    struct Notice {
        std::uintptr_t user;
        std::uint32_t flags;
        bool onMainThread;
    };

    explicit Player(const WaveFormat& Format = Mono16)
    {
        result = WaveOutOpen(&handle, WAVE_MAPPER, Format, [this](WaveHeader* Header) {
            // Flags are read at notice time, so they show the header's state as the block comes
            // back.
            notices.push_back({Header->user, Header->flags.load(),
                               QThread::currentThread() == QCoreApplication::instance()->thread()});
        });
    }
    ~Player()
    {
        if (handle) {
            WaveOutReset(handle);
            WaveOutClose(handle);
        }
    }

    // Prepares and queues Header over Bytes, which must outlive the play.
    MMResult Play(WaveHeader& Header, QByteArray& Bytes, std::uintptr_t User)
    {
        // Returns the prepare error without writing when the prepare fails.
        Header.data = Bytes.data();
        Header.bufferLength = std::uint32_t(Bytes.size());
        Header.user = User;
        const MMResult prepared = WaveOutPrepareHeader(handle, &Header);
        return prepared != MMSYSERR_NOERROR ? prepared : WaveOutWrite(handle, &Header);
    }

    std::uint32_t Position() const
    {
        // Stays 0 if WaveOutGetPosition fails, since its result is not checked.
        std::uint32_t bytes = 0;
        WaveOutGetPosition(handle, bytes);
        return bytes;
    }

    std::vector<std::uintptr_t> Order() const
    {
        std::vector<std::uintptr_t> users;
        for (const Notice& n : notices)
            users.push_back(n.user);
        return users;
    }

    MMResult result = MMSYSERR_ERROR;
    HWaveOut handle = nullptr;
    std::vector<Notice> notices;
};

}  // namespace

TEST_F(WaveDevTest, NullDevicesAreListedWithTheMapper)
{
    WaveDevCaps caps;
    EXPECT_EQ(WaveOutGetNumDevs(), 1);
    EXPECT_EQ(WaveInGetNumDevs(), 1);
    // The null device is the only one at index 0 for each direction; WAVE_MAPPER is accepted as
    // well, and indexes 1 and -2 are refused.
    ASSERT_EQ(WaveOutGetDevCaps(0, caps), MMSYSERR_NOERROR);
    EXPECT_EQ(caps.productName, "Null output");
    ASSERT_EQ(WaveInGetDevCaps(0, caps), MMSYSERR_NOERROR);
    EXPECT_EQ(caps.productName, "Null input");
    ASSERT_EQ(WaveOutGetDevCaps(WAVE_MAPPER, caps), MMSYSERR_NOERROR);
    EXPECT_FALSE(caps.productName.isEmpty());
    EXPECT_EQ(WaveOutGetDevCaps(1, caps), MMSYSERR_BADDEVICEID);
    EXPECT_EQ(WaveInGetDevCaps(-2, caps), MMSYSERR_BADDEVICEID);
}

TEST_F(WaveDevTest, OpenRefusesBadDevicesAndFormats)
{
    struct Row {
        bool input;
        int device;
        WaveFormat format;
        MMResult expected;
    };
    const Row rows[] = {
        {false, WAVE_MAPPER, Mono16, MMSYSERR_NOERROR},
        {false, 0, {2, 44100, 24}, MMSYSERR_NOERROR},
        {true, WAVE_MAPPER, {2, 48000, 16}, MMSYSERR_NOERROR},
        {false, 1, Mono16, MMSYSERR_BADDEVICEID},
        {false, -2, Mono16, MMSYSERR_BADDEVICEID},
        {true, 1, Mono16, MMSYSERR_BADDEVICEID},
        {false, 0, {1, 8000, 12}, WAVERR_BADFORMAT},
        {false, 0, {0, 8000, 16}, WAVERR_BADFORMAT},
        {false, 0, {9, 8000, 16}, WAVERR_BADFORMAT},
        {false, 0, {1, 0, 16}, WAVERR_BADFORMAT},
        {false, 0, {2, 400000, 16}, WAVERR_BADFORMAT},
        {true, 0, {1, 44100, 12}, WAVERR_BADFORMAT},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(testing::Message() << (row.input ? "in " : "out ") << row.device << " " << row.format.channels
                                        << "ch " << row.format.rate << "Hz " << row.format.bits << "bit");
        if (row.input) {
            // Starts non-null, so the check below shows that a failed open sets it to nullptr.
            HWaveIn handle = reinterpret_cast<HWaveIn>(1);
            EXPECT_EQ(WaveInOpen(&handle, row.device, row.format, nullptr), row.expected);
            EXPECT_EQ(handle != nullptr, row.expected == MMSYSERR_NOERROR);
            if (handle) {
                EXPECT_EQ(WaveInClose(handle), MMSYSERR_NOERROR);
            }
        } else {
            HWaveOut handle = reinterpret_cast<HWaveOut>(1);
            EXPECT_EQ(WaveOutOpen(&handle, row.device, row.format, nullptr), row.expected);
            EXPECT_EQ(handle != nullptr, row.expected == MMSYSERR_NOERROR);
            if (handle) {
                EXPECT_EQ(WaveOutClose(handle), MMSYSERR_NOERROR);
            }
        }
    }
    EXPECT_NE(WaveGetErrorText(WAVERR_BADFORMAT), WaveGetErrorText(MMSYSERR_ERROR));
}

TEST_F(WaveDevTest, BlocksPlayInOrderAndComeBackDoneOnTheMainThread)
{
    Player player;
    ASSERT_EQ(player.result, MMSYSERR_NOERROR);
    // An empty block between full ones, and an odd length.
    std::vector<QByteArray> bytes = {Pattern(320, 1), Pattern(0, 0), Pattern(161, 2), Pattern(480, 3)};
    std::vector<WaveHeader> headers(bytes.size());
    QByteArray expected;
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        ASSERT_EQ(player.Play(headers[i], bytes[i], i), MMSYSERR_NOERROR);
        EXPECT_TRUE(headers[i].flags & WHDR_INQUEUE);
        expected += bytes[i];
    }

    ASSERT_TRUE(PumpUntil([&] { return player.notices.size() == bytes.size(); }));
    EXPECT_EQ(player.Order(), (std::vector<std::uintptr_t>{0, 1, 2, 3}));
    for (const Player::Notice& n : player.notices) {
        EXPECT_TRUE(n.onMainThread);
        // Each block comes back done and still prepared, no longer queued, so it must be
        // unprepared afterwards.
        EXPECT_EQ(n.flags & (WHDR_DONE | WHDR_INQUEUE | WHDR_PREPARED), WHDR_DONE | WHDR_PREPARED);
    }
    EXPECT_EQ(NullWaveDevice::Played(), expected);
    EXPECT_EQ(player.Position(), std::uint32_t(expected.size()));
    for (WaveHeader& h : headers)
        EXPECT_EQ(WaveOutUnprepareHeader(player.handle, &h), MMSYSERR_NOERROR);
}

TEST_F(WaveDevTest, BlockMemoryIsReadWhenPlayedNotWhenQueued)
{
    Player player;
    // 500 ms is 8000 bytes, so the second block is not read for about half a second.
    QByteArray first = Pattern(500 * BytesPerMs, 1);
    QByteArray second = Pattern(320, 2);
    WaveHeader a, b;
    ASSERT_EQ(player.Play(a, first, 0), MMSYSERR_NOERROR);
    ASSERT_EQ(player.Play(b, second, 1), MMSYSERR_NOERROR);
    const QByteArray refilled = Pattern(320, 99);
    std::memcpy(second.data(), refilled.constData(), 320);
    // Position counts the bytes read, so the refill certainly came before the second block was read.
    if (player.Position() >= std::uint32_t(first.size()))
        GTEST_SKIP() << "the main thread stalled for the whole first block";

    ASSERT_TRUE(PumpUntil([&] { return player.notices.size() == 2; }));
    EXPECT_EQ(NullWaveDevice::Played(), first + refilled);
}

TEST_F(WaveDevTest, ResetGivesBackEveryQueuedBlockBeforeLaterOnes)
{
    Player player;
    std::vector<QByteArray> bytes = {Pattern(1000 * BytesPerMs, 1), Pattern(1000 * BytesPerMs, 2),
                                     Pattern(1000 * BytesPerMs, 3)};
    std::vector<WaveHeader> headers(bytes.size());
    for (std::size_t i = 0; i < bytes.size(); ++i)
        ASSERT_EQ(player.Play(headers[i], bytes[i], i), MMSYSERR_NOERROR);
    // Reset only once playing has begun, so a part of the first block has been played.
    ASSERT_TRUE(PumpUntil([&] { return player.Position() > 0; }));

    ASSERT_EQ(WaveOutReset(player.handle), MMSYSERR_NOERROR);
    // Reset sets the position back to 0 and marks all three blocks done before any notice runs,
    // while only part of block 0 has been played.
    EXPECT_EQ(player.Position(), 0u);
    for (WaveHeader& h : headers)
        EXPECT_EQ(h.flags & (WHDR_DONE | WHDR_INQUEUE), WHDR_DONE);
    const QByteArray playedBeforeReset = NullWaveDevice::Played();
    EXPECT_TRUE(bytes[0].startsWith(playedBeforeReset));
    EXPECT_LT(playedBeforeReset.size(), bytes[0].size());

    // A block queued right after the reset comes back after the reset ones and plays from position 0.
    QByteArray after = Pattern(160, 4);
    WaveHeader afterHeader;
    ASSERT_EQ(player.Play(afterHeader, after, 3), MMSYSERR_NOERROR);
    ASSERT_TRUE(PumpUntil([&] { return player.notices.size() == 4; }));
    EXPECT_EQ(player.Order(), (std::vector<std::uintptr_t>{0, 1, 2, 3}));
    // The new block comes back after the three reset blocks and is played whole from position 0,
    // so the position is its 160 bytes.
    EXPECT_EQ(NullWaveDevice::Played(), playedBeforeReset + after);
    EXPECT_EQ(player.Position(), 160u);
    EXPECT_EQ(WaveOutClose(player.handle), MMSYSERR_NOERROR);
    player.handle = nullptr;
}

TEST_F(WaveDevTest, QueueMisuseIsRefused)
{
    Player player;
    // 1000 ms long, so the block is still queued through every check that follows.
    QByteArray bytes = Pattern(1000 * BytesPerMs, 1);
    WaveHeader header;
    header.data = bytes.data();
    header.bufferLength = std::uint32_t(bytes.size());
    EXPECT_EQ(WaveOutWrite(player.handle, &header), WAVERR_UNPREPARED);
    ASSERT_EQ(WaveOutPrepareHeader(player.handle, &header), MMSYSERR_NOERROR);
    ASSERT_EQ(WaveOutWrite(player.handle, &header), MMSYSERR_NOERROR);
    // A block already queued cannot be written again, unprepared, or left behind by a close; each
    // of these returns WAVERR_STILLPLAYING.
    EXPECT_EQ(WaveOutWrite(player.handle, &header), WAVERR_STILLPLAYING);
    EXPECT_EQ(WaveOutUnprepareHeader(player.handle, &header), WAVERR_STILLPLAYING);
    EXPECT_EQ(WaveOutClose(player.handle), WAVERR_STILLPLAYING);
    EXPECT_EQ(WaveOutWrite(nullptr, &header), MMSYSERR_INVALHANDLE);

    WaveHeader noMemory;
    noMemory.bufferLength = 16;
    // A header with a length but no data set is refused at prepare time.
    EXPECT_EQ(WaveOutPrepareHeader(player.handle, &noMemory), MMSYSERR_INVALPARAM);

    ASSERT_EQ(WaveOutReset(player.handle), MMSYSERR_NOERROR);
    EXPECT_EQ(WaveOutUnprepareHeader(player.handle, &header), MMSYSERR_NOERROR);
    EXPECT_EQ(WaveOutClose(player.handle), MMSYSERR_NOERROR);
    player.handle = nullptr;
}

TEST_F(WaveDevTest, BlocksPlayAtTheRealRateOfTheFormat)
{
    Player player;
    // 200 ms is 3200 bytes.
    QByteArray bytes = Pattern(200 * BytesPerMs, 1);
    WaveHeader header;
    QElapsedTimer clock;
    clock.start();
    ASSERT_EQ(player.Play(header, bytes, 0), MMSYSERR_NOERROR);
    // The null device never gets more than 20 ms ahead of the clock: not while it plays (the position
    // is read before the clock, so a busy machine only widens the margin), and not at the done notice.
    qint64 ahead = 0;  // the most bytes the position ran ahead of that
    ASSERT_TRUE(PumpUntil([&] {
        const qint64 played = player.Position();
        // Allowed position at the current time: at 100 ms elapsed, (100 + 20) * 16 = 1920 bytes;
        // ahead stays at or below 0 only if the position never passed that bound.
        ahead = std::max(ahead, played - (clock.elapsed() + 20) * BytesPerMs);
        return !player.notices.empty();
    }));
    EXPECT_LE(ahead, 0);
    EXPECT_GE(clock.elapsed(), 150);
}

TEST_F(WaveDevTest, PauseHoldsThePositionAndVolumeIsKept)
{
    Player player;
    std::uint32_t volume = 0;
    ASSERT_EQ(WaveOutGetVolume(player.handle, volume), MMSYSERR_NOERROR);
    // A new output starts at full volume; the value set is read back unchanged and also reaches
    // the null device.
    EXPECT_EQ(volume, 0xFFFFFFFFu);
    ASSERT_EQ(WaveOutSetVolume(player.handle, 0x8000FFFF), MMSYSERR_NOERROR);
    ASSERT_EQ(WaveOutGetVolume(player.handle, volume), MMSYSERR_NOERROR);
    EXPECT_EQ(volume, 0x8000FFFFu);
    EXPECT_EQ(NullWaveDevice::Volume(), 0x8000FFFFu);

    QByteArray bytes = Pattern(1000 * BytesPerMs, 1);
    WaveHeader header;
    ASSERT_EQ(player.Play(header, bytes, 0), MMSYSERR_NOERROR);
    ASSERT_TRUE(PumpUntil([&] { return player.Position() > 0; }));
    ASSERT_EQ(WaveOutPause(player.handle), MMSYSERR_NOERROR);
    const std::uint32_t paused = player.Position();
    PumpFor(50);
    EXPECT_EQ(player.Position(), paused);
    // While paused the position stays fixed, and the device has consumed exactly the bytes counted
    // by the position.
    EXPECT_EQ(NullWaveDevice::Played().size(), qsizetype(paused));
    ASSERT_EQ(WaveOutRestart(player.handle), MMSYSERR_NOERROR);
    ASSERT_TRUE(PumpUntil([&] { return player.Position() > paused; }));
}

TEST_F(WaveDevTest, DeviceThreadNoticesArriveWithoutTheMainThread)
{
    std::counting_semaphore<8> free(0);
    std::atomic<int> onMainThread{0};
    HWaveOut handle = nullptr;
    ASSERT_EQ(WaveOutOpen(
                  &handle, 0, Mono16,
                  [&](WaveHeader*) {
                      if (QThread::currentThread() == QCoreApplication::instance()->thread())
                          ++onMainThread;
                      // With WaveNotify::DeviceThread the callback runs on the device's own
                      // thread; the semaphore lets the main thread wait for each notice without
                      // serving events.
                      free.release();
                  },
                  WaveNotify::DeviceThread),
              MMSYSERR_NOERROR);
    std::vector<QByteArray> bytes = {Pattern(160, 1), Pattern(160, 2), Pattern(160, 3)};
    std::vector<WaveHeader> headers(bytes.size());
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        headers[i].data = bytes[i].data();
        headers[i].bufferLength = std::uint32_t(bytes[i].size());
        ASSERT_EQ(WaveOutPrepareHeader(handle, &headers[i]), MMSYSERR_NOERROR);
        ASSERT_EQ(WaveOutWrite(handle, &headers[i]), MMSYSERR_NOERROR);
    }
    // The main thread runs no events here: it only waits, as a writer thread would.
    for (std::size_t i = 0; i < bytes.size(); ++i)
        ASSERT_TRUE(free.try_acquire_for(std::chrono::seconds(10)));
    EXPECT_EQ(onMainThread, 0);
    EXPECT_EQ(NullWaveDevice::Played(), bytes[0] + bytes[1] + bytes[2]);
    EXPECT_EQ(WaveOutClose(handle), MMSYSERR_NOERROR);
}
