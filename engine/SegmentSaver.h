#pragma once
// Save Selected Segment: the segment SegmentStart..SegmentEnd as one file. A stereo document whose
// channels are handled separately gives a mono file of one channel: the left one when the segment was
// picked in the upper half of the view (SegmentOneChannel), else the right one. Rewrites the start and
// end entries of SegmentList for that channel. Contract of use: engine/SaveThread.h.
//
// When the command gives a Range (a range highlighted in the view), that range is written instead:
// both channels of a stereo sound as stereo frames, or one of them as a mono file, whether or not the
// channels are linked; positions of a stereo sound are taken down to whole frames.

#include "engine/SaveThread.h"

#include <optional>

class ttseg : public TSaveThread {
public:
    struct TRange {
        qint32 Start = 0;  // store bytes, Start < End <= SampleDataLength
        qint32 End = 0;
        quint8 ChannelMode = 3;  // of a stereo sound: 1 the left channel, 2 the right one, 3 both
    };
    // Set by the command before Start; none: the picked segment.
    std::optional<TRange> Range;

protected:
    void Save() override;

private:
    void SaveRange(const TRange& Part);
};
