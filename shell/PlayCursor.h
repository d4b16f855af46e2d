#pragma once
// The moving play cursor: an inverted pixel column on the wave view, moved by SuperTimer1's tick to
// where the wave device plays. Shared by the transport's play commands and the tick. Main thread only.
//
// ViewBitmap always holds the clean column under PlayCursorX (taken from WaveImage, which is the view
// without the cursor), so that a dialog can take the cursor off the screen by copying it back.

#include <QtGlobal>

class TMainForm;

// The view column of byte position Position: Round((Position - ViewStart) / ViewLength x Width); 0 for
// an empty view.
qint32 PlayCursorColumn(qint64 Position, int Width);
// The byte position the cursor shows for a device position: inside RegionStart..RegionStart +
// RegionLength, wrapping for a loop. RegionStart for an empty region.
qint64 PlayPositionInRegion(quint32 RegionStart, qint32 RegionLength, quint32 DevicePosition);

// The screen column at PlayCursorX, rows Margin to the view's height - Margin, taken back from WaveImage.
void RestoreCursorColumn(TMainForm& Window, int Margin);
// A running cursor timer stopped: LoopPlaying and Playing cleared, the interval back to 5 ms.
void HaltCursorTimer(TMainForm& Window);
// Before a play with a cursor: the tick columns and timer interval for the view, the old cursor taken
// off the screen and PlayCursorX := Column with its clean column kept in ViewBitmap.
void PrepareCursor(TMainForm& Window, qint32 Column);
// The cursor timer runs and Playing is set.
void RunCursor(TMainForm& Window);
