// The marker layer of the wave view (slice-point lines and icons, the cursor line, the stereo divider)
// over WaveImage, the build of SegmentList, and the copy of WaveImage onto the view. Main thread only;
// the points are read only while the window is idle.

#include "shell/MainWindow.h"

#include "platform/messages/MessageService.h"
#include "platform/threads/MainThread.h"
#include "platform/ui/GdiDraw.h"
#include "platform/ui/QtColors.h"
#include "shell/MouseTools.h"

#include <QTimer>

#include <algorithm>

namespace {

// The icon row of a point: the bottom of its lane (channel byte 2 the upper lane of a stereo sound).
int IconTop(int H, quint8 Channel)
{
    return H / std::max<int>(Channel, 1) - MarkerIconHeight + 1;
}

// Steps 1.1 to 1.6 of the marker pass.
void DrawMarkerLayer(TMainForm& F, int W, int H)
{
    plat::TGdiCanvas C(F.WaveImage);
    SegmentListCount = 0;
    ScanPending = false;
    C.PenColor = DisplayColourRgb(dcDivider);

    const qint32 Points = std::clamp(SlicePointCount, 0, MaxSlicePoints);
    quint32 Count = 0;
    for (qint32 K = 1; K <= Points; ++K) {
        TSlicePoint& Point = SlicePoints[K];
        if (Point.Channel == 0)
            Point.Channel = 1;
        if ((Point.Level > SensitivityThreshold && Point.Enabled == 1) || Point.Locked != 0)
            SegmentList[++Count] = Point;
        else if (Point.Enabled == 0 && ShowEnableIcons)
            C.Draw(MarkerColumn(Point.Position, W), IconTop(H, Point.Channel), F.Image3);
    }
    SegmentList[0].Position = 0;
    SegmentList[Count + 1].Position = SampleDataLength;
    SegmentList[Count + 1].Channel = 1;
    SegmentListCount = Count;

    const bool BothLanes = ChannelCount == 1 || LinkedChannels;
    for (quint32 I = 1; I <= Count; ++I) {
        const TSlicePoint& Boundary = SegmentList[I];
        if (!(ViewStart < Boundary.Position && static_cast<qint64>(Boundary.Position) < static_cast<qint64>(ViewEnd)))
            continue;
        const int X = MarkerColumn(Boundary.Position, W);
        if (Boundary.Locked ? ShowLockIcons : ShowPointIcons)
            C.Draw(X, IconTop(H, Boundary.Channel), Boundary.Locked ? F.Image2 : F.Image1);
        if (BothLanes) {
            C.MoveTo(X, 1);
            C.LineTo(X, H - 1);
        } else if (Boundary.Channel == 2) {
            C.MoveTo(X, 1);
            C.LineTo(X, H / 2 + 1);
        } else {
            C.MoveTo(X, H / 2);
            C.LineTo(X, H - 1);
        }
    }

    if (F.SelectionList.size() == 3) {
        C.PenColor = DisplayColourRgb(dcSelectedBackground);
        const int X = ViewColumn(static_cast<quint32>(F.SelStart), W);
        const int Top = (ChannelCount == 2 && F.ChannelMode == 2) ? H / 2 : 1;
        const int Bottom = (ChannelCount == 2 && F.ChannelMode == 1) ? H / 2 : H;
        C.MoveTo(X, Top);
        C.LineTo(X, Bottom);
    }

    if (ChannelCount == 2) {
        C.PenColor = qRgb(0, 0, 0);
        C.MoveTo(1, H / 2);
        C.LineTo(W - 1, H / 2);
    }
}

}  // namespace

void TMainForm::PaintMarkers()
{
    Q_ASSERT(plat::IsMainThread());
    if (WaveView == nullptr)
        return;
    const int W = WaveView->width();
    const int H = WaveView->height();
    const bool Idle = !Busy && !ScanRunning;
    if (FileLoaded && Idle) {
        try {
            DrawMarkerLayer(*this, W, H);
        } catch (...) {
            // A marker pass that fails leaves what it drew; the next paint starts again.
        }
    }

    QImage& Screen = WaveView->Canvas();
    if (ViewBitmap.size() != QSize(1, std::max(H, 0)))
        ViewBitmap = QImage(1, std::max(H, 0), QImage::Format_RGB32);
    plat::TGdiCanvas(ViewBitmap).CopyRect(QPoint(0, 0), Screen, QRect(PlayCursorX, 0, 1, H));
    plat::TGdiCanvas(Screen).CopyRect(QPoint(0, 0), WaveImage, QRect(0, 0, W, H));
    WaveView->Flush();

    PointsChanged = false;
    if (Idle) {
        // The warning is raised once for each time the array fills, after this paint has finished, so
        // that closing the box (which repaints) does not raise it again.
        if (SlicePointCount < MaxSlicePoints) {
            PointCapacityWarned = false;
        } else if (!PointCapacityWarned) {
            PointCapacityWarned = true;
            QTimer::singleShot(0, this, [] {
                plat::MessageDlg(QStringLiteral("Found points may exceed 8192;\r\nTry cutting the file into smaller pieces!"),
                                 plat::mtWarning, plat::mbOK);
            });
        }
    }
    PaintBars();
}
