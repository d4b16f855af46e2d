/*
 * Drives wave input on the null device through the callback API. Recorder opens an input whose
 * callback copies each returned buffer's recorded bytes and notes the thread, then prepares and
 * queues its buffers. Each test feeds a known sound with NullWaveDevice::SetInputSound, starts the
 * input and pumps main-thread events until the notices arrive, then checks their order and
 * contents after a full run, after Stop and Reset, and when one buffer is queued again after each
 * return. The buffers stay queued until reset or returned, so the destructor resets before it
 * closes.
 */
#include "WaveDevFixture.h"

#include "platform/wavedev/WaveIn.h"

#include <QThread>

#include <vector>

using namespace plat;

namespace {

// Count bytes of 16-bit samples i * 3 + 1: never silent, and a shift by one sample shows.
QByteArray Staircase(int Count)
{
    // Little-endian samples 1, 4, 7 and so on: bytes 01 00 04 00 07 00. An odd Count leaves its
    // last byte zero.
    QByteArray bytes(Count, 0);
    for (int i = 0; i + 1 < Count; i += 2) {
        const int v = (i / 2) * 3 + 1;
        bytes[i] = char(v & 0xFF);
        bytes[i + 1] = char((v >> 8) & 0xFF);
    }
    return bytes;
}

// An input on the null device with its buffers; every notice records the buffer's bytes. CloseOnNotice
// makes the first notice close the input, as a recorder does after stopping.
struct Recorder {
    struct Notice {
        std::uintptr_t user;
        QByteArray recorded;
        bool onMainThread;
    };

    // Buffers start as 0x55 bytes, so parts the device never wrote show up. The loop stops at the
    // first failing step, and result keeps that code.
    Recorder(int Buffers, int Length) : bytes(Buffers, QByteArray(Length, char(0x55))), headers(Buffers)
    {
        result = WaveInOpen(&handle, WAVE_MAPPER, Mono16, [this](WaveHeader* Header) {
            // The bytes are copied when the notice arrives, because the same buffer may be queued
            // again and refilled later.
            notices.push_back({Header->user, QByteArray(Header->data, Header->bytesRecorded),
                               QThread::currentThread() == QCoreApplication::instance()->thread()});
            // The handle is cleared only when the close succeeds, so the destructor does not close
            // it a second time.
            if (closeOnNotice && WaveInClose(handle) == MMSYSERR_NOERROR)
                handle = nullptr;
        });
        for (int i = 0; i < Buffers && result == MMSYSERR_NOERROR; ++i) {
            headers[i].data = bytes[i].data();
            headers[i].bufferLength = std::uint32_t(Length);
            headers[i].user = std::uintptr_t(i);
            result = WaveInPrepareHeader(handle, &headers[i]);
            if (result == MMSYSERR_NOERROR)
                result = WaveInAddBuffer(handle, &headers[i]);
        }
    }
    ~Recorder()
    {
        // Reset first: a close with buffers still queued is refused with WAVERR_STILLPLAYING.
        if (handle) {
            WaveInReset(handle);
            WaveInClose(handle);
        }
    }

    MMResult result = MMSYSERR_ERROR;
    HWaveIn handle = nullptr;
    // Sized once in the constructor and never resized, because the headers point into these arrays
    // and the device holds pointers to the headers.
    std::vector<QByteArray> bytes;
    std::vector<WaveHeader> headers;
    std::vector<Notice> notices;
    bool closeOnNotice = false;
};

}  // namespace

TEST_F(WaveDevTest, InputBuffersComeBackFullWithTheFedSound)
{
    const QByteArray sound = Staircase(2000);
    NullWaveDevice::SetInputSound(sound);
    Recorder recorder(4, 800);
    ASSERT_EQ(recorder.result, MMSYSERR_NOERROR);
    PumpFor(30);
    EXPECT_TRUE(recorder.notices.empty()) << "nothing is recorded before Start";

    ASSERT_EQ(WaveInStart(recorder.handle), MMSYSERR_NOERROR);
    // 2000 bytes of sound fill 800, 800 and 400 bytes; the last 400 bytes of the third buffer and
    // all 800 of the fourth get silence, 1200 zero bytes in all.
    ASSERT_TRUE(PumpUntil([&] { return recorder.notices.size() == 4; }));
    QByteArray recorded;
    for (std::size_t i = 0; i < recorder.notices.size(); ++i) {
        const Recorder::Notice& n = recorder.notices[i];
        EXPECT_EQ(n.user, i);
        EXPECT_TRUE(n.onMainThread);
        EXPECT_EQ(n.recorded.size(), 800);
        EXPECT_EQ(recorder.headers[i].flags & (WHDR_DONE | WHDR_INQUEUE), WHDR_DONE);
        recorded += n.recorded;
    }
    EXPECT_EQ(recorded, sound + QByteArray(1200, 0)) << "the sound, then silence";
    // Closed here, with the handle cleared, so the destructor neither resets nor closes again.
    EXPECT_EQ(WaveInClose(recorder.handle), MMSYSERR_NOERROR);
    recorder.handle = nullptr;
}

TEST_F(WaveDevTest, StopReturnsThePartBufferAndResetTheRest)
{
    const QByteArray sound = Staircase(4000 * BytesPerMs);
    NullWaveDevice::SetInputSound(sound);
    // The first buffer takes 4 s, so it is still filling when the level shows.
    Recorder recorder(3, 4000 * BytesPerMs);
    ASSERT_EQ(recorder.result, MMSYSERR_NOERROR);
    ASSERT_EQ(WaveInStart(recorder.handle), MMSYSERR_NOERROR);
    std::int32_t left = 0;
    std::int32_t right = 0;
    ASSERT_TRUE(PumpUntil([&] {
        InputPeakMeter().Read(left, right);
        return left > 0;
    }));
    EXPECT_EQ(left, right) << "a mono input shows on both sides";

    ASSERT_EQ(WaveInStop(recorder.handle), MMSYSERR_NOERROR);
    ASSERT_TRUE(PumpUntil([&] { return recorder.notices.size() == 1; }));
    const QByteArray part = recorder.notices[0].recorded;
    EXPECT_GT(part.size(), 0);
    EXPECT_LT(part.size(), sound.size());
    EXPECT_TRUE(sound.startsWith(part));
    PumpFor(30);
    EXPECT_EQ(recorder.notices.size(), 1u) << "empty buffers stay queued after a stop";
    EXPECT_EQ(WaveInClose(recorder.handle), WAVERR_STILLPLAYING);

    // The reset gives back both empty buffers; the first notice closes the input and the notice of
    // the other buffer is dropped with it.
    recorder.closeOnNotice = true;
    // Reset marks both empty buffers done at once, before any notice has run.
    ASSERT_EQ(WaveInReset(recorder.handle), MMSYSERR_NOERROR);
    EXPECT_EQ(recorder.headers[1].flags & (WHDR_DONE | WHDR_INQUEUE), WHDR_DONE);
    EXPECT_EQ(recorder.headers[2].flags & (WHDR_DONE | WHDR_INQUEUE), WHDR_DONE);
    ASSERT_TRUE(PumpUntil([&] { return recorder.handle == nullptr; }));
    PumpFor(30);
    // Two notices in all: the stopped part of buffer 0, and empty buffer 1, whose notice closed
    // the input; none arrives for buffer 2.
    ASSERT_EQ(recorder.notices.size(), 2u);
    EXPECT_EQ(recorder.notices[1].user, 1u);
    EXPECT_TRUE(recorder.notices[1].recorded.isEmpty());
}

TEST_F(WaveDevTest, TheNullInputHoldsItsSoundWhileNoBufferIsQueued)
{
    const QByteArray sound = Staircase(1600);
    NullWaveDevice::SetInputSound(sound);
    Recorder recorder(1, 400);
    ASSERT_EQ(recorder.result, MMSYSERR_NOERROR);
    ASSERT_EQ(WaveInStart(recorder.handle), MMSYSERR_NOERROR);
    ASSERT_TRUE(PumpUntil([&] { return recorder.notices.size() == 1; }));
    // Longer than the rest of the sound lasts: a device that runs on without a buffer loses it.
    PumpFor(200);
    EXPECT_EQ(NullWaveDevice::InputLeft(), 1200);
    for (int again = 0; again < 3; ++again) {
        // The same header goes back without being prepared again; 3 more rounds of 400 bytes take
        // the last 1200 bytes.
        ASSERT_EQ(WaveInAddBuffer(recorder.handle, &recorder.headers[0]), MMSYSERR_NOERROR);
        ASSERT_TRUE(PumpUntil([&] { return recorder.notices.size() == std::size_t(again + 2); }));
    }
    QByteArray recorded;
    for (const Recorder::Notice& n : recorder.notices)
        recorded += n.recorded;
    EXPECT_EQ(recorded, sound);
    EXPECT_EQ(NullWaveDevice::InputLeft(), 0);
}
