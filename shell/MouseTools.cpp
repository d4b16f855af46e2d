// The wave view's mouse handlers: a press picks a segment (and auditions it), starts a selection drag,
// a point move or a Shift-click zoom; a move keeps the guide lines, the hover state of the point icons
// and the position readouts; a release runs the chosen tool's command or finishes the gesture. Main
// thread only; the points and the selection are touched only while the window is idle.

#include "shell/MouseTools.h"

#include "engine/DocumentState.h"
#include "platform/rtl/SysUtils.h"
#include "platform/threads/MainThread.h"
#include "platform/ui/GdiDraw.h"
#include "platform/ui/QtColors.h"
#include "shell/Edition.h"
#include "shell/FileCommandSupport.h"
#include "shell/EditMenu.h"
#include "shell/RegionBar.h"
#include "shell/WaveBox.h"
#include "shell/MainWindow.h"
#include "shell/ToolCursors.h"

#include <QAbstractButton>
#include <QAction>
#include <QEvent>
#include <QLabel>
#include <QToolButton>

#include <algorithm>

qint32 LastMouseY = 0;
bool MovedSincePress = false;
bool PointHover = false;
bool PointDragging = false;
qint32 DragPointIndex = 0;
bool LockHover = false;
bool EnableHover = false;
bool ShiftZoomClick = false;
bool AddLinePending = false;
int ViewCursor = crDefault;

namespace {

// A marker's icon spans the 15 columns right of its line; the hover band reaches one column left.
constexpr int IconReach = 15;
constexpr int crCross = -3;

// A stereo sound whose channels carry points of their own (L/R mode).
bool SeparateLanes()
{
    return ChannelCount == 2 && !LinkedChannels;
}

bool ViewHasScale(const TMainForm& Form)
{
    return Form.WaveViewWidth() > 0 && ViewLength > 0 && SampleDataLength > 0;
}

// Row Y lies in the icon band of a point of Channel: channel byte 2 the upper lane of a stereo sound,
// any other the bottom of the view.
bool InIconBand(quint8 Channel, int Y, int H)
{
    if (Channel == 2)
        return H / 2 - MarkerIconHeight < Y && Y < H / 2;
    return Y > H - MarkerIconHeight;
}

// SegmentPickX lies on the marker of Position or on its icon.
bool OnMarker(qint64 Position, int W)
{
    const double X = static_cast<double>(Position - ViewStart) / ViewLength * W;
    return X - 1 < SegmentPickX && SegmentPickX <= X + IconReach;
}

// The last point (from the top) that Accept takes; 0 when none does.
template <typename TAccept>
qint32 LastPoint(TAccept Accept)
{
    for (qint32 K = std::min(SlicePointCount, MaxSlicePoints); K >= 1; --K) {
        if (Accept(SlicePoints[static_cast<size_t>(K)]))
            return K;
    }
    return 0;
}

// The hover test over the segment boundaries' icons: the point under the mouse becomes DragPointIndex
// and the cursor tells what a press does with it. DragPointIndex is 0 when the mouse rests on none.
void BoundaryHover(TMainForm& Form, TMouseTool Tool, int Y)
{
    const int W = Form.WaveViewWidth();
    const int H = Form.WaveViewHeight();
    DragPointIndex = 0;
    for (qint32 I = static_cast<qint32>(std::min<quint32>(SegmentListCount, MaxSlicePoints)); I >= 1; --I) {
        const qint32 Position = SegmentList[static_cast<size_t>(I)].Position;
        if (!OnMarker(Position, W))
            continue;
        DragPointIndex = LastPoint(
            [&](const TSlicePoint& P) { return P.Position == Position && InIconBand(P.Channel, Y, H); });
        if (DragPointIndex != 0)
            break;
    }
    if (DragPointIndex == 0) {
        PointHover = false;
        PointDragging = false;
        ShowViewCursor(Form, ToolCursor);
        return;
    }
    ShowViewCursor(Form, Tool == TMouseTool::EnablePoint ? 9 : Tool == TMouseTool::LockPoint ? 8 : crHSplit);
    PointHover = true;
}

// Lock tool: a locked point under the mouse.
void LockToolHover(int Y, int W, int H)
{
    const qint32 K = LastPoint([&](const TSlicePoint& P) {
        return OnMarker(P.Position, W) && P.Locked != 0 && InIconBand(P.Channel, Y, H);
    });
    if (K != 0)
        DragPointIndex = K;
    PointHover = LockHover = K != 0;
}

// Enable tool: a disabled point under the mouse (its icon, or the top of the view above it).
void EnableToolHover(TMainForm& Form, int Y, int W, int H)
{
    const qint32 K = LastPoint([&](const TSlicePoint& P) {
        return OnMarker(P.Position, W) && P.Enabled == 0 && (InIconBand(P.Channel, Y, H) || Y < MarkerIconHeight);
    });
    PointHover = EnableHover = K != 0;
    if (K != 0) {
        DragPointIndex = K;
        ShowViewCursor(Form, 9);
    }
}

// The add-point tool's guide line at X in the lane of Y.
void MoveAddLine(TMainForm& Form, int X, int Y)
{
    const QString Status = Form.StatusPanel(1) != nullptr ? Form.StatusPanel(1)->text() : QString();
    if (Status == QLatin1String("Cutting...") || Status == QLatin1String("Loading..."))
        return;
    const int W = Form.WaveViewWidth();
    const int H = Form.WaveViewHeight();
    // After a change of height the saved column no longer fits the view: it is not put back.
    if (Form.AddLineHeight != H)
        Form.AddLineHeight = H;
    else
        RestoreGuideColumn(Form);
    SaveGuideColumn(Form, Form.WaveImage, X);
    AddLinePending = false;
    if (!SeparateLanes())
        DrawGuideLine(Form, X, 0, H - 1);
    else if (Y > H / 2)
        DrawGuideLine(Form, X, H / 2 + 1, H + 1);
    else
        DrawGuideLine(Form, X, 0, H / 2 + 1);
    const qint64 Position = plat::Round64(static_cast<double>(X) / W * ViewLength) + ViewStart;
    ShowPointReadout(Form, PositionReadout(Form, Position), QString());
    LastMouseX = X;
}

// The line of a point being moved follows the mouse to X.
void MovePointLine(TMainForm& Form, int X)
{
    const int W = Form.WaveViewWidth();
    const int H = Form.WaveViewHeight();
    QImage& Screen = Form.WaveView->Canvas();
    if (!DragActive) {
        // The first move takes the point's own marker off the screen.
        const qint64 Position = IsPointIndex(DragPointIndex) ? SlicePoints[static_cast<size_t>(DragPointIndex)].Position : 0;
        const int Marker = static_cast<int>(
            plat::Round64(std::clamp(static_cast<double>(Position - ViewStart) / ViewLength * W, -1.0e6, 1.0e6)));
        plat::TGdiCanvas(Screen).CopyRect(QPoint(Marker, 0), Form.WaveImage, QRect(Marker, 0, 1, H));
        DragActive = true;
    } else {
        RestoreGuideColumn(Form);
    }
    SaveGuideColumn(Form, Screen, X);
    LastMouseX = X;
    const quint8 Channel = IsPointIndex(DragPointIndex) ? SlicePoints[static_cast<size_t>(DragPointIndex)].Channel : 1;
    if (!SeparateLanes())
        DrawGuideLine(Form, X, 0, H);
    else if (Channel == 1)
        DrawGuideLine(Form, X, H / 2 + 1, H + 1);
    else
        DrawGuideLine(Form, X, 0, H / 2 + 1);
}

void ShowHoverReadout(TMainForm& Form)
{
    const QString Rest = QStringLiteral("---");
    if (PointDragging) {
        ShowPointReadout(Form, QStringLiteral("p: ") + PositionReadout(Form, ColumnPosition(Form, SegmentPickX)), Rest);
    } else if (PointHover && IsPointIndex(DragPointIndex)) {
        const qint64 Position = SlicePoints[static_cast<size_t>(DragPointIndex)].Position;
        ShowPointReadout(Form, QStringLiteral("p: ") + PositionReadout(Form, Position), Rest);
    } else {
        Form.ShowSelectionInStatus();
    }
}

// A press with a segment tool: the segment under the mouse becomes the selected one; with the select
// and save-segment tools, a left press on a named document auditions it.
void PickSegment(TMainForm& Form, TMouseTool Tool, Qt::MouseButton Button, bool UpperLane)
{
    const qint32 Current = CurrentSegmentIndex;
    qint32 Start = 0;
    qint32 End = 0;
    Form.SegmentUnderPointer(Start, End);
    CurrentSegmentIndex = Current;
    const bool Auditions = Tool == TMouseTool::Select || Tool == TMouseTool::SaveSegment;
    if (!Form.HasFile() || !Auditions || Button != Qt::LeftButton || PointHover || PointDragging)
        return;
    if (Form.SuperTimer1 != nullptr) {
        Form.SuperTimer1->SetInterval(5);
        Form.SuperTimer1->SetEnabled(false);
    }
    CurrentSegmentIndex = SelectedSegmentIndex;
    Form.LoopPlaying = false;
    Playing = false;
    filecmd::SetItemEnabled(QStringLiteral("SaveSelectItem"), true);
    SegmentSelected = true;
    Form.SegmentPickedLast = true;
    SegmentStart = Start;
    SegmentEnd = End;
    if (Form.SelectedButton != nullptr)
        Form.SelectedButton->setEnabled(true);
    SegmentOneChannel = UpperLane;
    Form.PaintBars();
    Form.SelectedButtonClick(Form.SelectedButton);
}

// Steps that a release with one of the segment tools or the zoom tool runs; false when none applies.
bool RunToolCommand(TMainForm& Form, TMouseTool Tool, Qt::MouseButton Button)
{
    if (PointDragging)
        return false;
    const bool Left = Button == Qt::LeftButton;
    const bool Right = Button == Qt::RightButton;
    QAbstractButton* Sender = ToolButton(Form, Tool);
    switch (Tool) {
    case TMouseTool::CopyPaste:
        if (Right)
            Form.PasteIntoSegment2Click(Sender);
        else if (Left)
            Form.CopySegment1Click(Sender);
        return true;
    case TMouseTool::SilenceReverse:
        if (Right)
            Form.mnuReverseClick(Sender);
        else if (Left)
            Form.mnuSilenceClick(Sender);
        return true;
    case TMouseTool::SaveSegment:
        if (!Right)
            return false;
        Form.PopUpSaveClick(Sender);
        return true;
    case TMouseTool::Zoom:
        if (Right)
            Form.PopUpZoutClick();
        else if (Left)
            Form.PopupZinClick();
        return true;
    default:
        return false;
    }
}

// A release that runs no tool command ends the gesture of the press: a point edit of the point tools,
// a point move, or a selection drag.
void FinishGesture(TMainForm& Form, TMouseTool Tool, Qt::MouseButton Button)
{
    const bool Left = Button == Qt::LeftButton;
    if (Tool == TMouseTool::LockPoint && Left && LockHover)
        LockOrUnlockHoveredPoint(Form);
    else if (PointDragging && MovedSincePress && LastMouseX >= 0 && LastMouseX <= Form.WaveViewWidth() + 1)
        FinishPointMove(Form);
    else if (Tool == TMouseTool::AddPoint && Left)
        AddPointAtGuideLine(Form);
    else if (Tool == TMouseTool::EnablePoint && Left)
        ToggleHoveredPoint(Form);
    else if (Tool == TMouseTool::LockPoint && Left)
        LockOrUnlockHoveredPoint(Form);
    else if (Form.DragMode == 1)
        EndSelectionDrag(Form);
}

// The image panel's mouse moves (outside the controls in it) reach epImagePanel1MouseMove.
class TPanelMoveFilter : public QObject {
public:
    explicit TPanelMoveFilter(TMainForm* Form)
        : QObject(Form)
        , FForm(Form)
    {
    }

protected:
    bool eventFilter(QObject* Watched, QEvent* Event) override
    {
        if (Event->type() == QEvent::MouseMove && Watched == FForm->epImagePanel1)
            FForm->epImagePanel1MouseMove();
        return false;
    }

private:
    TMainForm* FForm;
};

}  // namespace

// ---- shared helpers ---------------------------------------------------------------------------------

bool IsPointIndex(qint32 Index)
{
    return Index >= 1 && Index <= std::min(SlicePointCount, MaxSlicePoints);
}

qint64 ColumnPosition(const TMainForm& Form, double X)
{
    if (!ViewHasScale(Form))
        return ViewStart;
    return plat::Round64(X / Form.WaveViewWidth() * ViewLength + ViewStart);
}

qint32 SoundColumn(const TMainForm& Form, int X)
{
    if (SampleDataLength <= 0)
        return 0;
    const double Length = SampleDataLength;
    return static_cast<qint32>(plat::Round64(ViewLength / Length * X + ViewStart / Length * Form.WaveViewWidth()));
}

QString PositionReadout(const TMainForm& Form, qint64 Bytes)
{
    bool Number = false;
    const int Units = Form.RecentDirList[8].toInt(&Number);
    QString Text;
    FormatPosition(Bytes, Number ? Units : 4, BitsPerSample, Text, SampleRate, ChannelCount);
    return Text;
}

void ShowPointReadout(TMainForm& Form, const QString& Text, const QString& Rest)
{
    Form.SetStatusText(2, Text);
    if (CurrentEdition().SelectionStatusPanels) {
        Form.SetStatusText(3, Rest);
        Form.SetStatusText(4, Rest);
    }
}

bool MouseCommandsBlocked(const TMainForm& Form)
{
    return !Form.isEnabled() || Form.Busy || (Form.CoolMainFile != nullptr && !Form.CoolMainFile->isEnabled());
}

void SaveGuideColumn(TMainForm& Form, const QImage& Image, int X)
{
    const int H = Form.WaveViewHeight();
    if (Form.CursorColumnBitmap.size() != QSize(1, H)) {
        Form.CursorColumnBitmap = QImage(1, std::max(H, 0), QImage::Format_RGB32);
        Form.CursorColumnBitmap.fill(Qt::white);
    }
    if (Image.isNull())
        return;
    plat::TGdiCanvas(Form.CursorColumnBitmap).CopyRect(QPoint(0, 0), Image, QRect(X, 0, 1, H));
}

void RestoreGuideColumn(TMainForm& Form)
{
    if (Form.WaveView == nullptr || Form.CursorColumnBitmap.isNull())
        return;
    plat::TGdiCanvas(Form.WaveView->Canvas())
        .CopyRect(QPoint(LastMouseX, 0), Form.CursorColumnBitmap, QRect(0, 0, 1, Form.CursorColumnBitmap.height()));
    Form.WaveView->Flush();
}

void DrawGuideLine(TMainForm& Form, int X, int Top, int Bottom)
{
    plat::TGdiCanvas Screen(Form.WaveView->Canvas());
    Screen.PenColor = DisplayColourRgb(dcDivider);
    Screen.MoveTo(X, Top);
    Screen.LineTo(X, Bottom);
    Form.WaveView->Flush();
}

// ---- the window's part ------------------------------------------------------------------------------

void TMainForm::CreateMouseTools()
{
    Q_ASSERT(plat::IsMainThread());
    LastMouseY = 0;
    MovedSincePress = PointHover = PointDragging = LockHover = EnableHover = ShiftZoomClick = false;
    AddLinePending = false;
    DragPointIndex = 0;
    RegionDrag = RegionJumped = RegionMoved = false;
    RegionGrabOffset = 0;
    ViewCursor = ToolCursor;

    MakeToolButtons(*this);

    WaveView->OnMouseDown = [this](Qt::MouseButton Button, Qt::KeyboardModifiers Shift, int X, int Y) {
        WaveViewMouseDown(Button, Shift, X, Y);
    };
    WaveView->OnMouseMove = [this](Qt::MouseButtons, Qt::KeyboardModifiers Shift, int X, int Y) {
        WaveViewMouseMove(Shift, X, Y);
    };
    WaveView->OnMouseUp = [this](Qt::MouseButton Button, Qt::KeyboardModifiers Shift, int X, int Y) {
        WaveViewMouseUp(Button, Shift, X, Y);
    };
    SegmentAndRegionBars->OnMouseDown = [this](Qt::MouseButton Button, Qt::KeyboardModifiers Shift, int X, int Y) {
        SegmentAndRegionBarsMouseDown(Button, Shift, X, Y);
    };
    const auto BarMove = [this](Qt::MouseButtons, Qt::KeyboardModifiers Shift, int X, int Y) {
        SegmentAndRegionBarsMouseMove(Shift, X, Y);
    };
    SegmentAndRegionBars->OnMouseMove = BarMove;
    SelectedSegmentStrip->OnMouseMove = BarMove;
    SegmentAndRegionBars->OnMouseUp = [this](Qt::MouseButton Button, Qt::KeyboardModifiers Shift, int X, int Y) {
        SegmentAndRegionBarsMouseUp(Button, Shift, X, Y);
    };
    SelectedSegmentStrip->OnMouseUp = [this](Qt::MouseButton Button, Qt::KeyboardModifiers Shift, int X, int Y) {
        SelectedSegmentStripMouseUp(Button, Shift, X, Y);
    };
    SegmentAndRegionBars->OnPaint = [this] { BarsPaint(); };
    SelectedSegmentStrip->OnPaint = [this] { BarsPaint(); };
    epImagePanel1->setMouseTracking(true);
    epImagePanel1->installEventFilter(new TPanelMoveFilter(this));

    SelectTimer = new TThreadedTimer(this);
    SelectTimer->setObjectName(QStringLiteral("SelectTimer"));
    SelectTimer->SetEnabled(false);
    SelectTimer->SetInterval(20);
    SelectTimer->SetThreadPriority(plat::tpNormal);
    SelectTimer->SetOnTimer([this](QObject*) { SelectTimerTimer(); });
}

void TMainForm::WaveViewMouseDown(Qt::MouseButton Button, Qt::KeyboardModifiers Shift, int X, int Y)
{
    Q_ASSERT(plat::IsMainThread());
    DragMode = 0;
    if (!FileLoaded || WaveView == nullptr)
        return;
    SaveGuideColumn(*this, WaveImage, SegmentPickX);
    if (MouseCommandsBlocked(*this) || !ViewHasScale(*this))
        return;

    const bool UpperLane = SeparateLanes() && Y < WaveViewHeight() / 2;
    SegmentChannel = UpperLane ? 2 : 1;
    MovedSincePress = false;
    LastMouseX = X;
    ClickSoundX = SoundColumn(*this, X);
    const TMouseTool Tool = ChosenTool(*this);

    if (Shift.testFlag(Qt::ShiftModifier) && Tool != TMouseTool::Zoom) {
        ShiftZoomClick = true;
        if (Button == Qt::RightButton)
            PopUpZoutClick();
        else
            PopupZinClick();
        return;
    }
    // The move cursor shows over a boundary's icon: the press picks the point up. Its undo is taken
    // when the release has really moved it.
    if (ViewCursor == crHSplit && IsPointIndex(DragPointIndex)) {
        PointDragging = true;
        PointHover = true;
    }
    if (Tool == TMouseTool::SelectRegion)
        BeginSelectionDrag(*this, Y);
    else
        PickSegment(*this, Tool, Button, UpperLane);
}

void TMainForm::WaveViewMouseMove(Qt::KeyboardModifiers, int X, int Y)
{
    Q_ASSERT(plat::IsMainThread());
    // A render after a change of layout reports a move; a drag's render must not report one again.
    static bool Moving = false;
    if (Moving || WaveView == nullptr)
        return;
    Moving = true;
    struct TDone {
        ~TDone() { Moving = false; }
    } Done;

    const int W = WaveViewWidth();
    X = std::clamp(X, 1, std::max(1, W - 1));
    const int OldPickX = SegmentPickX;
    SegmentPickX = X;
    LastMouseY = Y;
    if (MouseCommandsBlocked(*this) || !FileLoaded || !ViewHasScale(*this))
        return;

    if (DragMode == 1) {
        DragSelection(*this, OldPickX, Y);
        return;
    }
    MovedSincePress = true;
    const TMouseTool Tool = ChosenTool(*this);
    if (Tool == TMouseTool::AddPoint) {
        MoveAddLine(*this, X, Y);
        return;
    }
    if (PointDragging) {
        MovePointLine(*this, X);
    } else {
        BoundaryHover(*this, Tool, Y);
        if (Tool == TMouseTool::LockPoint)
            LockToolHover(Y, W, WaveViewHeight());
        else if (Tool == TMouseTool::EnablePoint)
            EnableToolHover(*this, Y, W, WaveViewHeight());
    }
    ShowHoverReadout(*this);
}

void TMainForm::WaveViewMouseUp(Qt::MouseButton Button, Qt::KeyboardModifiers, int, int)
{
    Q_ASSERT(plat::IsMainThread());
    if (FileLoaded && !ShiftZoomClick && !MouseCommandsBlocked(*this) && ViewHasScale(*this)) {
        const TMouseTool Tool = ChosenTool(*this);
        if (!RunToolCommand(*this, Tool, Button))
            FinishGesture(*this, Tool, Button);
        DragActive = MovedSincePress = PointDragging = PointHover = false;
        PaintWave();
        WaveNeedsRedraw = false;
        if (Tool == TMouseTool::AddPoint) {
            // The guide line's column now holds the new marker: the next erase keeps it.
            SaveGuideColumn(*this, WaveView->Canvas(), LastMouseX);
        }
    }
    ShiftZoomClick = false;
}

void TMainForm::epImagePanel1MouseMove()
{
    if (ChosenTool(*this) == TMouseTool::AddPoint)
        RestoreGuideColumn(*this);
}

void TMainForm::PopupMenu1Popup()
{
    SaveGuideColumn(*this, WaveImage, SegmentPickX);
    if (WaveView != nullptr)
        WaveView->setCursor(Qt::CrossCursor);
    ViewCursor = crCross;
}

void TMainForm::PopUpAddCurClick(QObject*)
{
    QAction* Item = CoolEditOstrelPopup != nullptr ? CoolEditOstrelPopup->popupaddcur : nullptr;
    if (Item == nullptr)
        return;
    Item->setCheckable(true);
    Item->setChecked(!Item->isChecked());
}

void TMainForm::PopUpSaveClick(QObject*)
{
    if (!HasFile())
        return;
    SaveSegmentIndex = SegmentPickX;
    SaveSelSeg([this](TSaveThread* Thread) { SaveSelSegDone(Thread); });
}

bool PointerInUpperHalf(const TMainForm& Window)
{
    return Window.WaveView != nullptr && LastMouseY < Window.WaveView->CentreY;
}
