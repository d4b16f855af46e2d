#pragma once
// Module values of the wave view's mouse tools and the table of the nine tools, shared by the units
// that handle the view's mouse and by the bars. Main thread only.

#include <QImage>
#include <QString>
#include <QtGlobal>

class QAbstractButton;
class TMainForm;

// The height of a slice point's icon in the wave view: the marker layer draws it, the tools hit it.
constexpr int MarkerIconHeight = 16;

// The nine tools, in the order of their buttons on the Edit toolbar.
enum class TMouseTool {
    Select,          // SelectToolButton: pick a segment and audition it
    SelectRegion,    // SelectRegionButton (full edition only): drag a selection
    AddPoint,        // AddPointToolButton
    EnablePoint,     // EnablePointToolButton
    LockPoint,       // spdis
    Zoom,            // bzoom
    SilenceReverse,  // breverse
    CopyPaste,       // bcopy
    SaveSegment,     // bsseg
};

struct TToolEntry {
    TMouseTool Tool;
    const char* ButtonName;  // object name of its button
    int Cursor;              // cursor number (ToolCursors.h): positive custom, negative standard
    const char* Hint;        // "Short|Long"
    void (TMainForm::*Click)();
};
extern const TToolEntry ToolTable[9];
const TToolEntry& ToolEntry(TMouseTool Tool);

// The tool buttons the window lacks (all but the region tool's), each with its hint and click handler,
// on the Edit toolbar; all of them in Form.ToolGroup with the select tool down.
void MakeToolButtons(TMainForm& Form);
// The default tool pressed, its cursor on the view: ToolDefault 0 the segment tool, 1 the region tool.
void PressDefaultTool(TMainForm& Form);
// The tool whose button is down; Select when none is.
TMouseTool ChosenTool(const TMainForm& Form);
// The button of Tool; null when the window has none (the region tool in the smaller edition).
QAbstractButton* ToolButton(const TMainForm& Form, TMouseTool Tool);

extern qint32 LastMouseY;      // the row of the last mouse move over the view
extern bool MovedSincePress;   // a mouse move over the view since the last press
extern bool PointHover;        // the mouse rests on a point icon the chosen tool can act on
extern bool PointDragging;     // a point move runs
extern qint32 DragPointIndex;  // SlicePoints index of the hovered or moved point; 0 none
extern bool LockHover;         // the lock tool rests on a locked point
extern bool EnableHover;       // the enable tool rests on a disabled point
extern bool ShiftZoomClick;    // the press was a Shift-click zoom; its mouse-up does nothing else
extern bool AddLinePending;    // the add-point tool was chosen and no guide line is drawn yet
extern int ViewCursor;         // the cursor the view shows now (ToolCursor, or a hover cursor)

// The view's cursor without changing ToolCursor (hover cursors).
void ShowViewCursor(TMainForm& Form, int Cursor);
// The view's cursor and ToolCursor (a tool was chosen).
void SetToolCursor(TMainForm& Form, int Cursor);

// Index names one of the points (1..SlicePointCount).
bool IsPointIndex(qint32 Index);
// Byte position of view column X: Round(X / W x ViewLength + ViewStart); ViewStart for an empty view.
qint64 ColumnPosition(const TMainForm& Form, double X);
// A position for the status bar in the display units of the View menu.
QString PositionReadout(const TMainForm& Form, qint64 Bytes);
// Status panel 2 := Text; panels 3 and 4 := Rest where the edition has them (the smaller edition
// shows its zoom factor in panel 3).
void ShowPointReadout(TMainForm& Form, const QString& Text, const QString& Rest);

// Column of a view of the whole sound under view column X: the centre of Zoom In and Zoom Out.
qint32 SoundColumn(const TMainForm& Form, int X);

// The window takes no mouse command: it is locked (a long operation, the File menu disabled) or busy.
bool MouseCommandsBlocked(const TMainForm& Form);

// ---- guide lines: the add-point line and the point-move line are drawn on the view's screen image;
// CursorColumnBitmap keeps the column a line covers, LastMouseX its column.

// Column X of Image (WaveImage for the off-screen one, the view's screen image) into CursorColumnBitmap.
void SaveGuideColumn(TMainForm& Form, const QImage& Image, int X);
// CursorColumnBitmap back onto the view at LastMouseX.
void RestoreGuideColumn(TMainForm& Form);
// A line of the divider colour on the view's screen image at column X, rows Top to Bottom - 1.
void DrawGuideLine(TMainForm& Form, int X, int Top, int Bottom);

// ---- point edits at the mouse-up. Each records its undo kind before it changes
// the array and does nothing when DragPointIndex names no point.

// The point DragPointIndex goes to the column LastMouseX (undo kind 3), when that moves it; onto
// another point it merges with that one (undo kind 14 keeps both).
void FinishPointMove(TMainForm& Form);
// A locked point at the column LastMouseX, in the lane of LastMouseY (undo kind 5); refused when
// the array is full or a point lies there already.
void AddPointAtGuideLine(TMainForm& Form);
// Enable tool: a hovered disabled point is enabled (kind 6), any other hovered point disabled (7).
void ToggleHoveredPoint(TMainForm& Form);
// Lock tool: a hovered locked point is unlocked (kind 4), any other hovered point locked (8).
void LockOrUnlockHoveredPoint(TMainForm& Form);

// ---- the selection drag of the region tool

// The press: a selection of no length at SegmentPickX, the channel mode from row Y, DragMode 1.
void BeginSelectionDrag(TMainForm& Form, int Y);
// A move while DragMode is 1, SegmentPickX already the new column; OldPickX the one before.
void DragSelection(TMainForm& Form, int OldPickX, int Y);
// The release: the selection (or the cursor of a click) taken over, rounded to frames; DragMode 0.
void EndSelectionDrag(TMainForm& Form);

// The pointer's last row over the wave view (LastMouseY) lies in its upper half.
bool PointerInUpperHalf(const TMainForm& Window);
