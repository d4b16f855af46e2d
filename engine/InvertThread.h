#pragma once
// Invert: every selected sample of the edit range becomes its bitwise complement (-s - 1). Reads
// DocWindow->EditStart, EditEnd and ChannelMode; undo kind 1, progress message 10.

#include "engine/ProcessThread.h"

class TInvertThread : public TProcessThread {
public:
    TInvertThread();

protected:
    TProcessOutcome Process() override;
};
