#pragma once
// Save Selected Segment: the segment SegmentStart..SegmentEnd as one file. A stereo document whose
// channels are handled separately gives a mono file of one channel: the left one when the segment was
// picked in the upper half of the view (SegmentOneChannel), else the right one. Rewrites the start and
// end entries of SegmentList for that channel. Contract of use: engine/SaveThread.h.

#include "engine/SaveThread.h"

class ttseg : public TSaveThread {
protected:
    void Save() override;
};
