#pragma once
// The bars below and above the wave view: the state of one region-bar gesture on SegmentAndRegionBars, from
// its mouse-down to its mouse-up (which clears it), and the click of the segment bar and the strip. Main
// thread only.

#include <QtGlobal>
#include <qnamespace.h>

extern bool RegionDrag;          // a press in the region bar started a drag
extern bool RegionJumped;        // the press lay outside the visible range: the release pages it
extern bool RegionMoved;         // the visible range was changed by the drag; no bar or strip click
extern qint32 RegionGrabOffset;  // press column minus the range's left edge in the bar (left button)

class TMainForm;

// A click on the segment bar (Channel 1) or on the strip (Channel 2) at bar column X: Zoom To Segment
// for the left button, Zoom (1:1) for the right one, centred on the column of the whole sound.
void SegmentBarClick(TMainForm& Form, Qt::MouseButton Button, int X, quint8 Channel);
