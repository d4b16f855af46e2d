// The image panel and the controls in it, made with the main window, and the view's paint handler.
// Main thread only.

#include "shell/MainWindow.h"

#include "shell/PointIcons.h"
#include "shell/WavePopupMenu.h"
#include "platform/threads/MainThread.h"

#include <QAction>
#include <QResizeEvent>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

// Left offset in pixels, inside the panel, of the strip, the view and the bars.
constexpr int ViewLeft = 2;
constexpr int BarHeight = 17;  // segment bar and region bar both shown
constexpr int LocatorWidth = 19;
constexpr int LocatorHeight = 21;

QToolButton* MakeLocatorButton(QWidget* Parent, const QString& Name, const QString& Caption)
{
    auto* Button = new QToolButton(Parent);
    Button->setObjectName(Name);
    Button->setText(Caption);
    Button->setFixedSize(LocatorWidth, LocatorHeight);
    return Button;
}

}  // namespace

void TMainForm::CreateWaveView()
{
    Q_ASSERT(plat::IsMainThread());
    epImagePanel1 = new TImagePanel(centralWidget());
    epImagePanel1->setObjectName(QStringLiteral("epImagePanel1"));
    auto* Centre = new QVBoxLayout(centralWidget());
    Centre->setContentsMargins(0, 0, 0, 0);
    Centre->addWidget(epImagePanel1);

    SelectedSegmentStrip = new TWaveBox(epImagePanel1);
    SelectedSegmentStrip->setObjectName(QStringLiteral("SelectedSegmentStrip"));
    // The three boxes stack down the panel: the strip at 0, the view below it, and the bars at
    // strip height + 101, one pixel below the 100-high view.
    SelectedSegmentStrip->setGeometry(ViewLeft, 0, 100, SelectedSegmentStripHeight);
    WaveView = new TWaveBox(epImagePanel1);
    WaveView->setObjectName(QStringLiteral("WaveView"));
    WaveView->setGeometry(ViewLeft, SelectedSegmentStripHeight, 100, 100);
    // All painting of the view goes through WaveViewPaint.
    WaveView->OnPaint = [this] { WaveViewPaint(); };
    SegmentAndRegionBars = new TWaveBox(epImagePanel1);
    SegmentAndRegionBars->setObjectName(QStringLiteral("SegmentAndRegionBars"));
    SegmentAndRegionBars->setGeometry(ViewLeft, SelectedSegmentStripHeight + 101, 100, BarHeight);
    LeftLocatorButton = MakeLocatorButton(epImagePanel1, QStringLiteral("LeftLocatorButton"), QStringLiteral("L"));
    RightLocatorButton = MakeLocatorButton(epImagePanel1, QStringLiteral("RightLocatorButton"), QStringLiteral("R"));
    epImagePanel1->OnResize = [this] { epImagePanel1Resize(); };

    Image1 = SegmentBoundaryIcon();
    Image2 = LockedPointIcon();
    Image3 = DisabledPointIcon();
    // One-column images as tall as the view when it is made (100).
    ViewBitmap = QImage(1, WaveView->height(), QImage::Format_RGB32);
    CursorColumnBitmap = QImage(1, WaveView->height(), QImage::Format_RGB32);
    DisabledColumnBitmap = QImage(1, WaveView->height(), QImage::Format_RGB32);
    // Forces the first paint to rebuild the picture.
    WaveNeedsRedraw = true;

    // Makes a window-owned, disabled action that calls a member command. These four must exist
    // before TWavePopupMenu is built, because the popup adds them.
    auto MakeItem = [this](const QString& Name, const QString& Caption, void (TMainForm::*Command)()) {
        auto* Item = new QAction(Caption, this);
        Item->setObjectName(Name);
        Item->setEnabled(false);
        connect(Item, &QAction::triggered, this, [this, Command] { (this->*Command)(); });
        return Item;
    };
    PopUpZts = MakeItem(QStringLiteral("PopUpZts"), QStringLiteral("Zoom To Segment"), &TMainForm::PopUpZtsClick);
    PopupZin = MakeItem(QStringLiteral("PopupZin"), QStringLiteral("Zoom In"), &TMainForm::PopupZinClick);
    PopUpZout = MakeItem(QStringLiteral("PopUpZout"), QStringLiteral("Zoom Out"), &TMainForm::PopUpZoutClick);
    PopUp11 = MakeItem(QStringLiteral("PopUp11"), QStringLiteral("Zoom (1:1)"), &TMainForm::PopUp11Click);
    // Built after the zoom actions it adds and after WaveView, whose context-menu signal it
    // connects.
    PopupMenu1 = new TWavePopupMenu(*this);

    SuperTimer1 = new TThreadedTimer(this);
    SuperTimer1->setObjectName(QStringLiteral("SuperTimer1"));
    // Starts disabled, with an elapsed value of 3000 and idle thread priority.
    SuperTimer1->SetEnabled(false);
    SuperTimer1->SetElapsed(3000);
    SuperTimer1->SetThreadPriority(plat::tpIdle);
}

int TMainForm::WaveViewHeight() const
{
    // 0 before CreateWaveView has made the view.
    return WaveView != nullptr ? WaveView->height() : 0;
}

int TMainForm::WaveViewWidth() const
{
    return WaveView != nullptr ? WaveView->width() : 0;
}

void TMainForm::WaveViewPaint()
{
    // Nothing is painted while a slice scan runs; a pending scan is started instead of painting.
    if (ScanRunning)
        return;
    if (ScanPending) {
        StartSliceScan();
        return;
    }
    PaintWave();
}

void TMainForm::FormResize()
{
    // Only marks the layout as changed, and not while the window closes.
    if (!MainFormClosing)
        LayoutChanged = true;
}

void TMainForm::resizeEvent(QResizeEvent* Event)
{
    // The base class handles the event first, then the layout is flagged.
    QMainWindow::resizeEvent(Event);
    FormResize();
}
