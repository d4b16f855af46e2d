/*
 * Runs the range through the VST effect on a worker, into a temporary output store, and then
 * copies the result over the range. Execute makes the output store and calls ProcessRange. Only
 * when every block was done and BeginWriteBack allows it does it call WriteBack. TRunLeft ends the
 * thread quietly; any other exception marks the run failed and cancelled for the completion.
 * ProcessRange updates PlugInRun's positions after each block so the dialog can follow. WriteBack
 * sets FWroteBack, which the completion reads through WroteBack.
 */
#include "effects/VSTThread.h"

#include "effects/PlugInRun.h"
#include "effects/VSTLibrary.h"
#include "engine/BlockRoutines.h"
#include "engine/DocumentState.h"
#include "engine/FileAndMemoryStream.h"
#include "engine/PeakCache.h"
#include "engine/ProgressState.h"
#include "platform/files/Files.h"

#include <QFile>

#include <QtEndian>

#include <algorithm>
#include <cmath>
#include <vector>

namespace {

constexpr int ProcessBlockFrames = 4096;

}  // namespace

// The processed blocks until the write-back: a file store on a temporary file, freed with its file.
class TVSTThread::TOutputStore {
public:
    explicit TOutputStore(const QString& Folder)
    {
        // An empty name means no temporary file could be made in the folder.
        const QString Name = plat::GetTempFileName(Folder, QStringLiteral("CVVST"));
        if (Name.isEmpty())
            throw plat::EFCreateError(QStringLiteral("Cannot create a temporary file in ") + Folder);
        try {
            Store = new TFileAndMemoryStream(false, plat::fmCreate, Name);
        } catch (...) {
            // If the stream cannot be made, the new temporary file is removed so it does not stay
            // behind, and the error goes on to Execute.
            QFile::remove(Name);
            throw;
        }
    }
    ~TOutputStore()
    {
        FreeTempStore(Store);
        delete Store;
    }
    TOutputStore(const TOutputStore&) = delete;
    TOutputStore& operator=(const TOutputStore&) = delete;

    TFileAndMemoryStream* Store = nullptr;
};

void ClearBeyond(short* Block, int BlockSamples, int Bytes)
{
    // Bytes / 2 is the count of samples read. Example: an 8192-sample stereo block with 3000 bytes
    // read is cleared from sample 1500 on. The min keeps a Bytes value beyond the block from
    // clearing outside it.
    std::fill(Block + std::min(BlockSamples, Bytes / 2), Block + BlockSamples, short(0));
}

TVSTThread::TVSTThread()
    : FTempFolder(DocWindow ? DocWindow->TempFolder : QString())
{
}

void TVSTThread::ShowProgress(qint32 Done, qint32 Total)
{
    if (Total > 0)
        ProcessProgress.SetPosition(int(std::nearbyint(double(Done) * 90.0 / Total)));
}

void TVSTThread::Execute()
{
    MaskFloatingPointExceptions();
    try {
        // Takes the run's hold before any store is touched.
        Resume();
        TOutputStore Output(FTempFolder);
        // From here on the run is our own code: Cancel waits for the write-back, and nothing gives it up.
        if (ProcessRange(Output) && BeginWriteBack())
            WriteBack(Output);
    } catch (const TRunLeft&) {
        // Given up or replaced: nothing more of the run's.
    } catch (...) {
        // A store error (the output store too): the completion reports it and undoes the run where it
        // can.
        try {
            // The hold is taken again, since the error may have come while it was let go. A
            // TRunLeft here means the run is no longer this thread's, so nothing is set.
            Resume();
            DocWindow->PlugInError = true;
            DocWindow->CancelRequested = true;
        } catch (const TRunLeft&) {
        }
    }
    // Lets the hold go on every path before the thread ends.
    Pause();
}

bool TVSTThread::ProcessRange(TOutputStore& Output)
{
    TVSTLib& Library = *PlugInRun.VSTLibrary;
    TDocumentWindow& Window = *DocWindow;
    PlugInRun.PresetChanging = false;
    Window.PlugInError = false;
    PlugInRun.PlugInBlockBusy = false;

    const int Channels = ChannelCount == 2 ? 2 : 1;
    const int Selection = Window.NewChannels;
    const qint32 Total = PlugInRun.PlugInTotal;
    // FStart keeps the range's first byte for WriteBack, since ReadPos moves on.
    FStart = PlugInRun.PlugInReadPos;
    qint32 ReadPos = FStart;
    qint32 Remaining = PlugInRun.PlugInRemaining;
    std::vector<qint16> Block(std::size_t(ProcessBlockFrames * Channels));
    std::vector<qint16> Kept(Block.size());
    std::vector<qint16> Left(ProcessBlockFrames);
    std::vector<qint16> Right(ProcessBlockFrames);
    Output.Store->SetPosition(0);

    while (Remaining > 0) {
        if (Terminated())
            return false;
        const qint32 Bytes = std::min<qint32>(Channels * ProcessBlockFrames * 2, Remaining);
        SampleStore->SetPosition(ReadPos);
        SampleStore->ReadBuffer(Block.data(), Bytes);
        ClearBeyond(Block.data(), int(Block.size()), Bytes);
        for (qint16& Sample : Block)
            Sample = qFromLittleEndian(Sample);

        // One channel of a stereo sound: Kept holds the original block, and the chosen channel is
        // copied over the other, so the effect gets it on both inputs.
        if (Channels == 2 && Selection != 3) {
            Kept = Block;
            for (int K = 0; K < ProcessBlockFrames; ++K) {
                if (Selection == 1)
                    Block[std::size_t(2 * K + 1)] = Block[std::size_t(2 * K)];
                else
                    Block[std::size_t(2 * K)] = Block[std::size_t(2 * K + 1)];
            }
        }

        // A refused block keeps its samples.
        const bool Processed = InEffect("ProcessPlugInToo", [&] {
            return Library.ProcessPlugInToo(Block.data(), Left.data(), Right.data(), ProcessBlockFrames, qint16(Channels), 0);
        }) == 1;
        // Checked again after the effect, since a terminate may arrive while it runs. The block is
        // then not written.
        if (Terminated())
            return false;
        if (Processed) {
            for (int K = 0; K < ProcessBlockFrames; ++K) {
                const auto k = std::size_t(K);
                if (Channels == 1) {
                    // Example: outputs 1000 and 1001 give 1000.5, which nearbyint rounds to 1000
                    // under the default round-to-nearest-even mode.
                    Block[k] = qint16(std::nearbyint((double(Left[k]) + double(Right[k])) / 2.0));
                } else if (Selection == 1) {
                    // Selection 1: the left channel takes the effect's right output, and the right
                    // channel keeps its original samples.
                    Block[2 * k] = Right[k];
                    Block[2 * k + 1] = Kept[2 * k + 1];
                } else if (Selection == 2) {
                    Block[2 * k] = Kept[2 * k];
                    Block[2 * k + 1] = Left[k];
                } else {
                    Block[2 * k] = Left[k];
                    Block[2 * k + 1] = Right[k];
                }
            }
        } else if (Channels == 2 && Selection != 3) {
            // A refused block is written with its original samples, not with the channel copy made
            // for the effect.
            Block = Kept;
        }
        for (qint16& Sample : Block)
            Sample = qToLittleEndian(Sample);

        // Only Bytes are written, so the zero padding of a short last block never reaches the
        // output.
        Output.Store->WriteBuffer(Block.data(), Bytes);
        ReadPos += Bytes;
        Remaining -= Bytes;
        PlugInRun.PlugInReadPos = ReadPos;
        PlugInRun.PlugInWritePos = ReadPos;
        PlugInRun.PlugInRemaining = Remaining;
        ShowProgress(Total - Remaining, Total);
    }
    return true;
}

void TVSTThread::WriteBack(TOutputStore& Output)
{
    // The output store holds the processed bytes of the whole range, written from position 0.
    const qint32 Bytes = Output.Store->GetSize();
    Output.Store->SetPosition(0);
    SampleStore->SetPosition(FStart);
    if (Bytes > 0)
        CopyStoreBlocks(Output.Store, SampleStore, Bytes, 1);
    SampleStore->Seek(0, plat::soFromEnd);
    FWroteBack = true;
    // Summarises the peaks of the written range, with the gauge running on from 90 to 100.
    UpdatePeakCache(FStart, FStart + Bytes, FStart + Bytes, 90, 100);
}
