// Slice-point edits made with the mouse: adding, moving, enabling, disabling, locking and unlocking
// one point, each with its one-step undo (the kind and the index of the point; the undo replay puts it
// back). Main thread, at the wave view's mouse-up, while the window is idle.

#include "shell/MouseTools.h"

#include "engine/DocumentState.h"
#include "platform/rtl/SysUtils.h"
#include "shell/EditMenu.h"
#include "shell/MainWindow.h"

#include <QAction>

#include <algorithm>

namespace {

TSlicePoint& Point(qint32 Index)
{
    return SlicePoints[static_cast<size_t>(Index)];
}

void RecordPointUndo(TMainForm& Form, quint8 Kind, qint32 Index)
{
    UndoKind = Kind;
    UndoPointCount = Index;
    Form.EnableUndoItem(true);
}

// The whole sample under view column X: B x Round((X / W x ViewLength + ViewStart) / B), kept inside
// the sound.
qint64 SampleAtColumn(const TMainForm& Form, int X)
{
    const int B = std::max(1, BitsPerSample / 8);
    const int W = Form.WaveView->width();
    const qint64 Q = B * plat::Round64((static_cast<double>(X) / W * ViewLength + ViewStart) / B);
    return std::clamp<qint64>(Q, 0, std::max(0, SampleDataLength - B));
}

// Where a point of Channel at sample Q lies: a frame start for stereo, 2 bytes further for a point of
// the right channel in L/R mode.
qint32 PointPosition(qint64 Q, quint8 Channel)
{
    if (ChannelCount != 2)
        return static_cast<qint32>(Q);
    const qint64 Frame = Q - Q % 4;
    return static_cast<qint32>(!LinkedChannels && Channel == 1 ? Frame + 2 : Frame);
}

// The first point from 1 whose position satisfies Test; the end entry's index when none does.
template <typename TTest>
qint32 FirstPoint(TTest Test)
{
    qint32 K = 1;
    while (K <= SlicePointCount && !Test(Point(K).Position))
        ++K;
    return K;
}

bool PointAt(qint32 Position)
{
    const qint32 K = FirstPoint([&](qint32 At) { return At >= Position; });
    return K <= SlicePointCount && Point(K).Position == Position;
}

bool AddAtCurrentLength()
{
    const QAction* Item = CoolEditOstrelPopup != nullptr ? CoolEditOstrelPopup->popupaddcur : nullptr;
    return Item != nullptr && Item->isChecked();
}

}  // namespace

void FinishPointMove(TMainForm& Form)
{
    if (!IsPointIndex(DragPointIndex))
        return;
    TSlicePoint Moved = Point(DragPointIndex);
    const qint32 Was = Moved.Position;
    Moved.Position = PointPosition(SampleAtColumn(Form, LastMouseX), Moved.Channel);
    // A point put back where it was leaves the undo of the edit before it.
    if (Moved.Position == Was)
        return;
    // Moved onto another point, it merges with that one; the undo puts back both.
    if (PointAt(Moved.Position)) {
        Form.ResetUndoItem();
        Form.SetupNoDataUndo(14);
        RemoveSlicePoint(SlicePoints, SlicePointCount, DragPointIndex);
        return;
    }
    UndoKind = 3;
    UndoRangeStart = static_cast<quint32>(Was);
    RemoveSlicePoint(SlicePoints, SlicePointCount, DragPointIndex);
    const qint32 At = FirstPoint([&](qint32 Position) { return Position >= Moved.Position; });
    InsertSlicePoint(SlicePoints, SlicePointCount, At, Moved);
    UndoPointCount = At;
    Form.EnableUndoItem(true);
}

void AddPointAtGuideLine(TMainForm& Form)
{
    if (SlicePointCount >= MaxSlicePoints)
        return;
    TSlicePoint Added;
    Added.Channel = ChannelCount == 2 && !LinkedChannels && LastMouseY <= Form.WaveView->height() / 2 ? 2 : 1;
    Added.Position = PointPosition(SampleAtColumn(Form, LastMouseX), Added.Channel);
    Added.Enabled = 1;
    Added.Locked = 1;
    Added.Level = HandSetPointLevel(AddAtCurrentLength());
    // A second point at one position would make the points unreadable; the click adds nothing.
    if (PointAt(Added.Position))
        return;
    const qint32 At = FirstPoint([&](qint32 Position) { return Position > Added.Position; });
    UndoRangeStart = static_cast<quint32>(Added.Position);
    RecordPointUndo(Form, 5, At);
    InsertSlicePoint(SlicePoints, SlicePointCount, At, Added);
    SlicePoints[0].Channel = 1;
    SlicePoints[static_cast<size_t>(SlicePointCount + 1)].Channel = 1;
    if (Form.PopUpZts != nullptr)
        Form.PopUpZts->setEnabled(true);
}

void ToggleHoveredPoint(TMainForm& Form)
{
    if (!IsPointIndex(DragPointIndex))
        return;
    TSlicePoint& Hovered = Point(DragPointIndex);
    if (EnableHover) {
        RecordPointUndo(Form, 6, DragPointIndex);
        Hovered.Enabled = 1;
    } else {
        RecordPointUndo(Form, 7, DragPointIndex);
        Hovered.Enabled = 0;
        Hovered.Locked = 0;
    }
}

void LockOrUnlockHoveredPoint(TMainForm& Form)
{
    if (!IsPointIndex(DragPointIndex))
        return;
    TSlicePoint& Hovered = Point(DragPointIndex);
    RecordPointUndo(Form, LockHover ? 4 : 8, DragPointIndex);
    Hovered.Enabled = 1;
    Hovered.Locked = LockHover ? 0 : 1;
}
