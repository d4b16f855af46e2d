/*
 * Processes the selected range through the DirectX effect. Process connects the effect and starts
 * the graph, then delivers the range block by block from the store through a read-ahead cache. For
 * a one-channel edit of a stereo sound, it takes one sample from each frame. The first pass
 * delivers nothing: it waits for the data callback to clear PlugInBlockBusy and checks the
 * effect's output channel count. A mismatch, once confirmed by the user, widens the job to the
 * whole sample and converts it. After StopGraph, WriteBack puts the effect's output, collected in
 * PluginOutputStream, in place of the range. It moves the tail behind the range and refreshes the
 * peaks.
 */
#include "effects/DXProcThread.h"

#include "effects/DirectXLibrary.h"
#include "effects/PlugInRun.h"
#include "engine/BlockRoutines.h"
#include "engine/DocumentState.h"
#include "engine/PeakCache.h"
#include "platform/messages/MessageService.h"

#include <QtEndian>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <thread>
#include <vector>

const char* const PlugInProcessingErrorText = "A processing error occurred!";

namespace {

const char* const WholeSampleQuestion = "This plugin will process the entire sample.\r\n\r\nContinue?";

constexpr qint32 WriteBackPieceBytes = 65536;
// The most the delivery reads from the sample store at once.
constexpr qint32 ReadAheadBytes = 1 << 20;

// How the delivery loop ended: it ran out of data, or a stop, a cancelled question or a missing
// buffer ended it early.
enum class TLoopEnd { Complete, Stopped };

}  // namespace

void TDXProcThread::GetDeviceBuffer()
{
    DXInputBuffer = InEffect("GetDevBuf", [] { return PlugInRun.Library->GetDevBuf(); });
}

void TDXProcThread::DeliverBlock()
{
    const auto Bytes = quint16(PlugInRun.PlugInBlockBytes.load());
    DeliverResult = InEffect("Deliver", [Bytes] { return PlugInRun.Library->Deliver(Bytes); });
}

void TDXProcThread::ShowError()
{
    OnMainThread([] { plat::MessageDlg(QString::fromLatin1(PlugInProcessingErrorText), plat::mtError, plat::mbOK); });
}

void TDXProcThread::AskWholeSample()
{
    Answer = plat::mrCancel;
    OnMainThread([this] { Answer = plat::MessageDlg(QString::fromLatin1(WholeSampleQuestion), plat::mtWarning, plat::mbOKCancel); });
}

// Serves the copy from FAhead when At..At+Bytes lies inside the cached range. Otherwise it refills
// the cache from At with max(Bytes, min(1 MiB, remaining)) bytes: with 3 MiB remaining and 8,192
// wanted, 1 MiB is read.
void TDXProcThread::ReadStore(qint32 At, char* Target, qint32 Bytes)
{
    if (At < FAheadStart || qint64(At) + Bytes > qint64(FAheadStart) + FAheadBytes) {
        const qint32 Wanted = std::max(Bytes, std::min<qint32>(ReadAheadBytes, PlugInRun.PlugInRemaining));
        // Cleared before the read, so an exception from ReadBuffer leaves the cache empty rather
        // than describing bytes it no longer holds.
        FAheadBytes = 0;
        FAhead.resize(std::size_t(Wanted));
        SampleStore->SetPosition(At);
        SampleStore->ReadBuffer(FAhead.data(), Wanted);
        FAheadStart = At;
        FAheadBytes = Wanted;
    }
    std::memcpy(Target, FAhead.data() + (At - FAheadStart), std::size_t(Bytes));
}

void TDXProcThread::FillInputBuffer(int Step)
{
    const qint32 Bytes = PlugInRun.PlugInBlockBytes;
    char* Target = static_cast<char*>(DXInputBuffer);
    // With Step 1 the block is copied whole; with Step 2 the block is one channel, read from twice
    // as many stereo bytes.
    if (Step == 1) {
        ReadStore(PlugInRun.PlugInReadPos, Target, Bytes);
        return;
    }
    // One channel of a stereo sound: the chosen sample of each frame.
    std::vector<char> Frames(std::size_t(Bytes) * 2);
    ReadStore(PlugInRun.PlugInReadPos, Frames.data(), Bytes * 2);
    // NewChannels 1 or 2 gives channel index 0 or 1; 3, meaning both channels, always comes with
    // Step 1.
    const int Channel = DocWindow->NewChannels - 1;
    for (qint32 I = 0; I < Bytes / 2; ++I)
        std::memcpy(Target + 2 * I, &Frames[std::size_t(4 * I + 2 * Channel)], 2);
}

void TDXProcThread::Execute()
{
    RunHeld([this] { Process(); });
}

void TDXProcThread::Process()
{
    TDLib& Library = *PlugInRun.Library;
    TDocumentWindow& Window = *DocWindow;

    FConverted = false;
    FAheadBytes = 0;
    DeliverResult = 0;
    bool FirstPass = true;
    PlugInRun.PresetChanging = false;
    PlugInRun.DataRun = Run();
    Window.PlugInError = false;

    // A connect failure marks both an error and a cancel.
    if (InEffect("Connect", [&Library] { return Library.Connect(); }) < 0) {
        Window.PlugInError = true;
        Window.CancelRequested = true;
        return;
    }
    if (Terminated())
        return;
    // Step is the number of store bytes read for each byte delivered.
    int Step = Window.NewChannels == 3 ? 1 : 2;
    InEffect("StartGraph", [&Library] { return Library.StartGraph(); });
    PlugInRun.OutChannels = InEffect("GetNumOutChans", [&Library] { return Library.GetNumOutChans(); });

    TLoopEnd End = TLoopEnd::Complete;
    try {
        if (EditScratchStream)
            EditScratchStream->SetPosition(0);
        SampleStore->SetPosition(Window.EditStart);
        PluginOutputStream->SetPosition(0);
        // Output positions start at the read position of the range.
        PlugInRun.PlugInWritePos = PlugInRun.PlugInReadPos.load();
        PlugInRun.PlugInBlockBusy = false;

        while (PlugInRun.PlugInRemaining > 0) {
            if (Terminated()) {
                End = TLoopEnd::Stopped;
                break;
            }
            GetDeviceBuffer();
            if (!DXInputBuffer) {
                ShowError();
                End = TLoopEnd::Stopped;
                break;
            }
            // The first pass only probes; its block is computed but never filled or delivered.
            if (FirstPass) {
                // The data callback clears the flag, and takes the hold to do so.
                Pause();
                while (PlugInRun.PlugInBlockBusy && !Terminated())
                    std::this_thread::sleep_for(std::chrono::milliseconds(1));
                Resume();
                const int OutChannels = InEffect("GetNumOutChans", [&Library] { return Library.GetNumOutChans(); });
                PlugInRun.OutChannels = OutChannels;
                // A mismatch turns the job into the whole sample at Step 1 from position 0.
                if (OutChannels != PlugInRun.PlugInChannels) {
                    AskWholeSample();
                    if (Answer != plat::mrOk) {
                        Window.CancelRequested = true;
                        Window.PlugInError = true;
                        End = TLoopEnd::Stopped;
                        break;
                    }
                    Step = 1;
                    SampleStore->SetPosition(0);
                    Window.EditStart = 0;
                    Window.EditEnd = SampleDataLength;
                    PlugInRun.PlugInReadPos = 0;
                    PlugInRun.PlugInRemaining = SampleDataLength;
                    PlugInRun.PlugInTotal = SampleDataLength;
                    InEffect("ReConnectSink", [&Library] { return Library.ReConnectSink(); });
                    const int Converted = InEffect("GetNumOutChans", [&Library] { return Library.GetNumOutChans(); });
                    PlugInRun.OutChannels = Converted;
                    PlugInRun.PlugInChannels = quint8(Converted);
                    FConverted = true;
                }
                // Set again, so the next wait sees a block in flight.
                PlugInRun.PlugInBlockBusy = true;
            }
            const qint32 Size = InEffect("GetBufferSize", [&Library] { return Library.GetBufferSize(); });
            // Capped by the effect's buffer and by remaining / Step, then rounded down to even.
            // With 5,001 bytes left at Step 2 the cap is 2,500; with 3 bytes left it is 0, and the
            // loop ends.
            const qint32 BlockBytes = std::min<qint32>(Size, PlugInRun.PlugInRemaining / Step) & ~1;
            PlugInRun.PlugInBlockBytes = BlockBytes;
            if (!FirstPass) {
                if (BlockBytes <= 0)
                    break;  // less than one sample is left
                FillInputBuffer(Step);
                // This is the result of the previous delivery. A failure then delivers nothing
                // more, and the cleared remainder ends the loop.
                if (DeliverResult != 0) {
                    Terminate();
                    Window.PlugInError = true;
                    PlugInRun.PlugInRemaining = 0;
                    SampleStore->Seek(0, plat::soFromEnd);
                } else {
                    DeliverBlock();
                }
                // The read position moves in store bytes, twice the block length at Step 2.
                PlugInRun.PlugInReadPos += BlockBytes * Step;
                PlugInRun.PlugInRemaining -= BlockBytes * Step;
            }
            FirstPass = false;
        }
        // Everything the effect still holds reaches the callback before the graph stops; no callback
        // runs after this.
        InEffect("StopGraph", [&Library] { return Library.StopGraph(); });
        // A failure on the final delivery is only seen here.
        if (End == TLoopEnd::Complete && DeliverResult != 0)
            Window.PlugInError = true;
        // From here on the run is our own code: Cancel waits for the write-back, and nothing gives it up.
        if (End == TLoopEnd::Complete && !Window.PlugInError && BeginWriteBack())
            WriteBack();
    } catch (const TRunLeft&) {
        throw;
    } catch (...) {
        // Any other failure stops the graph and marks both an error and a cancel.
        Resume();
        InEffect("StopGraph", [&Library] { return Library.StopGraph(); });
        Window.PlugInError = true;
        Window.CancelRequested = true;
    }
}

void TDXProcThread::WriteBack()
{
    TDocumentWindow& Window = *DocWindow;
    const qint32 EditStart = Window.EditStart;
    const qint32 EditEnd = Window.EditEnd;

    // The old range goes to the clipboard stream for undo before it is overwritten.
    if (Window.EnableUndo && ClipboardStream && EditEnd > EditStart) {
        SampleStore->SetPosition(EditStart);
        ClipboardStream->SetPosition(0);
        CopyStoreBlocks(SampleStore, ClipboardStream, EditEnd - EditStart, 1);
    }

    const qint32 OutputBytes = PluginOutputStream->GetSize();
    // The effect produced one channel of a stereo sound, so each output byte covers two store
    // bytes.
    const bool OneChannel = !FConverted && Window.NewChannels != 3 && ChannelCount == 2;
    // For example, 1,000 output bytes of one channel cover 2,000 store bytes.
    const qint32 Written = OneChannel ? OutputBytes * 2 : OutputBytes;
    Window.LastEditPos = Written;

    const qint32 Tail = SampleDataLength > EditEnd ? SampleDataLength - EditEnd : 0;
    // The tail is moved before the output is written, so that a longer output cannot overwrite it.
    // For a range of 1,000..3,000 with 4,000 bytes written, the tail moves from 3,000 to 5,000.
    if (Tail > 0 && EditEnd != EditStart + Written)
        MoveStoreRange(SampleStore, EditEnd, EditStart + Written, Tail, 80, 70);
    // After a conversion the output replaces the whole sound.
    if (FConverted)
        SampleStore->SetSize(OutputBytes);

    SampleStore->SetPosition(EditStart);
    PluginOutputStream->SetPosition(0);
    if (!OneChannel) {
        if (OutputBytes > 0)
            CopyStoreBlocks(PluginOutputStream, SampleStore, OutputBytes, 1);
    } else {
        const int Channel = Window.NewChannels - 1;
        std::vector<char> Piece(WriteBackPieceBytes);
        std::vector<char> Frames(std::size_t(WriteBackPieceBytes) * 2);
        for (qint32 Done = 0; Done < OutputBytes;) {
            const qint32 Bytes = std::min(WriteBackPieceBytes, OutputBytes - Done);
            PluginOutputStream->ReadBuffer(Piece.data(), Bytes);
            const qint32 At = SampleStore->GetPosition();
            // The existing frames are read so the other channel is kept; a negative result counts
            // as 0, and bytes past what was read become zero.
            const qint32 Got = std::max(0, SampleStore->Read(Frames.data(), Bytes * 2));
            std::fill(Frames.begin() + Got, Frames.begin() + Bytes * 2, 0);
            for (qint32 I = 0; I < Bytes / 2; ++I)
                std::memcpy(&Frames[std::size_t(4 * I + 2 * Channel)], &Piece[std::size_t(2 * I)], 2);
            // Back to the start of the piece, so the merged frames overwrite the ones just read.
            SampleStore->SetPosition(At);
            SampleStore->WriteBuffer(Frames.data(), Bytes * 2);
            Done += Bytes;
        }
    }
    Window.LastEditPos = EditStart + Written;

    // The new length: the output in place of the range, the tail behind it; after a conversion the
    // output is the whole sound.
    const qint32 NewLength = FConverted ? OutputBytes : EditStart + Written + Tail;
    if (SampleStore->GetSize() != NewLength)
        SampleStore->SetStreamSize(NewLength);
    SampleDataLength = NewLength;
    if (FConverted)
        ChannelCount = PlugInRun.PlugInChannels;
    SampleStore->Seek(0, plat::soFromEnd);
    FWroteBack = true;
    // Only the peaks of the processed range are summarised again (all of them after a conversion).
    UpdatePeakCache(EditStart, FConverted ? EditStart : EditEnd, FConverted ? NewLength : EditStart + Written, 90, 100);
}
