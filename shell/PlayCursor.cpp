// The play cursor on the wave view: where it stands, its tick, and its column taken off the screen.
// Main thread only; the tick runs there too (SuperTimer1 posts it).

#include "shell/PlayCursor.h"

#include "engine/WaveDevice.h"
#include "platform/rtl/SysUtils.h"
#include "platform/ui/GdiDraw.h"
#include "shell/MainWindow.h"
#include "shell/WaveView.h"

#include <algorithm>
#include <cmath>

namespace {

// The cursor timer's interval while no cursor runs.
// Columns far outside the view are clipped anyway; this keeps them in integer range.

// Keeps the clean column under PlayCursorX in ViewBitmap.
void KeepCleanColumn(TMainForm& Window)
{
    const int H = Window.WaveViewHeight();
    // The one-pixel image is remade only when the view height changed; a height of zero still gets
    // one row, so the image stays valid.
    if (Window.ViewBitmap.size() != QSize(1, H))
        Window.ViewBitmap = QImage(1, std::max(H, 1), QImage::Format_RGB32);
    // Without a rendered wave image, ViewBitmap keeps whatever column it held before.
    if (!Window.WaveImage.isNull())
        plat::TGdiCanvas(Window.ViewBitmap).CopyRect(QPoint(0, 0), Window.WaveImage, QRect(PlayCursorX, 0, 1, H));
}

void InvertCursorColumn(TMainForm& Window, int Margin)
{
    QImage& Screen = Window.WaveView->Canvas();
    // A column outside the canvas, such as a position beyond the view, draws nothing.
    if (PlayCursorX < 0 || PlayCursorX >= Screen.width())
        return;
    const int Bottom = std::min(Screen.height(), Window.WaveViewHeight() - Margin);
    for (int Y = std::max(Margin, 0); Y < Bottom; ++Y)
        Screen.setPixel(PlayCursorX, Y, Screen.pixel(PlayCursorX, Y) ^ 0x00FFFFFFu);
}

}  // namespace

qint32 PlayCursorColumn(qint64 Position, int Width)
{
    if (ViewLength <= 0 || Width <= 0)
        return 0;
    // Example: ViewStart 1000, ViewLength 4000, Width 400 and Position 3000 give 2000 / 4000 x 400
    // = 200.
    const double Column = static_cast<double>(Position - ViewStart) / ViewLength * Width;
    return ColumnInRange(Column);
}

qint64 PlayPositionInRegion(quint32 RegionStart, qint32 RegionLength, quint32 DevicePosition)
{
    if (RegionLength <= 0)
        return RegionStart;
    // Loops wrap: RegionStart 5000, RegionLength 2000 and device position 4500 give 5000 + 4500
    // mod 2000 = 5500.
    return qint64(RegionStart) + DevicePosition % quint32(RegionLength);
}

void RestoreCursorColumn(TMainForm& Window, int Margin)
{
    if (Window.WaveView == nullptr || Window.WaveImage.isNull())
        return;
    const int Rows = Window.WaveViewHeight() - 2 * Margin;
    // The view is too short for both margins, so there is no row to copy.
    if (Rows <= 0)
        return;
    plat::TGdiCanvas(Window.WaveView->Canvas())
        .CopyRect(QPoint(PlayCursorX, Margin), Window.WaveImage, QRect(PlayCursorX, Margin, 1, Rows));
    Window.WaveView->Flush();
}

void HaltCursorTimer(TMainForm& Window)
{
    // Only a running timer is halted; a stopped one leaves LoopPlaying, Playing and its interval
    // untouched.
    if (Window.SuperTimer1 == nullptr || !Window.SuperTimer1->Enabled())
        return;
    Window.LoopPlaying = false;
    Window.SuperTimer1->SetEnabled(false);
    Playing = false;
    Window.SuperTimer1->SetInterval(TMainForm::CursorIdleInterval);
}

void PrepareCursor(TMainForm& Window, qint32 Column)
{
    const int W = Window.WaveView != nullptr ? Window.WaveView->width() : 0;
    CursorTickColumns = CursorTickColumnsFor(ViewLength, SampleRate, DocumentFrameBytes());
    // The old cursor must go before PlayCursorX moves, because restoring works at the current
    // PlayCursorX.
    RestoreCursorColumn(Window, 1);
    if (Window.SuperTimer1 != nullptr)
        Window.SuperTimer1->SetInterval(
            PlayCursorInterval(ViewLength, SampleRate, DocumentFrameBytes(), W, CursorTickColumns));
    PlayCursorX = Column;
    KeepCleanColumn(Window);
}

void RunCursor(TMainForm& Window)
{
    if (Window.SuperTimer1 != nullptr)
        Window.SuperTimer1->SetEnabled(true);
    Playing = true;
}

void TMainForm::SuperTimer1Timer(QObject*)
{
    if (waveAudio1 == nullptr || WaveView == nullptr || WaveImage.isNull())
        return;
    // The cursor is erased at its old column before the device position is read and the new column
    // is computed.
    RestoreCursorColumn(*this, 1);
    const quint32 DevicePosition = waveAudio1->GetPlayPosition();
    PlayCursorX =
        PlayCursorColumn(PlayPositionInRegion(PlayRegionStart, PlayRegionLength, DevicePosition), WaveView->width());
    KeepCleanColumn(*this);
    // A column or device position of 0 leaves the cursor undrawn for this tick, though its clean
    // column is still kept.
    if (PlayCursorX != 0 && DevicePosition != 0) {
        InvertCursorColumn(*this, 1);
        WaveView->Flush();
    }
}
