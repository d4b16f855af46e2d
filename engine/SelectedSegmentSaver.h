#pragma once
// Save Segment of the wave view's popup menu: the segment of channel SegmentChannel (SegmentList's
// channel byte: 2 left, 1 right; 1 for mono and linked stereo) under the pixel column at which the menu
// was opened, as one file (one channel when the channels are handled separately). Sets
// SelectedSegmentIndex and CurrentSegmentIndex to the segment found and rewrites SegmentList's start and
// end entries for the channel. Runs without a progress window. Contract of use: engine/SaveThread.h.

#include "engine/SaveThread.h"

class tsaveselseg : public TSaveThread {
public:
    // Set by the command before Start: the pixel column of the popup menu and the wave view's width in
    // pixels (the column maps onto ViewStart..ViewStart + ViewLength).
    int SaveSegmentIndex = 0;
    int ViewWidth = 0;

protected:
    void Save() override;
};
