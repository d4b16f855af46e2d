#pragma once
// Silence: sets the edit range to 0, every sample (DocWindow->NewChannels 1) or the first sample of
// each frame (NewChannels 2: one channel of a stereo sound, the range moved 2 bytes on for the right
// channel). With EditSubMode 1 the first 250 frames of the range fade out instead (the command moved
// the start 250 frames earlier for it). Undo kind 10, progress message 9.

#include "engine/ProcessThread.h"

class TSilenceThread : public TProcessThread {
public:
    TSilenceThread();

    // Set before Start: 1 asks for the 250-frame fade-out at the start of the range.
    quint8 EditSubMode = 0;

protected:
    TProcessOutcome Process() override;
};
