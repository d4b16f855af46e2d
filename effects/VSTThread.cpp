#include "effects/VSTThread.h"

#include "effects/PlugInRun.h"
#include "effects/VSTLibrary.h"
#include "engine/DocumentState.h"
#include "engine/PeakCache.h"
#include "engine/ProgressState.h"

#include <QtEndian>

#include <algorithm>
#include <cmath>
#include <vector>

namespace {

constexpr int ProcessBlockFrames = 4096;

}  // namespace

void ClearBeyond(short* Block, int BlockSamples, int Bytes)
{
    std::fill(Block + std::min(BlockSamples, Bytes / 2), Block + BlockSamples, short(0));
}

void TVSTThread::ShowProgress()
{
    const qint32 Total = PlugInRun.PlugInTotal;
    if (Total > 0)
        ProcessProgress.SetPosition(int(std::nearbyint(double(Total - PlugInRun.PlugInRemaining) * 100.0 / Total)));
}

void TVSTThread::Execute()
{
    MaskFloatingPointExceptions();
    try {
        ProcessRange();
    } catch (...) {
        // A store error: the completion reports it and undoes the run where it can.
        DocWindow->PlugInError = true;
        DocWindow->CancelRequested = true;
    }
}

void TVSTThread::ProcessRange()
{
    TVSTLib& Library = *PlugInRun.VSTLibrary;
    TDocumentWindow& Window = *DocWindow;
    PlugInRun.PresetChanging = false;
    Window.PlugInError = false;
    PlugInRun.PlugInWritePos = PlugInRun.PlugInReadPos.load();
    PlugInRun.PlugInBlockBusy = false;

    const int Channels = ChannelCount == 2 ? 2 : 1;
    const int Selection = Window.NewChannels;
    std::vector<qint16> Block(std::size_t(ProcessBlockFrames * Channels));
    std::vector<qint16> Kept(Block.size());
    std::vector<qint16> Left(ProcessBlockFrames);
    std::vector<qint16> Right(ProcessBlockFrames);

    while (PlugInRun.PlugInRemaining > 0) {
        if (Terminated())
            return;
        const qint32 Bytes = std::min<qint32>(Channels * ProcessBlockFrames * 2, PlugInRun.PlugInRemaining);
        SampleStore->SetPosition(PlugInRun.PlugInReadPos);
        SampleStore->ReadBuffer(Block.data(), Bytes);
        ClearBeyond(Block.data(), int(Block.size()), Bytes);
        for (qint16& Sample : Block)
            Sample = qFromLittleEndian(Sample);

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
        if (Library.ProcessPlugInToo(Block.data(), Left.data(), Right.data(), ProcessBlockFrames, qint16(Channels), 0) == 1) {
            for (int K = 0; K < ProcessBlockFrames; ++K) {
                const auto k = std::size_t(K);
                if (Channels == 1) {
                    Block[k] = qint16(std::nearbyint((double(Left[k]) + double(Right[k])) / 2.0));
                } else if (Selection == 1) {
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
            Block = Kept;
        }
        for (qint16& Sample : Block)
            Sample = qToLittleEndian(Sample);

        SampleStore->SetPosition(PlugInRun.PlugInWritePos);
        SampleStore->WriteBuffer(Block.data(), Bytes);
        PlugInRun.PlugInWritePos += Bytes;
        ShowProgress();
        PlugInRun.PlugInBlockBusy = false;
        PlugInRun.PlugInReadPos += Bytes;
        PlugInRun.PlugInRemaining -= Bytes;
    }
    RebuildPeakCache(90, 100);
}
