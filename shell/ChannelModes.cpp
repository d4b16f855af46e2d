// The channel modes of a stereo sound ("L / R": one set of points per channel; "L + R": one set for
// both) and the View menu's channel switches. Main thread only.

#include "shell/ChannelButton.h"
#include "shell/LocatorButtons.h"
#include "shell/MainWindow.h"

#include "platform/threads/MainThread.h"
#include "shell/SensitivitySlider.h"
#include "shell/ViewMenu.h"
#include "shell/WaveOutputControl.h"

#include <QAction>
#include <QApplication>

#include <algorithm>
#include <cmath>
#include <vector>

namespace {

// Height of the selected-segment strip while the channels are handled separately.
// Wave-device monitor values.
constexpr quint8 MonitorRight = 1;
constexpr quint8 MonitorLeft = 2;
constexpr quint8 MonitorBoth = 3;

void CheckChannelItems()
{
    if (CoolViewPopup == nullptr)
        return;
    CoolViewPopup->LeftChannel->setChecked(true);
    CoolViewPopup->RightChannel->setChecked(true);
}

// The sensitivity slider one step down; its change handler works out the threshold again.
void NudgeSensitivity(TMainForm& Window)
{
    SetSensitivityPosition(Window, SensitivityPosition(Window) - 1);
}

// Linked points become one point per channel: each point is kept for the left channel (channel byte 2)
// and copied 2 bytes on for the right channel (channel byte 1). When the copies would not fit, only the
// first points keep theirs and the rest are dropped, so that both channels hold the same points; false
// then.
bool DoublePoints()
{
    const qint32 Count = std::clamp(SlicePointCount, 0, MaxSlicePoints);
    const qint32 Kept = std::min(Count, MaxSlicePoints / 2);
    for (qint32 I = 1; I <= Kept; ++I) {
        TSlicePoint& Left = SlicePoints[size_t(I)];
        TSlicePoint& Right = SlicePoints[size_t(Kept + I)];
        Right = Left;
        Right.Position = Left.Position + 2;
        Right.Channel = 1;
        Left.Channel = 2;
    }
    SlicePointCount = 2 * Kept;
    SortPoints();
    TSlicePoint& End = SlicePoints[size_t(SlicePointCount + 1)];
    End = TSlicePoint();
    End.Position = SampleDataLength;
    return Kept == Count;
}

// The points of both channels become one set: a point less than Spacing bytes after the previous one
// (kept or not) is dropped, and so is one whose frame already has a point; the rest move to their
// frame's start with channel byte 1. The start and end entries are written afresh.
void MergePoints(double Spacing)
{
    const qint32 Count = std::clamp(SlicePointCount, 0, MaxSlicePoints);
    std::vector<TSlicePoint> Kept;
    Kept.reserve(size_t(Count));
    qint64 Previous = 0;
    for (qint32 I = 1; I <= Count; ++I) {
        TSlicePoint Point = SlicePoints[size_t(I)];
        const qint64 Position = Point.Position;
        const auto Frame = qint32(StereoFrameStart(quint32(Point.Position)));
        if (double(Position - Previous) > Spacing && (Kept.empty() || Kept.back().Position != Frame)) {
            Point.Channel = 1;
            Point.Position = Frame;
            Kept.push_back(Point);
        }
        Previous = Position;
    }
    SlicePointCount = qint32(Kept.size());
    std::copy(Kept.begin(), Kept.end(), SlicePoints.begin() + 1);
    SortPoints();
    SlicePoints[0].Position = 0;
    SlicePoints[0].Channel = 1;
    TSlicePoint& End = SlicePoints[size_t(SlicePointCount + 1)];
    End.Position = SampleDataLength;
    End.Channel = 1;
}

}  // namespace

void TMainForm::LR1Click(QObject*)
{
    Q_ASSERT(plat::IsMainThread());
    if (Busy || ChannelCount != 2)
        return;
    const bool WasLinked = LinkedChannels;
    CheckChannelItems();
    NudgeSensitivity(*this);
    QApplication::setOverrideCursor(Qt::WaitCursor);
    SetWaveMonitor(*this, MonitorBoth);

    bool AllKept = true;
    if (WasLinked) {
        AllKept = DoublePoints();
        if (!Busy && SelectedSegmentStrip != nullptr) {
            SelectedSegmentStrip->resize(SelectedSegmentStrip->width(), TMainForm::SelectedSegmentStripHeight);
            SelectedSegmentStrip->show();
            epImagePanel1Resize();
        }
    }
    ShowChannelMode(*this, false);

    FirstChannel = 1;
    LastChannel = 2;
    if (WasLinked)
        TakeLocatorsFromButtons(*this);
    LinkedChannels = false;

    QApplication::restoreOverrideCursor();
    SensitivityChanged(*this);
    LayoutChanged = true;
    FormResize();
    epImagePanel1Resize();
    if (!AllKept)
        ReportPointLimit();
}

void TMainForm::LR2Click(QObject*)
{
    Q_ASSERT(plat::IsMainThread());
    if (Busy || ChannelCount != 2)
        return;
    ApplyLinkedChannels(false);
}

void TMainForm::ApplyLinkedChannels(bool FinderCall)
{
    Q_ASSERT(plat::IsMainThread());
    if (!PointsChanged) {
        CheckChannelItems();
        LinkedChannels = true;
        SetWaveMonitor(*this, MonitorBoth);
        FirstChannel = 1;
        LastChannel = 1;
    }
    NudgeSensitivity(*this);
    QApplication::setOverrideCursor(Qt::WaitCursor);
    ShowChannelMode(*this, true);
    if (SelectedSegmentStrip != nullptr) {
        SelectedSegmentStrip->hide();
        SelectedSegmentStrip->resize(SelectedSegmentStrip->width(), 0);
    }

    if (SlicePointCount > 0) {
        const int Width = WaveView != nullptr ? std::max(WaveView->width(), 1) : 1;
        MergePoints(double(SampleDataLength) / Width * (ChannelCount * 2));
        LoopStart = StereoFrameStart(LoopStart);
        LoopEnd = StereoFrameStart(LoopEnd);
        if (!FinderCall) {
            LayoutChanged = true;
            WaveNeedsRedraw = true;
            FormResize();
            epImagePanel1Resize();
        }
    }

    QApplication::restoreOverrideCursor();
    WaveViewPaint();
    LoopStart = StereoFrameStart(LoopStart);
    LoopEnd = StereoFrameStart(LoopEnd);
    SegmentList[0].Position = 0;
    SegmentList[0].Channel = 1;
    TSlicePoint& End = SegmentList[size_t(SegmentListEndEntry())];
    End.Channel = 1;
    End.Position = SampleDataLength;
    PointsChanged = false;
}

// ---- View menu: Left Channel and Right Channel ------------------------------------------------------------

namespace {

// One channel shown or hidden (Left: channel mode 1, monitor and point channel 2 when the other is
// hidden). At least one channel stays shown.
void ToggleChannel(TMainForm& Window, QAction* Item, bool Left)
{
    Item->setChecked(!Item->isChecked());
    QAction* Other = Left ? CoolViewPopup->RightChannel : CoolViewPopup->LeftChannel;
    if (!Item->isChecked() && !Other->isChecked()) {
        Item->setChecked(true);
        return;
    }

    if (Item->isChecked()) {
        SetWaveMonitor(Window, MonitorBoth);
        FirstChannel = 1;
        LastChannel = LinkedChannels ? 1 : 2;
    } else {
        // The other channel remains: the device plays it alone and the points are its own.
        SetWaveMonitor(Window, Left ? MonitorRight : MonitorLeft);
        FirstChannel = LastChannel = Left ? 2 : 1;
        const quint8 HiddenMode = Left ? 1 : 2;
        if (Window.SelectionList.size() == 4 && Window.ChannelMode == HiddenMode)
            Window.SetupSelections(Window.SelStart, 0);
        else if (Window.ChannelMode == 3)
            Window.ChannelMode = Left ? 2 : 1;
    }

    if (LinkedChannels)
        TakeLocatorsFromButtons(Window);
    WaveNeedsRedraw = true;
    Window.PaintWave();
}

}  // namespace

void TMainForm::LeftChannelClick(QObject*)
{
    Q_ASSERT(plat::IsMainThread());
    if (Busy || CoolViewPopup == nullptr)
        return;
    ToggleChannel(*this, CoolViewPopup->LeftChannel, true);
}

void TMainForm::RightChannelClick(QObject*)
{
    Q_ASSERT(plat::IsMainThread());
    if (Busy || CoolViewPopup == nullptr)
        return;
    ToggleChannel(*this, CoolViewPopup->RightChannel, false);
}
