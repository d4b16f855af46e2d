/*
 * Plays the loop through the open VST effect on the preview worker, pass after pass, and shows the
 * effect's share of the time on the main thread. Execute runs Play under the run's hold. For each
 * block, Play reads from the sample store and converts from little-endian. It lets a pending
 * preset change finish, then either copies the dry samples or calls the effect, and writes the
 * stereo result to the preview output. The worker adds to ProcessTime, and ShowCpuLoad reads and
 * resets it on the main thread, which is why it is atomic.
 */
#include "effects/VSTPreviewThread.h"

#include "effects/PlugInRun.h"
#include "effects/VSTLibrary.h"
#include "effects/VSTThread.h"
#include "engine/AudioDriver.h"
#include "engine/DocumentState.h"

#include <QtEndian>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <thread>
#include <vector>

namespace {

constexpr int PreviewBlockFrames = 2048;

}  // namespace

void TVSTPreviewThread::ShowCpuLoad()
{
    const qint64 Now = PlugInClockMs();
    const qint64 Elapsed = Now - StartTime;
    // Example: 250 ms spent in the effect over 1000 ms elapsed gives a load of 25. A zero elapsed
    // time shows 0 instead of dividing by zero.
    const qint64 Load = Elapsed > 0 ? qint64(std::nearbyint(double(ProcessTime.load()) / double(Elapsed) * 100.0)) : 0;
    if (PlugInRun.ShowCpuText)
        PlugInRun.ShowCpuText(CpuLoadText(Load, LastLoad));
    LastLoad = Load;
    PlugInRun.BlockCounter = 0;
    StartTime = Now;
    ProcessTime = 0;
}

void TVSTPreviewThread::Execute()
{
    RunHeld([this] { Play(); });
}

void TVSTPreviewThread::WaitForPreset()
{
    // Pause lets the hold go, so the dialog can store or apply a preset meanwhile. Resume takes
    // the hold back before the block is played.
    Pause();
    while (PlugInRun.PresetChanging && !Terminated())
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    Resume();
}

void TVSTPreviewThread::Play()
{
    TVSTLib& Library = *PlugInRun.VSTLibrary;
    PlugInRun.PresetChanging = false;
    DocWindow->PlugInError = false;
    StartTime = 1;
    ProcessTime = 0;
    PlugInRun.BlockCounter = 1;
    PlugInRun.PreviewRunning = true;
    // Rounded down to a multiple of 4 bytes, so each pass starts on a whole frame.
    qint32 ReadPos = qint32(LoopStart / 4 * 4);
    PlugInRun.PlugInReadPos = ReadPos;
    PlugInRun.PlugInBlockBusy = false;

    const int Channels = ChannelCount == 2 ? 2 : 1;
    std::vector<qint16> Block(std::size_t(PreviewBlockFrames * Channels));
    std::vector<qint16> Left(PreviewBlockFrames);
    std::vector<qint16> Right(PreviewBlockFrames);
    std::vector<qint16> Played(std::size_t(2 * PreviewBlockFrames));

    while (!Terminated()) {
        while (PlugInRun.PlugInRemaining > 0 && !Terminated()) {
            // A full block is 2048 frames × 2 bytes × channels, e.g. 8192 bytes for stereo. The
            // last block of a pass may be shorter; ClearBeyond zeroes the rest of it.
            const qint32 Bytes = std::min<qint32>(Channels * PreviewBlockFrames * 2, PlugInRun.PlugInRemaining);
            try {
                SampleStore->SetPosition(ReadPos);
                SampleStore->ReadBuffer(Block.data(), Bytes);
                ClearBeyond(Block.data(), int(Block.size()), Bytes);
                for (qint16& Sample : Block)
                    Sample = qFromLittleEndian(Sample);
                WaitForPreset();
                if (PlugInRun.Bypass) {
                    for (int K = 0; K < PreviewBlockFrames; ++K) {
                        const auto k = std::size_t(K);
                        // A mono sample goes to both output channels, because the output is always
                        // stereo.
                        Played[2 * k] = Channels == 1 ? Block[k] : Block[2 * k];
                        Played[2 * k + 1] = Channels == 1 ? Block[k] : Block[2 * k + 1];
                    }
                } else {
                    const qint64 Before = PlugInClockMs();
                    InEffect("ProcessPlugInToo", [&] {
                        return Library.ProcessPlugInToo(Block.data(), Left.data(), Right.data(), PreviewBlockFrames,
                                                        qint16(Channels), 1);
                    });
                    ProcessTime += PlugInClockMs() - Before;
                    for (int K = 0; K < PreviewBlockFrames; ++K) {
                        Played[2 * std::size_t(K)] = Left[std::size_t(K)];
                        Played[2 * std::size_t(K) + 1] = Right[std::size_t(K)];
                    }
                }
                for (qint16& Sample : Played)
                    Sample = qToLittleEndian(Sample);
                if (PlugInRun.PreviewOutput)
                    PlugInRun.PreviewOutput->Write(Played.data(), qint32(Played.size() * 2));
            } catch (const TRunLeft&) {
                // TRunLeft means the run was given up or replaced. It must leave Play rather than
                // be swallowed by the catch-all below.
                throw;
            } catch (...) {
                // The block is abandoned; the preview goes on with the next one.
                Resume();
            }
            ReadPos += Bytes;
            PlugInRun.PlugInReadPos = ReadPos;
            PlugInRun.PlugInRemaining -= Bytes;
            // On every tenth count the load is shown on the main thread, where ShowCpuLoad also
            // resets the counter and the time window.
            if (PlugInRun.BlockCounter % 10 == 0)
                OnMainThread([this] { ShowCpuLoad(); });
            ++PlugInRun.BlockCounter;
        }
        ReadPos = qint32(LoopStart / 4 * 4);
        PlugInRun.PlugInReadPos = ReadPos;
        // Each pass reloads the loop length. An empty or negative length ends the preview instead
        // of looping on nothing.
        PlugInRun.PlugInRemaining = PreviewLoopBytes();
        if (PlugInRun.PlugInRemaining <= 0)
            break;  // an empty loop has nothing to play
    }
    PlugInRun.PreviewRunning = false;
}
