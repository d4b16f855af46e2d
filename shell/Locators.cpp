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

qint32 EndEntry()
{
    return static_cast<qint32>(std::min<quint32>(SegmentListCount, MaxSlicePoints)) + 1;
}

qint64 Boundary(qint32 Index)
{
    return SegmentList[size_t(Index)].Position;
}

qint64 Frame4(qint64 Position)
{
    return Position - Position % 4;
}

// The boundary L snaps to from byte position C: of the two boundaries around C (the search ends at the
// first boundary at or beyond R), the later one when C lies beyond their midpoint, else the earlier;
// never one at or beyond R's frame.
qint64 LeftLocatorBoundary(qint64 C)
{
    const qint32 Last = EndEntry();
    qint32 K = 0;
    while (K < Last && Boundary(K) < C && Boundary(K) < qint64(LoopEnd))
        ++K;
    K = std::max(K, 1);
    qint32 Chosen = (Boundary(K) - Boundary(K - 1)) / 2 + Boundary(K - 1) < C ? K : K - 1;
    if (Chosen > 0 && Frame4(Boundary(Chosen)) >= Frame4(LoopEnd))
        --Chosen;
    return Boundary(Chosen);
}

// The boundary R snaps to from byte position C, the mirror of L's rule (the search runs down and ends
// at the first boundary at or before L); never one at or before L's frame, never beyond the sound.
qint64 RightLocatorBoundary(qint64 C)
{
    const qint32 Last = EndEntry();
    qint32 K = Last - 1;
    while (K > 0 && Boundary(K) > C && Boundary(K) > qint64(LoopStart))
        --K;
    qint32 Chosen = (Boundary(K + 1) - Boundary(K)) / 2 + Boundary(K) < C ? K + 1 : K;
    if (Chosen < Last && Frame4(Boundary(Chosen)) <= Frame4(LoopStart))
        ++Chosen;
    return std::min<qint64>(Boundary(Chosen), SampleDataLength);
}

// The byte position of view column X (relative to the view's left edge).
qint64 PositionOfColumn(const TMainForm& F, int X)
{
    const int W = F.Paintbox1->width();
    return W > 0 ? plat::Round64(double(X) / W * ViewLength + ViewStart) : ViewStart;
}

// The column offset of byte position P from the view's left edge.
int ColumnOfPosition(const TMainForm& F, qint64 Position)
{
    return ViewLength > 0 ? plat::Round(double(Position - ViewStart) / ViewLength * F.Paintbox1->width()) : 0;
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
        F.Button20Click(&F);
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
        Left = std::max(Left, F.Paintbox1->x());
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
        const bool Left = Watched == FWindow.Button19;
        if (Watched == FWindow.epImagePanel1) {
            if (Type == QEvent::MouseButtonRelease)
                FWindow.epImagePanel1MouseUp(Mouse->button(), Mouse->modifiers(), X, Y);
            return false;
        }
        if (!Left && Watched != FWindow.Button21)
            return false;
        switch (Type) {
        case QEvent::MouseButtonPress:
            Left ? FWindow.Button19MouseDown(Mouse->button(), Mouse->modifiers(), X, Y)
                 : FWindow.Button21MouseDown(Mouse->button(), Mouse->modifiers(), X, Y);
            break;
        case QEvent::MouseMove:
            Left ? FWindow.Button19MouseMove(Mouse->buttons(), Mouse->modifiers(), X, Y)
                 : FWindow.Button21MouseMove(Mouse->buttons(), Mouse->modifiers(), X, Y);
            break;
        default:
            Left ? FWindow.Button19MouseUp(Mouse->button(), Mouse->modifiers(), X, Y)
                 : FWindow.Button21MouseUp(Mouse->button(), Mouse->modifiers(), X, Y);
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
         {static_cast<QWidget*>(F.Button19), static_cast<QWidget*>(F.Button21), static_cast<QWidget*>(F.epImagePanel1)})
        if (Control != nullptr)
            Control->installEventFilter(Mouse);
    for (QToolButton* Locator : {F.Button19, F.Button21}) {
        if (Locator == nullptr)
            continue;
        const QString Hint = Locator == F.Button19 ? QStringLiteral("Click and drag to set left locator position")
                                                   : QStringLiteral("Click and drag to set right locator position");
        Locator->setToolTip(Hint);
        Locator->setStatusTip(Hint);
    }
}

void TMainForm::Button19MouseDown(Qt::MouseButton Button, Qt::KeyboardModifiers, int X, int)
{
    if (Button != Qt::LeftButton)
        return;
    LocatorDrag = true;
    LocatorPressX = X;
}

void TMainForm::Button21MouseDown(Qt::MouseButton Button, Qt::KeyboardModifiers Shift, int X, int Y)
{
    Button19MouseDown(Button, Shift, X, Y);
}

void TMainForm::Button19MouseMove(Qt::MouseButtons, Qt::KeyboardModifiers, int X, int)
{
    DragLocator(*this, Button19, X, true);
}

void TMainForm::Button21MouseMove(Qt::MouseButtons, Qt::KeyboardModifiers, int X, int)
{
    DragLocator(*this, Button21, X, false);
}

void TMainForm::Button19MouseUp(Qt::MouseButton, Qt::KeyboardModifiers, int, int)
{
    LocatorDrag = false;
    if (!FileLoaded || Paintbox1 == nullptr || Button19 == nullptr)
        return;
    const qint64 Position = LeftLocatorBoundary(PositionOfColumn(*this, Button19->x() - Paintbox1->x()));
    Button19->move(ColumnOfPosition(*this, Position) + Paintbox1->x(), Button19->y());
    LoopStart = static_cast<quint32>(Position);
    if (LocatorsSetSelection())
        SelStart = static_cast<qint32>(LoopStart);
    UpdateTempo();
    AfterLocatorMoved(*this);
}

void TMainForm::Button21MouseUp(Qt::MouseButton, Qt::KeyboardModifiers, int, int)
{
    LocatorDrag = false;
    if (!FileLoaded || Paintbox1 == nullptr || Button21 == nullptr)
        return;
    const qint64 Position =
        RightLocatorBoundary(PositionOfColumn(*this, Button21->x() + Button21->width() - Paintbox1->x()));
    Button21->move(ColumnOfPosition(*this, Position) + Paintbox1->x() - Button21->width(), Button21->y());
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
    if (Button == Qt::RightButton && Button21 != nullptr) {
        Button21->move(X, Button21->y());
        Button21MouseUp(Button, Shift, X, Y);
        Button21->show();
    } else if (Button == Qt::LeftButton && Button19 != nullptr) {
        Button19->move(X, Button19->y());
        Button19MouseUp(Button, Shift, X, Y);
        Button19->show();
    }
}
