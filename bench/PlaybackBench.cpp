// Main-thread cost of playback, on a 10-minute stereo 44.1 kHz 16-bit sound in a file-backed store
// and the null wave device: one refill of a 4-second block (beside the block's duration and a plain
// read of the same bytes), and one play-cursor tick of the threaded timer (beside its interval), with
// the process's processor time while the cursor runs.

#include "bench/support/BenchSound.h"
#include "engine/FileAndMemoryStream.h"
#include "engine/ThdTimer.h"
#include "engine/WaveDevice.h"
#include "platform/streams/Streams.h"
#include "platform/threads/MainThread.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>

using namespace bench;

namespace {

using Clock = std::chrono::steady_clock;

constexpr quint32 BlockBytes = 4 * Channels * Rate * 2;  // Seconds 4
constexpr int Rounds = 20;

double Ms(Clock::duration Duration)
{
    return std::chrono::duration<double, std::milli>(Duration).count();
}

double CpuMs()
{
    rusage Usage{};
    getrusage(RUSAGE_SELF, &Usage);
    return (Usage.ru_utime.tv_sec + Usage.ru_stime.tv_sec) * 1000.0
        + (Usage.ru_utime.tv_usec + Usage.ru_stime.tv_usec) / 1000.0;
}

quint32 RoundPosition(int Round)
{
    const quint32 Span = DataBytes - 7 * BlockBytes;
    return (quint32(Round) * 7919u * 4096u) % Span / 4 * 4;
}

// Baseline: the same bytes read with pread from the store's file, and copied in memory.
void PlainCopy(const QString& Path, double& ReadMs, double& CopyMs)
{
    std::vector<char> Block(BlockBytes);
    std::vector<char> Copy(BlockBytes);
    const int File = open(QFile::encodeName(Path).constData(), O_RDONLY);
    Clock::duration Read{};
    Clock::duration Copied{};
    for (int Round = 0; Round < Rounds; ++Round) {
        const Clock::time_point Start = Clock::now();
        if (pread(File, Block.data(), Block.size(), RoundPosition(Round)) != ssize_t(Block.size()))
            std::fprintf(stderr, "short read\n");
        const Clock::time_point Middle = Clock::now();
        std::memcpy(Copy.data(), Block.data(), Block.size());
        Read += Middle - Start;
        Copied += Clock::now() - Middle;
    }
    close(File);
    ReadMs = Ms(Read) / Rounds;
    CopyMs = Ms(Copied) / Rounds;
}

}  // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QUORVEL_WAVEDEV"))
        qputenv("QUORVEL_WAVEDEV", "null");
    QCoreApplication App(argc, argv);
    QTemporaryDir Dir;
    const QString Path = Dir.filePath(QStringLiteral("sound.store"));
    TFileAndMemoryStream Store(false, plat::fmCreate, Path);
    WriteSamples(DataBytes, Noise, {&Store});

    TWaveDevice Audio;
    Audio.Store = &Store;
    Audio.Channels = Channels;
    Audio.Rate = Rate;
    Audio.Bits = 16;
    Audio.Seconds = 4;
    Audio.Buffers = 6;
    if (Audio.OpenOutput() != plat::MMSYSERR_NOERROR)
        return 1;

    double ReadMs = 0;
    double CopyMs = 0;
    PlainCopy(Path, ReadMs, CopyMs);

    // A play reads, prepares and queues six blocks; RefillBuffers reads the six queued blocks again.
    Clock::duration Starting{};
    Clock::duration Refilling{};
    for (int Round = 0; Round < Rounds; ++Round) {
        const Clock::time_point Start = Clock::now();
        Audio.PlayRegion(RoundPosition(Round), 7 * BlockBytes, false);
        const Clock::time_point Middle = Clock::now();
        Audio.RefillBuffers();
        Starting += Middle - Start;
        Refilling += Clock::now() - Middle;
    }
    Audio.StopPlayback();
    const double StartPerBlock = Ms(Starting) / Rounds / Audio.Buffers;
    const double RefillPerBlock = Ms(Refilling) / Rounds / Audio.Buffers;

    // Refills as the device asks for them: two blocks in the ring. The main-thread calls (the device's
    // done notices, the timer's ticks) are run here rather than from the event loop, so that each run
    // can be timed.
    Audio.Buffers = 2;
    Audio.PlayRegion(0, DataBytes, false);
    std::vector<double> Live;
    int LastSlot = Audio.RefillSlot();
    while (Live.size() < 2) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
        const Clock::time_point Start = Clock::now();
        plat::ProcessMainThreadCalls();
        const Clock::time_point End = Clock::now();
        if (Audio.RefillSlot() != LastSlot) {
            LastSlot = Audio.RefillSlot();
            Live.push_back(Ms(End - Start));
        }
    }

    // The play cursor: a 5 ms threaded timer whose tick reads the play position, as the main window's
    // tick does before it paints.
    TThreadedTimer Cursor;
    Cursor.SetThreadPriority(plat::tpIdle);
    Cursor.SetInterval(5);
    int Ticks = 0;
    quint32 Column = 0;
    Cursor.SetOnTimer([&](QObject*) {
        ++Ticks;
        Column = Audio.GetPlayPosition() % 1024;
    });
    Clock::duration TickBusy{};
    int TimedTicks = 0;
    const double CpuBefore = CpuMs();
    QElapsedTimer Wall;
    Wall.start();
    while (Wall.elapsed() < 3000) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
        const int Before = Ticks;
        const int RefillBefore = Audio.RefillSlot();
        const Clock::time_point Start = Clock::now();
        plat::ProcessMainThreadCalls();
        const Clock::time_point End = Clock::now();
        if (Ticks > Before && Audio.RefillSlot() == RefillBefore) {
            TickBusy += End - Start;
            TimedTicks += Ticks - Before;
        }
    }
    const double CpuPercent = (CpuMs() - CpuBefore) / double(Wall.elapsed()) * 100.0;
    Cursor.SetEnabled(false);
    Audio.StopPlayback();
    Audio.CloseOutput();

    const double BlockMs = 4000.0;
    std::printf("PlaybackBench: 10-minute stereo 44.1 kHz 16-bit sound, file-backed store, null device\n");
    std::printf("  block: %u bytes = %.0f ms of sound\n", BlockBytes, BlockMs);
    std::printf("  %-44s %9.3f ms  (%.4f%% of the block)\n", "first fill, per block (read, prepare, queue)",
                StartPerBlock, StartPerBlock / BlockMs * 100);
    std::printf("  %-44s %9.3f ms  (%.4f%% of the block)\n", "RefillBuffers, per block", RefillPerBlock,
                RefillPerBlock / BlockMs * 100);
    for (std::size_t K = 0; K < Live.size(); ++K)
        std::printf("  %-44s %9.3f ms  (%.4f%% of the block)\n",
                    K == 0 ? "refill on a done notice (1st)" : "refill on a done notice (2nd)", Live[K],
                    Live[K] / BlockMs * 100);
    std::printf("  %-44s %9.3f ms\n", "baseline: pread of the same bytes", ReadMs);
    std::printf("  %-44s %9.3f ms\n", "baseline: memcpy of the same bytes", CopyMs);
    std::printf("  %-44s %9.4f ms  (interval 5 ms, %d ticks in %lld ms)\n", "play-cursor tick, main thread",
                TimedTicks ? Ms(TickBusy) / TimedTicks : 0.0, Ticks, static_cast<long long>(Wall.elapsed()));
    std::printf("  %-44s %9.1f %%  (one core = 100 %%)\n", "process CPU while the cursor runs", CpuPercent);
    return Column > 1024 ? 1 : 0;
}
