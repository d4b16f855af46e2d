/*
 * Runs the real-time preview. The thread connects the effect and starts the graph. Each pass then
 * walks the loop region: it takes the effect's device buffer, reads a block of the store at
 * ReadPos into it, keeps a dry copy, and delivers the block. After each pass, the region starts
 * again from LoopStart. A change in the effect's output channel count reconnects the sink, and
 * every tenth block posts a CPU-load display. Termination ends the passes, and StopGraph drains
 * the effect.
 */
#include "effects/DXPreviewThread.h"

#include "effects/DirectXLibrary.h"
#include "effects/PlugInRun.h"
#include "engine/DocumentState.h"
#include "platform/messages/MessageService.h"

#include <algorithm>
#include <chrono>
#include <thread>
#include <cmath>
#include <cstring>

// The dry copy is bounded by DryBufferBytes, so it has to equal the size of DryBuffer.
static_assert(DryBufferBytes == 32768);

namespace {

const char* const ConnectWarning
    = "An error occured when trying to connect to the plugin - no preview is \r\npossible.\r\n\r\nThis plugin may be "
      "unable to process this data type.\r\n";

}  // namespace

void TPreviewThread::GetDeviceBuffer()
{
    DeviceBuffer = InEffect("GetDevBuf", [] { return PlugInRun.Library->GetDevBuf(); });
}

void TPreviewThread::DeliverBlock()
{
    // Deliver takes the block length as 16 bits.
    const auto Bytes = quint16(PlugInRun.PlugInBlockBytes.load());
    DeliverResult = InEffect("Deliver", [Bytes] { return PlugInRun.Library->Deliver(Bytes); });
}

void TPreviewThread::ShowConnectError()
{
    OnMainThread([] { plat::MessageDlg(QString::fromLatin1(ConnectWarning), plat::mtWarning, plat::mbOK); });
}

void TPreviewThread::ShowCpuLoad()
{
    const qint64 Now = PlugInClockMs();
    const qint64 Elapsed = Now - StartTime;
    // Callback time as a percentage of wall time, rounded: 30 ms of processing in 120 ms gives 25.
    const qint64 Load = Elapsed > 0
        ? qint64(std::nearbyint(double(PlugInRun.PlugInProcessTime.load()) / double(Elapsed) * 100.0))
        : 0;
    if (PlugInRun.ShowCpuText)
        PlugInRun.ShowCpuText(CpuLoadText(Load, LastLoad));
    // The previous load is passed to CpuLoadText along with the new one.
    LastLoad = Load;
    PlugInRun.BlockCounter = 0;
    StartTime = Now;
    PlugInRun.PlugInProcessTime = 0;
}

void TPreviewThread::Execute()
{
    RunHeld([this] { Play(); });
}

void TPreviewThread::Play()
{
    TDLib& Library = *PlugInRun.Library;
    PlugInRun.PlugInProcessTime = 0;
    // Starting at 1 puts the first display at the tenth block.
    PlugInRun.BlockCounter = 1;
    StartTime = 0;
    // The data callback finds the dry copy through BypassBuffer.
    PlugInRun.BypassBuffer = DryBuffer.data();
    PlugInRun.PresetChanging = false;
    PlugInRun.DataRun = Run();
    DocWindow->PlugInError = false;
    // The preview's count starts at the count the effect was set up with; PlugInChannels itself is
    // never changed here.
    PlugInRun.PreviewChannels = PlugInRun.PlugInChannels.load();

    if (InEffect("Connect", [&Library] { return Library.Connect(); }) < 0) {
        DocWindow->PlugInError = true;
        ShowConnectError();
        return;
    }
    InEffect("StartGraph", [&Library] { return Library.StartGraph(); });
    PlugInRun.OutChannels = InEffect("GetNumOutChans", [&Library] { return Library.GetNumOutChans(); });
    PlugInRun.PreviewRunning = true;
    // Rounded down to a multiple of 4 bytes: a LoopStart of 1027 gives 1024.
    qint32 ReadPos = qint32(LoopStart / 4 * 4);
    PlugInRun.PlugInReadPos = ReadPos;
    PlugInRun.PlugInBlockBusy = false;

    while (!Terminated()) {
        while (PlugInRun.PlugInRemaining > 0 && !Terminated()) {
            qint32 Bytes = 0;
            try {
                const int Out = InEffect("GetNumOutChans", [&Library] { return Library.GetNumOutChans(); });
                // After a reconnect, the loop goes round again, and the count is checked before
                // any block is read.
                if (Out != PlugInRun.PreviewChannels) {
                    InEffect("ReConnectSink", [&Library] { return Library.ReConnectSink(); });
                    PlugInRun.OutChannels = InEffect("GetNumOutChans", [&Library] { return Library.GetNumOutChans(); });
                    PlugInRun.PreviewChannels = quint8(PlugInRun.OutChannels.load());
                    continue;
                }
                PlugInRun.OutChannels = Out;
                GetDeviceBuffer();
                if (!DeviceBuffer) {
                    // The allocator gave nothing this time; ask again a little later.
                    Pause();
                    std::this_thread::sleep_for(std::chrono::milliseconds(10));
                    Resume();
                    continue;
                }
                // A termination seen after the buffer was obtained skips the read; the loop
                // condition then ends the pass.
                if (Terminated())
                    continue;
                const qint32 Size = InEffect("GetBufferSize", [&Library] { return Library.GetBufferSize(); });
                // The effect's buffer size divided by PlugInBlockDivisor, capped at what is left
                // of the pass.
                Bytes = std::min<qint32>(Size / PlugInRun.PlugInBlockDivisor, PlugInRun.PlugInRemaining);
                PlugInRun.PlugInBlockBytes = Bytes;
                SampleStore->SetPosition(ReadPos);
                SampleStore->ReadBuffer(DeviceBuffer, Bytes);
                if (PlugInRun.Bypass)
                    std::memcpy(DryBuffer.data(), DeviceBuffer, std::size_t(std::min(Bytes, DryBufferBytes)));
                if (Terminated())
                    continue;
                PlugInRun.DeliverTime = PlugInClockMs();
                DeliverBlock();
                // A failed delivery terminates; the Terminated checks in both loops then end the
                // passes.
                if (DeliverResult != 0) {
                    DocWindow->PlugInError = true;
                    Terminate();
                    continue;
                }
                ReadPos += Bytes;
                PlugInRun.PlugInReadPos = ReadPos;
                PlugInRun.PlugInRemaining -= Bytes;
                if (PlugInRun.BlockCounter % 10 == 0)
                    OnMainThread([this] { ShowCpuLoad(); });
                ++PlugInRun.BlockCounter;
            } catch (const TRunLeft&) {
                throw;
            } catch (...) {
                // The block is abandoned; the preview goes on with the next one.
                Resume();
                // When the failure came before a block size was known, the pass ends and the next
                // one starts from LoopStart.
                if (Bytes <= 0)
                    break;
                ReadPos += Bytes;
                PlugInRun.PlugInReadPos = ReadPos;
                PlugInRun.PlugInRemaining -= Bytes;
            }
        }
        // Every pass restarts at the rounded LoopStart with a fresh PreviewLoopBytes.
        ReadPos = qint32(LoopStart / 4 * 4);
        PlugInRun.PlugInReadPos = ReadPos;
        PlugInRun.PlugInRemaining = PreviewLoopBytes();
        if (PlugInRun.PlugInRemaining <= 0)
            break;  // an empty loop has nothing to play
    }
    // What the effect still holds is played before the thread ends; no callback comes after this.
    InEffect("StopGraph", [&Library] { return Library.StopGraph(); });
    PlugInRun.PreviewRunning = false;
}
