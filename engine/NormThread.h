#pragma once
// Normalise: scales the selected samples of the edit range so that the loudest reaches P percent of
// full scale, optionally after removing their D.C. offset. Reads DocWindow->EditStart, EditEnd and
// ChannelMode; undo kind 1, progress message 14. A range with nothing to scale (every sample equal to
// the offset, or no sample) fails with the processing error message, as does a percentage that is not
// a whole number.

#include "engine/ProcessThread.h"

class TNormThread : public TProcessThread {
public:
    TNormThread();

    // Set before Start: the dialog's percentage text (a whole number; kept to 1..100) and its
    // "D.C. center" choice.
    QString NormalisePercent = QStringLiteral("100");
    bool NormaliseDCCentre = true;

protected:
    TProcessOutcome Process() override;
};
