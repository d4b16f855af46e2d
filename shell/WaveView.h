#pragma once
// Module values and helpers of the wave view and its visible range, shared by the painters, the zoom
// commands, the mouse tools and the transport. Main thread only.

#include "engine/DocumentState.h"

#include <QtGlobal>

extern double ZoomFactor;         // SampleDataLength / ViewLength after each zoom command
extern qint32 ClickSoundX;        // centre of Zoom In and Zoom Out: a column of a view of the whole sound
extern qint32 SegmentPickX;       // the mouse column in the view or the bars; Zoom To Segment picks there
extern qint32 CursorTickColumns;  // view columns the play cursor may advance per tick: 1, 2, 4 .. 32
extern qint32 PlayCursorX;        // the play cursor's column; 0 none drawn
extern qint32 LastMouseX;         // the column of the add-point or point-move guide line
extern bool DragActive;           // a mouse drag in the view runs; every zoom command ends it
extern bool Playing;              // the play cursor runs

// A column rounded to an integer and kept within ±1,000,000 (far outside any view); NaN gives 0.
qint32 ColumnInRange(double Column);
// The render's column of byte position P: Round((P - ViewStart) / ViewLength x (Width - 2)) + 1.
qint32 ViewColumn(qint64 Position, int Width);
// The marker pass's column: Round(single(Width / ViewLength) x (P - ViewStart)), no offset.
qint32 MarkerColumn(qint64 Position, int Width);

// How many columns the play cursor may advance per tick for a view of ViewLength bytes.
qint32 CursorTickColumnsFor(qint64 ViewLength, quint32 Rate, int FrameBytes);
// The play-cursor timer's interval in ms: the time one column of a Width-column view of ViewLength
// bytes takes to play, times TickColumns; at least 1.
quint16 PlayCursorInterval(qint64 ViewLength, quint32 Rate, int FrameBytes, int Width, qint32 TickColumns);
// Bytes per sample frame of the document.
int DocumentFrameBytes();

// Sorts SlicePoints entries 1..SlicePointCount by position.
void SortPoints();
