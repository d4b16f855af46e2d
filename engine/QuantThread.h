#pragma once
// Quantise: every selected sample s of the edit range becomes (s div step) x step, step = 2^(16 - level),
// truncating toward zero and kept to 16 bits (level 0 silences). Reads DocWindow->EditStart, EditEnd and
// ChannelMode; undo kind 10, progress message 12.

#include "engine/ProcessThread.h"

class TQuantThread : public TProcessThread {
public:
    TQuantThread();

    // The quantise level 0..8 (the dialog's position); set before Start.
    int ProcessParameter = 4;

protected:
    TProcessOutcome Process() override;
};
