// The L and R locator buttons below the bars: dragged with the left button, each snaps on release to
// the segment boundary nearest the button by the midpoint rule and never crosses the other; a
// Ctrl-click below the bars puts one there. A loop that plays restarts on the new region. Main thread.

#include "shell/MainWindow.h"

#include "engine/DocumentState.h"
#include "engine/WaveDevice.h"
#include "platform/rtl/SysUtils.h"
#include "shell/Edition.h"

#include <QMouseEvent>
#include <QToolButton>

#include <algorithm>

namespace {

qint64 BoundaryPosition(qint32 Index)
{
    return SegmentList[size_t(Index)].Position;
}

// The boundary L snaps to from byte position C: of the two boundaries around C (the search ends at the
// first boundary at or beyond R), the later one when C lies beyond their midpoint, else the earlier;
// never one at or beyond R's frame.
qint64 LeftLocatorBoundary(qint64 C)
{
    const qint32 Last = SegmentListEndEntry();
    qint32 K = 0;
    while (K < Last && BoundaryPosition(K) < C && BoundaryPosition(K) < qint64(LoopEnd))
        ++K;
    K = std::max(K, 1);
    qint32 Chosen = (BoundaryPosition(K) - BoundaryPosition(K - 1)) / 2 + BoundaryPosition(K - 1) < C ? K : K - 1;
    if (Chosen > 0 && StereoFrameStart(BoundaryPosition(Chosen)) >= StereoFrameStart(LoopEnd))
        --Chosen;
    return BoundaryPosition(Chosen);
}

// The boundary R snaps to from byte position C, the mirror of L's rule (the search runs down and ends
// at the first boundary at or before L); never one at or before L's frame, never beyond the sound.
qint64 RightLocatorBoundary(qint64 C)
{
    const qint32 Last = SegmentListEndEntry();
    qint32 K = Last - 1;
    while (K > 0 && BoundaryPosition(K) > C && BoundaryPosition(K) > qint64(LoopStart))
        --K;
    qint32 Chosen = (BoundaryPosition(K + 1) - BoundaryPosition(K)) / 2 + BoundaryPosition(K) < C ? K + 1 : K;
    if (Chosen < Last && StereoFrameStart(BoundaryPosition(Chosen)) <= StereoFrameStart(LoopStart))
        ++Chosen;
    return std::min<qint64>(BoundaryPosition(Chosen), SampleDataLength);
}

// The byte position of view column X (relative to the view's left edge).
qint64 PositionOfColumn(const TMainForm& F, int X)
{
    const int W = F.WaveView->width();
    return W > 0 ? plat::Round64(double(X) / W * ViewLength + ViewStart) : ViewStart;
}

// The column offset of byte position P from the view's left edge.
int ColumnOfPosition(const TMainForm& F, qint64 Position)
{
    return ViewLength > 0 ? plat::Round(double(Position - ViewStart) / ViewLength * F.WaveView->width()) : 0;
}

// The cut edition keeps no selection of its own apart from the loop region.
bool LocatorsSetSelection()
{
    return !CurrentEdition().SelectionStatusPanels;
}

// After a release: a loop that plays starts again on the new region; the focus goes back to the form.
void AfterLocatorMoved(TMainForm& F)
{
    if (F.LoopPlaying && F.waveAudio1 != nullptr) {
        F.waveAudio1->StopPlayback();
        F.LocatorLoopButtonClick(&F);
    }
    F.setFocus();
}

// Press X inside the button at the start of a drag; a move shifts the button by the mouse's travel.
int LocatorPressX = 0;

void DragLocator(TMainForm& F, QToolButton* Button, int X, bool KeepInsideView)
{
    if (!F.LocatorDrag)
        return;
    int Left = Button->x() + X - LocatorPressX;
    if (KeepInsideView)
        Left = std::max(Left, F.WaveView->x());
    Button->move(Left, Button->y());
}

// Routes the mouse events of the locator buttons and of the image panel to the window's handlers.
class TLocatorMouse : public QObject {
public:
    explicit TLocatorMouse(TMainForm& Window)
        : QObject(&Window)
        , FWindow(Window)
    {
    }

protected:
    bool eventFilter(QObject* Watched, QEvent* Event) override
    {
        const QEvent::Type Type = Event->type();
        if (Type != QEvent::MouseButtonPress && Type != QEvent::MouseMove && Type != QEvent::MouseButtonRelease)
            return false;
        const auto* Mouse = static_cast<QMouseEvent*>(Event);
        const int X = qRound(Mouse->position().x());
        const int Y = qRound(Mouse->position().y());
        const bool Left = Watched == FWindow.LeftLocatorButton;
        if (Watched == FWindow.epImagePanel1) {
            if (Type == QEvent::MouseButtonRelease)
                FWindow.epImagePanel1MouseUp(Mouse->button(), Mouse->modifiers(), X, Y);
            return false;
        }
        if (!Left && Watched != FWindow.RightLocatorButton)
            return false;
        switch (Type) {
        case QEvent::MouseButtonPress:
            Left ? FWindow.LeftLocatorButtonMouseDown(Mouse->button(), Mouse->modifiers(), X, Y)
                 : FWindow.RightLocatorButtonMouseDown(Mouse->button(), Mouse->modifiers(), X, Y);
            break;
        case QEvent::MouseMove:
            Left ? FWindow.LeftLocatorButtonMouseMove(Mouse->buttons(), Mouse->modifiers(), X, Y)
                 : FWindow.RightLocatorButtonMouseMove(Mouse->buttons(), Mouse->modifiers(), X, Y);
            break;
        default:
            Left ? FWindow.LeftLocatorButtonMouseUp(Mouse->button(), Mouse->modifiers(), X, Y)
                 : FWindow.RightLocatorButtonMouseUp(Mouse->button(), Mouse->modifiers(), X, Y);
            break;
        }
        return false;
    }

private:
    TMainForm& FWindow;
};

}  // namespace

void InstallLocatorHandlers(TMainForm& F)
{
    auto* Mouse = new TLocatorMouse(F);
    for (QWidget* Control :
         {static_cast<QWidget*>(F.LeftLocatorButton), static_cast<QWidget*>(F.RightLocatorButton), static_cast<QWidget*>(F.epImagePanel1)})
        if (Control != nullptr)
            Control->installEventFilter(Mouse);
    for (QToolButton* Locator : {F.LeftLocatorButton, F.RightLocatorButton}) {
        if (Locator == nullptr)
            continue;
        const QString Hint = Locator == F.LeftLocatorButton ? QStringLiteral("Click and drag to set left locator position")
                                                   : QStringLiteral("Click and drag to set right locator position");
        Locator->setToolTip(Hint);
        Locator->setStatusTip(Hint);
    }
}

void TMainForm::LeftLocatorButtonMouseDown(Qt::MouseButton Button, Qt::KeyboardModifiers, int X, int)
{
    if (Button != Qt::LeftButton)
        return;
    LocatorDrag = true;
    LocatorPressX = X;
}

void TMainForm::RightLocatorButtonMouseDown(Qt::MouseButton Button, Qt::KeyboardModifiers Shift, int X, int Y)
{
    LeftLocatorButtonMouseDown(Button, Shift, X, Y);
}

void TMainForm::LeftLocatorButtonMouseMove(Qt::MouseButtons, Qt::KeyboardModifiers, int X, int)
{
    DragLocator(*this, LeftLocatorButton, X, true);
}

void TMainForm::RightLocatorButtonMouseMove(Qt::MouseButtons, Qt::KeyboardModifiers, int X, int)
{
    DragLocator(*this, RightLocatorButton, X, false);
}

void TMainForm::LeftLocatorButtonMouseUp(Qt::MouseButton, Qt::KeyboardModifiers, int, int)
{
    LocatorDrag = false;
    if (!FileLoaded || WaveView == nullptr || LeftLocatorButton == nullptr)
        return;
    const qint64 Position = LeftLocatorBoundary(PositionOfColumn(*this, LeftLocatorButton->x() - WaveView->x()));
    LeftLocatorButton->move(ColumnOfPosition(*this, Position) + WaveView->x(), LeftLocatorButton->y());
    LoopStart = static_cast<quint32>(Position);
    if (LocatorsSetSelection())
        SelStart = static_cast<qint32>(LoopStart);
    UpdateTempo();
    AfterLocatorMoved(*this);
}

void TMainForm::RightLocatorButtonMouseUp(Qt::MouseButton, Qt::KeyboardModifiers, int, int)
{
    LocatorDrag = false;
    if (!FileLoaded || WaveView == nullptr || RightLocatorButton == nullptr)
        return;
    const qint64 Position =
        RightLocatorBoundary(PositionOfColumn(*this, RightLocatorButton->x() + RightLocatorButton->width() - WaveView->x()));
    RightLocatorButton->move(ColumnOfPosition(*this, Position) + WaveView->x() - RightLocatorButton->width(), RightLocatorButton->y());
    LoopEnd = static_cast<quint32>(Position);
    if (LocatorsSetSelection())
        SelEnd = static_cast<qint32>(LoopEnd);
    UpdateTempo();
    AfterLocatorMoved(*this);
}

void TMainForm::epImagePanel1MouseUp(Qt::MouseButton Button, Qt::KeyboardModifiers Shift, int X, int Y)
{
    if (!(CtrlHeld || Shift.testFlag(Qt::ControlModifier)) || !FileLoaded)
        return;
    if (Button == Qt::RightButton && RightLocatorButton != nullptr) {
        RightLocatorButton->move(X, RightLocatorButton->y());
        RightLocatorButtonMouseUp(Button, Shift, X, Y);
        RightLocatorButton->show();
    } else if (Button == Qt::LeftButton && LeftLocatorButton != nullptr) {
        LeftLocatorButton->move(X, LeftLocatorButton->y());
        LeftLocatorButtonMouseUp(Button, Shift, X, Y);
        LeftLocatorButton->show();
    }
}
