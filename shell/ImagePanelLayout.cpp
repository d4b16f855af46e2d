// Placement of the controls inside the image panel (strip, wave view, bars, locator buttons) and of
// the locator buttons along the visible range. Main thread only.

#include "shell/MainWindow.h"

#include "shell/Edition.h"
#include "platform/rtl/SysUtils.h"
#include "platform/threads/MainThread.h"

#include <QLabel>
#include <QToolButton>

#include <algorithm>

namespace {

// Right of status panel 0 lie the other panels: five in the full edition, three in the smaller one.
int StatusPanelsWidth()
{
    return CurrentEdition().SelectionStatusPanels ? 420 : 280;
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
    const int Top = Paintbox3->y() + Paintbox3->height() + (SeparateLanes ? 1 : 0);
    // A panel too small for the bars and buttons leaves the view without rows rather than inverted.
    const int Height = std::max(0, Panel.height() - PaintBox2->height() - Button19->height() - Top - 6);
    const int Width = std::max(0, Panel.width() - 4);
    Paintbox1->setGeometry(Paintbox1->x(), Top, Width, Height);
    PaintBox2->setGeometry(PaintBox2->x(), Top + Height + 1, Width, PaintBox2->height());
    const int ButtonTop = PaintBox2->y() + PaintBox2->height() + 2;
    Button19->move(Button19->x(), ButtonTop);
    Button21->move(Button21->x(), ButtonTop);
    Paintbox3->resize(Width, Paintbox3->height());

    if (FileLoaded) {
        ResizeColumnImage(ViewBitmap, Height);
        ResizeColumnImage(DisabledColumnBitmap, Height);
        CleanWaveImage = CleanWaveImage.isNull() ? QImage(Width, Height, QImage::Format_RGB32)
                                                 : CleanWaveImage.copy(0, 0, CleanWaveImage.width(), Height);
        PlaceLocatorButtons();
    } else {
        Button19->move(Paintbox1->x(), ButtonTop);
        Button21->move(Paintbox1->x() + Width - Button21->width(), ButtonTop);
    }

    // Panel 0 takes the room the other panels leave; it is only capped here, so that it never widens
    // the window.
    if (QLabel* Hint = StatusPanel(0))
        Hint->setMaximumWidth(std::max(0, width() - StatusPanelsWidth()));

    if (isMaximized()) {
        WindowWidth = width();
        WindowHeight = height();
        WindowTop = y();
        WindowLeft = x();
    }
    LayoutChanged = true;
    WaveNeedsRedraw = true;
    Paintbox1->RequestRepaint();
}

void TMainForm::Panel2DockChanged()
{
    WaveNeedsRedraw = true;
    epImagePanel1Resize();
    PaintWave();
}

void TMainForm::PlaceLocatorButtons(bool FrameAlignedEnd)
{
    if (Button19 == nullptr || Paintbox1 == nullptr)
        return;
    const qint64 Start = ViewStart;
    const qint64 End = ViewEnd;
    const double W = Paintbox1->width();
    const int Left = Paintbox1->x();
    auto Column = [&](qint64 Position) {
        return static_cast<int>(plat::Round64(std::clamp((Position - Start) / static_cast<double>(ViewLength) * W,
                                                         -1.0e6, 1.0e6)));
    };
    const bool ShowL = ViewLength > 0 && Start <= LoopStart && LoopStart < End;
    const bool EndInView = FrameAlignedEnd ? LoopEnd / 4 * 4 <= End / 4 * 4 : LoopEnd <= End;
    const bool ShowR = ViewLength > 0 && Start < LoopEnd && EndInView;
    if (ShowL)
        Button19->move(Column(LoopStart) + Left, Button19->y());
    if (ShowR)
        Button21->move(Column(LoopEnd) + Left - Button21->width(), Button21->y());
    Button19->setVisible(ShowL);
    Button21->setVisible(ShowR);
}
