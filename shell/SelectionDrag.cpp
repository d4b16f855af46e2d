// The region tool's selection drag: the press makes a selection of no length, every move (and every
// auto-scroll tick while the mouse rests at an edge of a zoomed view) carries the dragged boundary,
// which may cross the anchor and snap to segment boundaries, and the release takes the selection over.
// Main thread only; SelectionList holds four entries (0, start, end, SampleDataLength) throughout.

#include "shell/MouseTools.h"

#include "engine/DocumentState.h"
#include "platform/rtl/SysUtils.h"
#include "platform/threads/MainThread.h"
#include "platform/ui/GdiDraw.h"
#include "shell/EditMenu.h"
#include "shell/MainWindow.h"
#include "shell/ViewMenu.h"
#include "shell/WaveOutputControl.h"
#include "shell/WaveView.h"

#include <QAction>

#include <algorithm>
#include <utility>

namespace {

// The auto-scroll step is this share of a column, times the channel count, in bytes.
constexpr double ScrollColumnShare = 0.01;

bool SnapChecked()
{
    const QAction* Item = CoolEditOstrelPopup != nullptr ? CoolEditOstrelPopup->SnapItem : nullptr;
    return Item != nullptr && Item->isChecked();
}

quint32 SegmentEndEntry()
{
    return quint32(SegmentListEndEntry());
}

const TSlicePoint& SegmentBoundary(quint32 Index)
{
    return SegmentList[Index];
}

// A boundary a snapped selection may end on: an enabled one of the channel of the press.
bool SnapTarget(quint32 Index)
{
    return SegmentBoundary(Index).Channel == SegmentChannel && SegmentBoundary(Index).Enabled != 0;
}

// The last snap target before Position; entry 0 when there is none.
quint32 SnapTargetBefore(qint64 Position)
{
    quint32 Found = 0;
    for (quint32 I = 1; I < SegmentEndEntry() && SegmentBoundary(I).Position < Position; ++I) {
        if (SnapTarget(I))
            Found = I;
    }
    return Found;
}

// The first snap target after From whose position Accept takes; the end entry when there is none.
template <typename TAccept>
quint32 SnapTargetAfter(quint32 From, TAccept Accept)
{
    for (quint32 I = From + 1; I < SegmentEndEntry(); ++I) {
        if (SnapTarget(I) && Accept(SegmentBoundary(I).Position))
            return I;
    }
    return SegmentEndEntry();
}

// Stereo views show both channel items as checked when the menu is not made.
bool ItemChecked(QAction* TCoolViewPopup::*Item)
{
    return CoolViewPopup == nullptr || CoolViewPopup->*Item == nullptr || (CoolViewPopup->*Item)->isChecked();
}

// Position taken down to the start of its frame (2 bytes in mono, 4 in stereo), so that a selection
// always covers whole frames and the readout shows the range an edit will use.
qint64 SelectionFrameStart(qint64 Position)
{
    const qint64 Frame = DocumentFrameBytes();
    return Position - Position % Frame;
}

// The dragged boundary at Position; passing a neighbour swaps the two, and passing the anchor hands
// the selected span over to the other side.
void PlaceDraggedBoundary(TMainForm& Form, qint64 Position)
{
    TSelectionList& List = Form.SelectionList;
    qint32& D = Form.DragBoundaryIndex;
    const qint32 Last = static_cast<qint32>(List.size()) - 1;
    if (D < 1 || D >= Last)
        return;
    List[static_cast<size_t>(D)].Position = static_cast<quint32>(SelectionFrameStart(std::clamp<qint64>(Position, 0, SampleDataLength)));
    const quint32 Moved = List[static_cast<size_t>(D)].Position;
    if (D > 1 && Moved < List[static_cast<size_t>(D - 1)].Position) {
        const bool CrossesAnchor = D - 1 == Form.AnchorBoundaryIndex;
        std::swap(List[static_cast<size_t>(D - 1)], List[static_cast<size_t>(D)]);
        --D;
        if (CrossesAnchor) {
            TSelectionBoundary& Anchor = List[static_cast<size_t>(D + 1)];
            Anchor.Selected = 0;
            List[static_cast<size_t>(D)].Selected = 1;
            ++Form.AnchorBoundaryIndex;
            if (SnapChecked())
                Anchor.Position = static_cast<quint32>(SegmentBoundary(static_cast<quint32>(Form.SnapEndIndex)).Position);
        }
    } else if (D + 1 < Last && Moved > List[static_cast<size_t>(D + 1)].Position) {
        const bool CrossesAnchor = D + 1 == Form.AnchorBoundaryIndex;
        std::swap(List[static_cast<size_t>(D)], List[static_cast<size_t>(D + 1)]);
        ++D;
        if (CrossesAnchor) {
            TSelectionBoundary& Anchor = List[static_cast<size_t>(D - 1)];
            Anchor.Selected = 1;
            List[static_cast<size_t>(D)].Selected = 0;
            --Form.AnchorBoundaryIndex;
            if (SnapChecked())
                Anchor.Position = static_cast<quint32>(SegmentBoundary(static_cast<quint32>(Form.SnapStartIndex)).Position);
        }
    }
}

// "Snap To": a dragged start goes to the last target before Reference, a dragged end to the first
// one after it.
void SnapDraggedBoundary(TMainForm& Form, qint64 Reference)
{
    if (!SnapChecked())
        return;
    TSelectionList& List = Form.SelectionList;
    if (Form.DragBoundaryIndex == 1)
        List[1].Position = static_cast<quint32>(SegmentBoundary(SnapTargetBefore(Reference)).Position);
    else if (Form.DragBoundaryIndex == 2)
        List[2].Position = static_cast<quint32>(
            SegmentBoundary(SnapTargetAfter(0, [&](qint32 Position) { return Position > Reference; })).Position);
}

// The channel mode the row Y of a drag chooses in a stereo view: the upper quarter the left channel,
// the lower quarter the right one, the middle both, as far as the View items allow.
quint8 DragChannelMode(int Y, int H)
{
    if (ChannelCount == 1)
        return 1;
    const bool Left = ItemChecked(&TCoolViewPopup::LeftChannel);
    const bool Right = ItemChecked(&TCoolViewPopup::RightChannel);
    const int Upper = plat::Round(H / 4.0);
    const int Lower = plat::Round(3.0 * H / 4.0);
    if (Right && Y >= Upper && (!Left || Y > Lower))
        return 2;
    if (Left && Right && Upper <= Y && Y <= Lower)
        return 3;
    return 1;
}

// A drag into the lane of a channel that is not chosen in the View menu chooses it; both channels are
// then heard.
void FollowChannelItems(TMainForm& Form, int Y, int H)
{
    if (ChannelCount != 2 || CoolViewPopup == nullptr || CoolViewPopup->LeftChannel == nullptr
        || CoolViewPopup->RightChannel == nullptr)
        return;
    if (CoolViewPopup->LeftChannel->isChecked() && CoolViewPopup->RightChannel->isChecked())
        return;
    const int Middle = plat::Round(H / 2.0);
    QAction* Item = Y < Middle ? CoolViewPopup->LeftChannel : Y > Middle ? CoolViewPopup->RightChannel : nullptr;
    if (Item == nullptr || Item->isChecked())
        return;
    Item->setChecked(true);
    SetWaveMonitor(Form, 3);
    FirstChannel = 1;
    LastChannel = LinkedChannels ? 1 : 2;
}

int ClampedColumn(qint64 Position, int W)
{
    return std::clamp(ViewColumn(Position, W), 2, std::max(2, W - 1));
}

}  // namespace

void BeginSelectionDrag(TMainForm& Form, int Y)
{
    const int H = Form.WaveView->height();
    const qint64 At = SelectionFrameStart(std::clamp<qint64>(ColumnPosition(Form, SegmentPickX), 0, SampleDataLength));
    Form.SetupList();
    TSelectionBoundary Anchor;
    Anchor.Position = static_cast<quint32>(At);
    Anchor.Selected = 1;
    TSelectionBoundary Dragged = Anchor;
    Dragged.Selected = 0;
    Form.SelectionList.insert(Form.SelectionList.begin() + 1, {Anchor, Dragged});
    Form.AnchorBoundaryIndex = 1;
    Form.DragBoundaryIndex = 2;
    if (SnapChecked()) {
        const quint32 Start = SnapTargetBefore(At);
        Form.SnapStartIndex = static_cast<qint16>(Start);
        Form.SnapEndIndex = static_cast<qint16>(SnapTargetAfter(Start, [&](qint32 Position) { return Position >= At; }));
        Form.SelStart = Form.SelEnd = SegmentBoundary(Start).Position + 4;
    } else {
        Form.SelStart = Form.SelEnd = static_cast<qint32>(At);
    }
    if (ChannelCount == 1)
        Form.ChannelMode = 1;
    else
        Form.ChannelMode = Y < plat::Round(H / 4.0) ? 1 : Y > plat::Round(3.0 * H / 4.0) ? 2 : 3;
    Form.DragMode = 1;
    WaveNeedsRedraw = true;
    Form.PaintWave();
}

void DragSelection(TMainForm& Form, int OldPickX, int Y)
{
    const int W = Form.WaveView->width();
    const int H = Form.WaveView->height();
    const int X = SegmentPickX;
    const bool AtRight = X >= W - 2;
    const bool AtLeft = X <= 2;
    if (AtRight)
        Form.ScrollRight = true;
    else if (AtLeft)
        Form.ScrollRight = false;
    if (AtRight || AtLeft) {
        if (ZoomFactor > 1) {
            Form.SelectTimer->SetEnabled(true);
            return;
        }
        // The whole sound is shown: the edge stands for the sound's end or start.
        SegmentPickX = AtRight ? W : 0;
    } else {
        Form.SelectTimer->SetEnabled(false);
    }

    const qint32 OldStart = Form.SelStart;
    const qint32 OldEnd = Form.SelEnd;
    const quint8 OldMode = Form.ChannelMode;
    const qint64 At = ColumnPosition(Form, SegmentPickX);
    PlaceDraggedBoundary(Form, At);
    SnapDraggedBoundary(Form, At);
    Form.TakeSelectionFromList();
    FollowChannelItems(Form, Y, H);
    Form.ChannelMode = DragChannelMode(Y, H);
    Form.ShowSelectionInStatus();
    WaveNeedsRedraw = true;
    if (Form.ChannelMode != OldMode) {
        Form.PaintWave();
    } else if (SnapChecked()) {
        // A snapped boundary may jump anywhere between the old and the new selection.
        const int From = std::min(ClampedColumn(OldStart, W), ClampedColumn(Form.SelStart, W));
        const int To = std::max(ClampedColumn(OldEnd, W), ClampedColumn(Form.SelEnd, W));
        Form.PaintWaveColumns(From - 1, To + 1);
    } else {
        Form.PaintWaveColumns(std::min(OldPickX, SegmentPickX) - 1, std::max(OldPickX, SegmentPickX) + 1);
    }
}

void EndSelectionDrag(TMainForm& Form)
{
    Form.SelectTimer->SetEnabled(false);
    const int W = Form.WaveView->width();
    const int H = Form.WaveView->height();
    plat::TGdiCanvas(Form.WaveImage).CopyRect(QPoint(0, 0), Form.CleanWaveImage, QRect(0, 0, W, H));

    TSelectionList& List = Form.SelectionList;
    const size_t Anchor = static_cast<size_t>(Form.AnchorBoundaryIndex);
    const size_t Dragged = static_cast<size_t>(Form.DragBoundaryIndex);
    if (List.size() == 4 && Anchor < 3 && Dragged < 3) {
        if (List[Dragged].Position == List[Anchor].Position) {
            // A click without a drag: the cursor.
            List[Anchor].OneColumn = 1;
            List.erase(List.begin() + static_cast<qint32>(Dragged));
        } else {
            // Snapped boundaries may lie on the second sample of a frame.
            List[1].Position = static_cast<quint32>(SelectionFrameStart(List[1].Position));
            List[2].Position = static_cast<quint32>(SelectionFrameStart(List[2].Position));
        }
        Form.TakeSelectionFromList();
    }
    if (CoolEditOstrelPopup != nullptr) {
        const bool Selection = List.size() > 3;
        for (const char16_t* Item : {u"Cut1", u"mnuCopyAll", u"CropRegion1"})
            CoolEditOstrelPopup->EnableItem(QStringView(Item), Selection);
    }
    // The drag is over before the render, so that the sound layer with the new selection becomes the
    // clean image that later point and cursor paints start from.
    Form.DragMode = 0;
    WaveNeedsRedraw = true;
    Form.PaintWave();
}

void TMainForm::SelectTimerTimer()
{
    Q_ASSERT(plat::IsMainThread());
    if (SelectTimer == nullptr || !SelectTimer->Enabled())
        return;
    if (DragMode != 1 || !FileLoaded || Busy || SelectionList.size() != 4 || WaveView == nullptr
        || WaveView->width() <= 0 || ViewLength <= 0) {
        SelectTimer->SetEnabled(false);
        return;
    }
    const int W = WaveView->width();
    const qint64 Step = plat::Round64(ChannelCount * static_cast<double>(ViewLength) / (W * ScrollColumnShare));
    qint64 Edge = 0;
    if (ScrollRight) {
        qint64 End = static_cast<qint64>(ViewEnd) + Step;
        End -= End % 4;
        if (End >= SampleDataLength)
            End = SampleDataLength;
        ViewEnd = static_cast<quint32>(End);
        ViewStart = static_cast<qint32>(std::max<qint64>(0, End - ViewLength));
        Edge = End;
    } else {
        qint64 Start = std::max<qint64>(0, ViewStart - Step);
        Start -= Start % 4;
        ViewStart = static_cast<qint32>(Start);
        ViewEnd = static_cast<quint32>(Start + ViewLength);
        Edge = Start;
    }
    PlaceDraggedBoundary(*this, Edge);
    SnapDraggedBoundary(*this, Edge);
    TakeSelectionFromList();
    WaveNeedsRedraw = true;
    PaintWave();
    PlaceLocatorButtons();
    if (static_cast<qint64>(ViewEnd) == SampleDataLength || ViewStart == 0)
        SelectTimer->SetEnabled(false);
}
