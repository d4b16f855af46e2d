#pragma once
// Normalise: scales the selected samples of the edit range so that the loudest reaches P percent of
// full scale, optionally after removing their D.C. offset. Reads DocWindow->EditStart, EditEnd and
// ChannelMode; undo kind 1, progress message 14. A range with nothing to scale (every sample equal to
// the offset, or no sample) fails with the processing error message, as does a percentage that is not
// a whole number.

#include "engine/ProcessThread.h"

#include <functional>

class TNormThread : public TProcessThread {
public:
    TNormThread();

    // Set before Start: the dialog's percentage text (a whole number, run as it is: above 100 the
    // loudest samples clip at full scale, never wrap; 0 silences) and its "D.C. center" choice.
    QString NormalisePercent = QStringLiteral("100");
    bool NormaliseDCCentre = true;
    // Set before Start, or empty: run on the main thread once the range has been measured and found
    // scalable, before the undo copy; a range that fails the measure leaves the undo data untouched.
    std::function<void()> BeforeUndoCopy;

protected:
    TProcessOutcome Process() override;
};
