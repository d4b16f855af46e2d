#include "platform/wavedev/NullWaveDevice.h"

#include <algorithm>
#include <chrono>
#include <cstring>
#include <mutex>
#include <thread>
#include <vector>

namespace plat {

namespace {

struct Recorded {
    std::mutex Mutex;  // guards everything below
    QByteArray Played;
    std::uint32_t Volume = 0xFFFFFFFF;
    QByteArray InputSound;
    qsizetype InputPosition = 0;
};

// Never destroyed: a device left open at exit keeps using it while static objects are torn down.
Recorded& Record()
{
    static Recorded* const record = new Recorded;
    return *record;
}

// Runs Step on its own thread every few milliseconds with the whole frames of Rate that became due
// on the steady clock since the previous step, until destroyed. A late step moves at most 20 ms, so
// the device falls behind under load rather than rushing: sound queued at time t has never moved
// more than its duration since t plus 20 ms.
class RealRateThread {
public:
    static constexpr double MaxStep = 0.020;  // seconds

    template <class StepFunction>
    RealRateThread(std::uint32_t Rate, StepFunction Step)
    {
        FThread = std::thread([this, Rate, Step]() mutable {
            using Clock = std::chrono::steady_clock;
            Clock::time_point last = Clock::now();
            double due = 0.0;  // frames due and not yet moved, with the fraction carried
            while (!FStop) {
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
                const Clock::time_point now = Clock::now();
                due = std::min(due + std::chrono::duration<double>(now - last).count() * Rate, MaxStep * Rate);
                last = now;
                const auto frames = std::uint32_t(due);
                due -= frames;
                if (frames > 0)
                    Step(frames);
            }
        });
    }
    ~RealRateThread()
    {
        FStop = true;
        FThread.join();
    }

private:
    std::atomic<bool> FStop{false};
    std::thread FThread;
};

class NullOutput : public WaveOutputStream {
public:
    NullOutput(const WaveFormat& Format, OutputQueue& Queue)
        : FThread(Format.rate, [&Queue, align = Format.BlockAlign(), chunk = std::vector<char>()](
                                   std::uint32_t Frames) mutable {
              chunk.resize(std::size_t(Frames) * align);
              // Pulled and kept under one lock: once a block's notice or a reset is seen, Played()
              // holds every byte played before it.
              std::lock_guard lock(Record().Mutex);
              const std::uint32_t got = Queue.Pull(chunk.data(), std::uint32_t(chunk.size()));
              Record().Played.append(chunk.data(), got);
          })
    {
    }

    void SetVolume(std::uint32_t Volume) override
    {
        std::lock_guard lock(Record().Mutex);
        Record().Volume = Volume;
    }

private:
    RealRateThread FThread;
};

class NullInput : public WaveInputStream {
public:
    // The sound is taken out of the input only as far as the queued buffers take it in: a caller
    // late to hand buffers back delays the sound instead of losing it.
    NullInput(const WaveFormat& Format, InputQueue& Queue)
        : FThread(Format.rate, [&Queue, Format, chunk = std::vector<char>()](std::uint32_t Frames) mutable {
              if (!Queue.Started())
                  return;
              const char silence = Format.bits == 8 ? char(0x80) : 0;
              chunk.assign(std::size_t(Frames) * Format.BlockAlign(), silence);
              Recorded& record = Record();
              std::lock_guard lock(record.Mutex);
              const qsizetype n =
                  std::min<qsizetype>(qsizetype(chunk.size()), record.InputSound.size() - record.InputPosition);
              if (n > 0)
                  std::memcpy(chunk.data(), record.InputSound.constData() + record.InputPosition, n);
              const std::uint32_t taken = Queue.Push(chunk.data(), std::uint32_t(chunk.size()));
              if (n > 0)
                  record.InputPosition += std::min<qsizetype>(n, taken);
          })
    {
    }

private:
    RealRateThread FThread;
};

}  // namespace

QString NullWaveDevice::OutputName(int Device) const
{
    return QStringLiteral("Null output");
}

QString NullWaveDevice::InputName(int Device) const
{
    return QStringLiteral("Null input");
}

bool NullWaveDevice::Accepts(const WaveFormat& Format)
{
    return IsLinearPcm(Format) && Format.channels <= 8 && Format.rate >= 4000 && Format.rate <= 192000;
}

MMResult NullWaveDevice::OpenOutput(int Device, const WaveFormat& Format, OutputQueue& Queue,
                                    std::unique_ptr<WaveOutputStream>& Stream)
{
    if (!Accepts(Format))
        return WAVERR_BADFORMAT;
    Stream = std::make_unique<NullOutput>(Format, Queue);
    return MMSYSERR_NOERROR;
}

MMResult NullWaveDevice::OpenInput(int Device, const WaveFormat& Format, InputQueue& Queue,
                                   std::unique_ptr<WaveInputStream>& Stream)
{
    if (!Accepts(Format))
        return WAVERR_BADFORMAT;
    Stream = std::make_unique<NullInput>(Format, Queue);
    return MMSYSERR_NOERROR;
}

void NullWaveDevice::Clear()
{
    Recorded& record = Record();
    std::lock_guard lock(record.Mutex);
    record.Played.clear();
    record.Volume = 0xFFFFFFFF;
    record.InputSound.clear();
    record.InputPosition = 0;
}

QByteArray NullWaveDevice::Played()
{
    std::lock_guard lock(Record().Mutex);
    return Record().Played;
}

std::uint32_t NullWaveDevice::Volume()
{
    std::lock_guard lock(Record().Mutex);
    return Record().Volume;
}

qsizetype NullWaveDevice::InputLeft()
{
    std::lock_guard lock(Record().Mutex);
    return Record().InputSound.size() - Record().InputPosition;
}

void NullWaveDevice::SetInputSound(const QByteArray& Sound)
{
    Recorded& record = Record();
    std::lock_guard lock(record.Mutex);
    record.InputSound = Sound;
    record.InputPosition = 0;
}

}  // namespace plat
