// The segment bar (top of SegmentAndRegionBars) and the selected-segment strip (SelectedSegmentStrip) showing
// the selected segment within the visible range, the region bar (bottom of SegmentAndRegionBars) showing the
// visible range within the sound, their layout and the clicks of the segment bar and the strip. Main thread
// only.

#include "shell/RegionBar.h"

#include "engine/DocumentState.h"
#include "platform/rtl/SysUtils.h"
#include "platform/threads/MainThread.h"
#include "platform/ui/GdiDraw.h"
#include "platform/ui/QtColors.h"
#include "shell/MouseTools.h"
#include "shell/MainWindow.h"
#include "shell/ViewMenu.h"

#include <QAction>

#include <algorithm>

namespace {

enum TBarColour { bcBar = 6, bcSegment = 7, bcRegionBar = 8, bcRegionSegment = 9 };

constexpr int ShownSegmentBarHeight = 9;
constexpr int HiddenSegmentBarHeight = 1;
// SegmentAndRegionBars's height by [Selection Bar shown][Region Bar shown].
constexpr int BarBoxHeights[2][2] = {{0, 9}, {9, 17}};

// A rectangle as the control canvas draws it: filled with Colour, outlined by the black pen.
void Rectangle(QImage& Canvas, int Left, int Top, int Right, int Bottom, int Colour)
{
    plat::TGdiCanvas C(Canvas);
    C.BrushColor = DisplayColourRgb(Colour);
    C.FillRect(Left, Top, Right, Bottom);
    C.BrushColor = qRgb(0, 0, 0);
    C.FrameRect(Left, Top, Right, Bottom);
}

// Column of Position in a bar W columns wide that shows Length bytes from Origin.
int BarColumn(qint64 Position, qint64 Origin, qint64 Length, int W)
{
    if (Length <= 0)
        return 0;
    return static_cast<int>(
        plat::Round64(std::clamp(static_cast<double>(Position - Origin) / Length * W, -1.0e6, 1.0e6)));
}

void ToggleBar(TMainForm& Form, bool TMainForm::*Shown, QAction* TCoolViewPopup::*Item)
{
    Form.*Shown = !(Form.*Shown);
    if (CoolViewPopup != nullptr && CoolViewPopup->*Item != nullptr)
        (CoolViewPopup->*Item)->setChecked(Form.*Shown);
    Form.LayoutBars();
}

}  // namespace

void TMainForm::PaintBars()
{
    Q_ASSERT(plat::IsMainThread());
    if (PaintingBars || WaveView == nullptr || SegmentAndRegionBars == nullptr || SelectedSegmentStrip == nullptr)
        return;
    PaintingBars = true;
    struct TDone {
        bool& Flag;
        ~TDone() { Flag = false; }
    } Done{PaintingBars};

    const int W1 = WaveView->width();
    const int S = SegmentBarHeight;
    QImage& Bar = SegmentAndRegionBars->Canvas();
    QImage& Strip = SelectedSegmentStrip->Canvas();
    if (SelectionBarChecked) {
        Rectangle(Bar, 0, 0, SegmentAndRegionBars->width(), S, bcBar);
        Rectangle(Strip, 0, 0, SelectedSegmentStrip->width(), S, bcBar);
        const qint64 A = std::max<qint64>(SegmentStart, ViewStart);
        const qint64 B = std::min<qint64>(SegmentEnd, ViewEnd);
        // A segment that lies outside the visible range is not drawn.
        if (SegmentSelected && A <= B) {
            QImage& Target = ChannelCount == 2 && SegmentOneChannel ? Strip : Bar;
            Rectangle(Target, BarColumn(A, ViewStart, ViewLength, W1), 0, BarColumn(B, ViewStart, ViewLength, W1), S,
                      bcSegment);
        }
    }
    if (RegionBarChecked) {
        Rectangle(Bar, 0, S - 1, SegmentAndRegionBars->width(), SegmentAndRegionBars->height(), bcRegionBar);
        if (FileLoaded)
            Rectangle(Bar, BarColumn(ViewStart, 0, SampleDataLength, W1), S - 1,
                      BarColumn(ViewEnd, 0, SampleDataLength, W1), SegmentAndRegionBars->height(), bcRegionSegment);
    }
    SegmentAndRegionBars->Flush();
    SelectedSegmentStrip->Flush();
}

void TMainForm::BarsPaint()
{
    PaintBars();
}

void TMainForm::LayoutBars()
{
    Q_ASSERT(plat::IsMainThread());
    SegmentBarHeight = SelectionBarChecked ? ShownSegmentBarHeight : HiddenSegmentBarHeight;
    if (SegmentAndRegionBars != nullptr)
        SegmentAndRegionBars->resize(SegmentAndRegionBars->width(), BarBoxHeights[SelectionBarChecked][RegionBarChecked]);
    epImagePanel1Resize();
    PaintBars();
}

void TMainForm::SelectionBar1Click(QObject*)
{
    ToggleBar(*this, &TMainForm::SelectionBarChecked, &TCoolViewPopup::SelectionBar1);
}

void TMainForm::Regionbar1Click(QObject*)
{
    ToggleBar(*this, &TMainForm::RegionBarChecked, &TCoolViewPopup::Regionbar1);
}

void SegmentBarClick(TMainForm& Form, Qt::MouseButton Button, int X, quint8 Channel)
{
    SegmentChannel = Channel;
    ClickSoundX = SoundColumn(Form, X);
    if (Button == Qt::LeftButton)
        Form.PopUpZtsClick();
    else if (Button == Qt::RightButton)
        Form.PopUp11Click();
}

void TMainForm::SelectedSegmentStripMouseUp(Qt::MouseButton Button, Qt::KeyboardModifiers, int X, int)
{
    Q_ASSERT(plat::IsMainThread());
    if (!RegionMoved && FileLoaded && !MouseCommandsBlocked(*this))
        SegmentBarClick(*this, Button, X, 2);
    RegionMoved = false;
}
