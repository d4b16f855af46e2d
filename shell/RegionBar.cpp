// The mouse on SegmentAndRegionBars: a click in the segment bar zooms; in the region bar a left press outside
// the visible range pages it at the release, a left drag moves it, a right drag redraws it between the edge
// farther from the press and the mouse. Main thread only.

#include "shell/RegionBar.h"

#include "engine/DocumentState.h"
#include "platform/rtl/SysUtils.h"
#include "platform/threads/MainThread.h"
#include "shell/Edition.h"
#include "shell/MouseTools.h"
#include "shell/StatusReadouts.h"
#include "shell/MainWindow.h"
#include "shell/ToolCursors.h"

#include <algorithm>

bool RegionDrag = false;
bool RegionJumped = false;
bool RegionMoved = false;
qint32 RegionGrabOffset = 0;

namespace {

// The shortest visible range a right drag leaves, in bytes.
constexpr qint64 ShortestRegion = 4;
constexpr int ZoomCursor = 4;

qint64 RoundedDown(qint64 Value, qint64 Step)
{
    return Step * (Value / Step);
}

// Bar column P / SampleDataLength x Width, rounded.
qint64 BarColumn(qint64 Position, int Width)
{
    return plat::Round64(static_cast<double>(Position) / SampleDataLength * Width);
}

// Byte position of bar column X in a bar Width columns wide showing the whole sound.
qint64 BarPosition(double X, int Width)
{
    return Width > 0 ? plat::Round64(X / Width * SampleDataLength) : 0;
}

// The visible range Start..Start + Length, brought inside the sound: a start before 0 goes to 0 with
// the length kept, an empty range becomes ShortestRegion long, an end past the sound moves the range
// back to end there; a stereo range starts on a frame.
void SetRegionRange(qint64 Start, qint64 Length)
{
    Length = std::max<qint64>(Length, 0);
    if (Start < 0)
        Start = 0;
    if (Length == 0)
        Length = ShortestRegion;
    if (Start + Length > SampleDataLength)
        Start = std::max<qint64>(0, SampleDataLength - Length);
    if (ChannelCount == 2)
        Start = RoundedDown(Start, 4);
    const qint64 End = std::min<qint64>(Start + Length, SampleDataLength);
    ViewStart = static_cast<qint32>(Start);
    ViewEnd = static_cast<quint32>(End);
    ViewLength = static_cast<qint32>(End - Start);
}

void ShowZoomFactor(TMainForm& Form)
{
    ZoomFactor = static_cast<double>(SampleDataLength) / ViewLength;
    const int Panel = CurrentEdition().SelectionStatusPanels ? 5 : 3;
    Form.SetStatusText(Panel, WholeZoomFactorText(ZoomFactor));
}

void ShowNewRange(TMainForm& Form)
{
    Form.PlaceLocatorButtons();
    WaveNeedsRedraw = true;
    Form.PaintWave();
}

}  // namespace

void TMainForm::SegmentAndRegionBarsMouseDown(Qt::MouseButton Button, Qt::KeyboardModifiers, int X, int Y)
{
    Q_ASSERT(plat::IsMainThread());
    const bool Left = Button == Qt::LeftButton;
    if ((!Left && Button != Qt::RightButton) || !FileLoaded || SampleDataLength <= 0 || MouseCommandsBlocked(*this))
        return;
    // The segment bar acts at the release.
    if (Y <= SegmentAndRegionBars->height() / 2 && SelectionBarChecked)
        return;
    RegionDrag = true;
    RegionJumped = false;
    const int W1 = WaveView->width();
    if (Left) {
        const qint64 Frame = 2 * ChannelCount;
        if (X < RoundedDown(BarColumn(ViewStart, W1), Frame)) {
            ViewStart -= ViewLength;
            RegionJumped = true;
        } else if (X > RoundedDown(BarColumn(ViewEnd, W1), Frame)) {
            ViewStart += ViewLength;
            RegionJumped = true;
        } else {
            RegionGrabOffset = static_cast<qint32>(X - RoundedDown(BarColumn(ViewStart, W1), 4));
        }
    } else {
        RegionCaptured = true;
        // Qt keeps sending the moves and the release to the bar that took the press.
        SegmentAndRegionBars->setCursor(ScreenCursor(ZoomCursor));
        const int BarWidth = SegmentAndRegionBars->width();
        const double Middle = (ViewStart + ViewLength / 2.0) / SampleDataLength * BarWidth;
        const qint64 Anchor = X < Middle ? static_cast<qint64>(ViewEnd) : ViewStart;
        RegionEdgeX = static_cast<qint32>(plat::Round64(BarWidth * (static_cast<double>(Anchor) / SampleDataLength)));
    }
}

void TMainForm::SegmentAndRegionBarsMouseMove(Qt::KeyboardModifiers, int X, int)
{
    Q_ASSERT(plat::IsMainThread());
    SegmentPickX = X;
    if (ChosenTool(*this) == TMouseTool::AddPoint)
        RestoreGuideColumn(*this);
    if (!RegionDrag || RegionJumped || !FileLoaded || SampleDataLength <= 0)
        return;
    const qint64 OldStart = ViewStart;
    const qint64 OldEnd = ViewEnd;
    const int W1 = WaveView->width();
    if (RegionCaptured) {
        const int BarWidth = SegmentAndRegionBars->width();
        const int At = std::clamp(X, 0, W1);
        const qint64 Position = RoundedDown(BarPosition(At, BarWidth), 4);
        if (At < RegionEdgeX)
            SetRegionRange(Position, static_cast<qint64>(ViewEnd) - Position);
        else
            SetRegionRange(ViewStart, Position - ViewStart);
    } else {
        const qint64 Frame = 2 * ChannelCount;
        SetRegionRange(RoundedDown(BarPosition(X - RegionGrabOffset, W1), Frame), ViewLength);
    }
    RegionMoved = true;
    if (RegionCaptured)
        ShowZoomFactor(*this);
    // A right drag that moves one edge changes the bars only; the view follows at its next render.
    if (ViewStart != OldStart && static_cast<qint64>(ViewEnd) != OldEnd)
        ShowNewRange(*this);
    PaintBars();
}

void TMainForm::SegmentAndRegionBarsMouseUp(Qt::MouseButton Button, Qt::KeyboardModifiers, int X, int)
{
    Q_ASSERT(plat::IsMainThread());
    if (FileLoaded && !MouseCommandsBlocked(*this)) {
        if (!RegionDrag && !RegionMoved && !RegionJumped && SelectionBarChecked)
            SegmentBarClick(*this, Button, X, 1);
        if (RegionDrag && RegionJumped) {
            SetRegionRange(ViewStart, ViewLength);
            RegionMoved = true;
            ShowNewRange(*this);
        }
    }
    if (SegmentAndRegionBars != nullptr)
        SegmentAndRegionBars->unsetCursor();
    PaintBars();
    RegionMoved = RegionDrag = RegionJumped = false;
    RegionCaptured = false;
}
