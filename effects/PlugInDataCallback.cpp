/*
 * Routes the DirectX library's processed blocks. While a preview runs they go to the preview
 * output; otherwise they are appended to the output store. Either happens only while the data's
 * run is held. PlayBlock turns mono 16-bit data into stereo frames piece by piece.
 */
#include "effects/PlugInDataCallback.h"

#include "effects/PlugInRun.h"
#include "engine/AudioDriver.h"
#include "engine/DocumentState.h"
#include "engine/ProgressState.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

namespace {

constexpr int32_t MonoPieceBytes = 32768;

// Plays Data on the preview output: mono doubled into stereo frames in pieces of at most 32,768 bytes
// (twice that per write), stereo as it is.
void PlayBlock(const char* Data, int32_t Count, bool Mono)
{
    TAudioDriver* Output = PlugInRun.PreviewOutput;
    if (!Output || Count <= 0)
        return;
    if (!Mono) {
        Output->Write(Data, Count);
        return;
    }
    // One buffer sized for the largest piece and reused for each; twice the piece, since every
    // sample becomes a frame.
    std::vector<char> Stereo(std::size_t(2 * std::min(Count, MonoPieceBytes)));
    for (int32_t Done = 0; Done < Count;) {
        // Rounded down to whole 16-bit samples; a lone trailing byte gives 0 and ends the loop,
        // e.g. Count 70001 plays 32768, 32768 and 4464.
        const int32_t Piece = std::min(MonoPieceBytes, Count - Done) & ~1;
        if (Piece <= 0)
            break;
        for (int32_t I = 0; I < Piece; I += 2) {
            // The same sample goes to both halves of the frame at 2*I, left then right.
            std::memcpy(&Stereo[std::size_t(2 * I)], Data + Done + I, 2);
            std::memcpy(&Stereo[std::size_t(2 * I + 2)], Data + Done + I, 2);
        }
        Output->Write(Stereo.data(), 2 * Piece);
        Done += Piece;
    }
}

}  // namespace

int16_t HandlePlugInData(const void* Data, int32_t Count)
{
    try {
        PlayBlock(static_cast<const char*>(Data), Count, ChannelCount == 1);
    } catch (...) {
    }
    return 0;
}

int16_t PlugInDataCallback(void* Data, int32_t Count)
{
    try {
        // Data of a preview or a run that was given up, or that is over, goes nowhere.
        std::unique_lock<std::mutex> Hold;
        if (!PlugInRun.Hold(PlugInRun.DataRun, Hold))
            return 0;
        if (PlugInRun.PreviewRunning) {
            // Adds the time since the block was delivered to the effect's processing time for the
            // CPU display.
            PlugInRun.PlugInProcessTime += PlugInClockMs() - PlugInRun.DeliverTime;
            if (PlugInRun.Bypass) {
                HandlePlugInData(PlugInRun.BypassBuffer, std::min(PlugInRun.PlugInBlockBytes.load(), DryBufferBytes));
                return 0;
            }
            const int Out = PlugInRun.OutChannels;
            if (Out == PlugInRun.PreviewChannels)
                PlayBlock(static_cast<const char*>(Data), Count, Out == 1);
            PlugInRun.PlugInBlockBusy = false;
            return 0;
        }
        if (PlugInRun.OutChannels == PlugInRun.PlugInChannels) {
            const qint32 Total = PlugInRun.PlugInTotal;
            if (Total > 0)
                ProcessProgress.SetPosition(
                    int(std::nearbyint(double(Total - PlugInRun.PlugInRemaining) * 90.0 / Total)));
            if (PluginOutputStream && Count > 0)
                PluginOutputStream->WriteBuffer(Data, Count);
            PlugInRun.PlugInWritePos += Count;
        }
        PlugInRun.PlugInBlockBusy = false;
    } catch (...) {
    }
    return 0;
}
