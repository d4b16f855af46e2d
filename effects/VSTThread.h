#pragma once
// TVSTThread: runs the run's range of the sample store through the open VST effect
// (PlugInRun.VSTLibrary) in blocks of 4096 frames and writes each block back in place; then rebuilds
// the peak cache.
//
// Use (main thread): the effect is open; DocWindow->NewChannels holds the channels to process (1 left,
// 2 right, 3 both; a mono sound any), PlugInRun's read position, remaining and total bytes the range.
// The completion removes the effect and unloads the library. Processing one channel of a stereo sound
// feeds the effect that channel on both inputs and keeps the other channel's samples; a mono sound
// becomes the rounded mean of the effect's two outputs (the library copies a single output to both).
// A store error ends the run with PlugInError and CancelRequested set, so that the completion reports
// it and undoes what was written.

#include "platform/threads/Thread.h"

class TVSTThread : public plat::TThread {
protected:
    void Execute() override;

private:
    void ProcessRange();
    // The gauge: the share of the range done.
    void ShowProgress();
};

// Clears the samples of a block of BlockSamples samples from byte Bytes on: the part a short last
// block does not fill, so the effect never gets the previous block's samples again.
void ClearBeyond(short* Block, int BlockSamples, int Bytes);
