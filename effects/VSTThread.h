#pragma once
// TVSTThread: runs the run's range of the sample store through the open VST effect
// (PlugInRun.VSTLibrary) in blocks of 4096 frames into a store of its own, and only when every block
// is done writes the result over the range and summarises the peaks of the range again.
//
// Use (main thread): the effect is open; DocWindow->NewChannels holds the channels to process (1 left,
// 2 right, 3 both; a mono sound any), PlugInRun's read position, remaining and total bytes the range,
// DocWindow->TempFolder the folder of the output store's temporary file (made when the thread starts,
// freed with its file when it ends). The completion removes the effect and unloads the library.
// Processing one channel of a stereo sound feeds the effect that channel on both inputs and keeps the
// other channel's samples; a mono sound becomes the rounded mean of the effect's two outputs (the
// library copies a single output to both).
//
// The result is written back only when PlugInRun.BeginWriteBack lets it (no stop asked, the run
// neither given up nor replaced); from then on the run is not stopped or given up.
// A terminate request stops the run before its next block and leaves the sound untouched; so does a
// store error before the write-back, which also sets PlugInError and CancelRequested, so that the
// completion reports it. Given up (TPlugInRunWorker) while inside the effect, the thread leaves as
// soon as the effect returns, freeing only its own output store.

#include "effects/PlugInRunWorker.h"

#include <QString>

#include <atomic>

class TVSTThread : public TPlugInRunWorker {
public:
    TVSTThread();
    // Valid in the completion: every block was processed and written over the range.
    bool WroteBack() const { return FWroteBack; }

protected:
    void Execute() override;

private:
    class TOutputStore;
    // False when the run was stopped (or given up) before its last block.
    bool ProcessRange(TOutputStore& Output);
    void WriteBack(TOutputStore& Output);
    // The gauge: the share of the range done, 0..90.
    void ShowProgress(qint32 Done, qint32 Total);

    QString FTempFolder;
    qint32 FStart = 0;  // the range's first byte
    std::atomic<bool> FWroteBack{false};
};

// Clears the samples of a block of BlockSamples samples from byte Bytes on: the part a short last
// block does not fill, so the effect never gets the previous block's samples again.
void ClearBeyond(short* Block, int BlockSamples, int Bytes);
