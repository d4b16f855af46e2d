// Placement of the controls inside the image panel (strip, wave view, bars, locator buttons) and of
// the locator buttons along the visible range. Main thread only.

#include "shell/MainWindow.h"

#include "platform/rtl/SysUtils.h"
#include "platform/threads/MainThread.h"

#include <QLabel>
#include <QToolButton>

#include <algorithm>

namespace {

// Room for each status panel beyond its own width (the status bar's spacing), and for the size grip.
constexpr int StatusPanelSpacing = 8;
constexpr int SizeGripWidth = 20;

// Right of status panel 0 lie the other panels (five in the full edition, three in the smaller one),
// each at least as wide as its longest read-out.
int StatusPanelsWidth(const TMainForm& Form)
{
    int Width = SizeGripWidth;
    for (int N = 1; QLabel* Panel = Form.StatusPanel(N); ++N)
        Width += Panel->minimumWidth() + StatusPanelSpacing;
    return Width;
}

void ResizeColumnImage(QImage& Image, int Height)
{
    Image = QImage(1, std::max(Height, 0), QImage::Format_RGB32);
    Image.fill(Qt::white);
}

}  // namespace

void TMainForm::epImagePanel1Resize()
{
    Q_ASSERT(plat::IsMainThread());
    if (MainFormClosing || epImagePanel1 == nullptr)
        return;
    const QWidget& Panel = *epImagePanel1;
    const bool SeparateLanes = ChannelCount == 2 && !LinkedChannels;
    const int Top = SelectedSegmentStrip->y() + SelectedSegmentStrip->height() + (SeparateLanes ? 1 : 0);
    // A panel too small for the bars and buttons leaves the view without rows rather than inverted.
    const int Height = std::max(0, Panel.height() - SegmentAndRegionBars->height() - LeftLocatorButton->height() - Top - 6);
    const int Width = std::max(0, Panel.width() - 4);
    WaveView->setGeometry(WaveView->x(), Top, Width, Height);
    SegmentAndRegionBars->setGeometry(SegmentAndRegionBars->x(), Top + Height + 1, Width, SegmentAndRegionBars->height());
    const int ButtonTop = SegmentAndRegionBars->y() + SegmentAndRegionBars->height() + 2;
    LeftLocatorButton->move(LeftLocatorButton->x(), ButtonTop);
    RightLocatorButton->move(RightLocatorButton->x(), ButtonTop);
    SelectedSegmentStrip->resize(Width, SelectedSegmentStrip->height());

    if (FileLoaded) {
        ResizeColumnImage(ViewBitmap, Height);
        ResizeColumnImage(DisabledColumnBitmap, Height);
        CleanWaveImage = CleanWaveImage.isNull() ? QImage(Width, Height, QImage::Format_RGB32)
                                                 : CleanWaveImage.copy(0, 0, CleanWaveImage.width(), Height);
        PlaceLocatorButtons();
    } else {
        LeftLocatorButton->move(WaveView->x(), ButtonTop);
        RightLocatorButton->move(WaveView->x() + Width - RightLocatorButton->width(), ButtonTop);
    }

    // Panel 0 takes the room the other panels leave; it is only capped here, so that it never widens
    // the window.
    if (QLabel* Hint = StatusPanel(0))
        Hint->setMaximumWidth(std::max(0, width() - StatusPanelsWidth(*this)));

    if (isMaximized()) {
        WindowWidth = width();
        WindowHeight = height();
        WindowTop = y();
        WindowLeft = x();
    }
    LayoutChanged = true;
    WaveNeedsRedraw = true;
    WaveView->RequestRepaint();
}

void TMainForm::EditToolbarDockChanged()
{
    WaveNeedsRedraw = true;
    epImagePanel1Resize();
    PaintWave();
}

void TMainForm::PlaceLocatorButtons(bool FrameAlignedEnd)
{
    if (LeftLocatorButton == nullptr || WaveView == nullptr)
        return;
    const qint64 Start = ViewStart;
    const qint64 End = ViewEnd;
    const double W = WaveView->width();
    const int Left = WaveView->x();
    auto Column = [&](qint64 Position) {
        return static_cast<int>(plat::Round64(std::clamp((Position - Start) / static_cast<double>(ViewLength) * W,
                                                         -1.0e6, 1.0e6)));
    };
    const bool ShowL = ViewLength > 0 && Start <= LoopStart && LoopStart < End;
    const bool EndInView = FrameAlignedEnd ? LoopEnd / 4 * 4 <= End / 4 * 4 : LoopEnd <= End;
    const bool ShowR = ViewLength > 0 && Start < LoopEnd && EndInView;
    if (ShowL)
        LeftLocatorButton->move(Column(LoopStart) + Left, LeftLocatorButton->y());
    if (ShowR)
        RightLocatorButton->move(Column(LoopEnd) + Left - RightLocatorButton->width(), RightLocatorButton->y());
    LeftLocatorButton->setVisible(ShowL);
    RightLocatorButton->setVisible(ShowR);
}
