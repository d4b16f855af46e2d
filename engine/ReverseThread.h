#pragma once
// Reverse: the edit range is copied into EditScratchStream (with undo that copy is the undo data) and
// written back into the sample store back to front: whole frames (EditFrameMode 2), the samples of a
// mono sound, or one channel of a stereo sound (the command moved the range 2 bytes on for the right
// channel; the other channel stays). Undo kind 10, progress message 8.

#include "engine/ProcessThread.h"

class TReverseThread : public TProcessThread {
public:
    TReverseThread();

protected:
    TProcessOutcome Process() override;
};
