// The commands that change the visible range: Zoom To Segment, Zoom In, Zoom Out, Zoom (1:1) and the
// wheel, with the steps they share (clamp, frame alignment, zoom readout, play-cursor timing, cursor
// re-map, repaint, locators). Main thread only; each needs a loaded document and an idle window.

#include "shell/MainWindow.h"

#include "shell/Edition.h"
#include "shell/FileCommandSupport.h"
#include "shell/StatusReadouts.h"
#include "platform/rtl/SysUtils.h"
#include "platform/threads/MainThread.h"

#include <QAction>
#include <QLabel>
#include <QToolButton>
#include <QWheelEvent>

#include <algorithm>

namespace {

// Zoom In stops doubling at this factor and disables its item.
constexpr double MaxZoomFactor = 512;
// Zoom To Segment disables Zoom In when the factor is already at least this before it runs.
constexpr double ZoomInLimitForSegments = 128;
// One wheel step moves the view by this many columns' worth of bytes.
constexpr int WheelStep = 1000;
constexpr int WheelNotch = 120;

// The range before a command, for the cursor re-map.
struct TViewBefore {
    // The initializers read the globals when the object is built, so each command builds it before
    // the range changes.
    qint64 Start = ViewStart;
    qint64 Length = ViewLength;
};

bool CanChangeView(const TMainForm& Form)
{
    return FileLoaded && !Form.Busy && SampleDataLength > 0 && Form.WaveView != nullptr &&
           Form.WaveView->width() > 0;
}

void SetRange(qint64 Start, qint64 End)
{
    const qint64 Shortest = std::min<qint64>(MinViewFrames * DocumentFrameBytes(), SampleDataLength);
    if (End - Start < Shortest)
        End = Start + Shortest;
    if (Start < 0) {
        End -= Start;
        Start = 0;
    }
    if (End > SampleDataLength) {
        Start = std::max<qint64>(0, Start + SampleDataLength - End);
        End = SampleDataLength;
    }
    // Stereo starts are rounded down to a multiple of 4 bytes while the end stays, so the length
    // can grow by up to 3.
    if (ChannelCount == 2)
        Start = Start / 4 * 4;
    ViewStart = static_cast<qint32>(Start);
    ViewEnd = static_cast<quint32>(End);
    ViewLength = static_cast<qint32>(End - Start);
}

// Zoom In and Zoom Out: ZoomFactor's share of the sound around the column ClickSoundX of a view of the
// whole sound, in whole samples.
void CentreOnClick(const TMainForm& Form)
{
    // At 16 bits, 1000 columns, 400000 bytes, a click at 250 and factor 4: Centre is 50000 samples
    // and Half 25000, giving bytes 50000..150000.
    const double SampleBytes = BitsPerSample / 8.0;
    const double Centre = ClickSoundX / static_cast<double>(Form.WaveViewWidth()) * (SampleDataLength / SampleBytes);
    const double Half = SampleDataLength / (ZoomFactor * 2 * SampleBytes);
    const int Whole = BitsPerSample / 8;
    SetRange(plat::Round64(Centre - Half) * Whole, plat::Round64(Centre + Half) * Whole);
}

void SetFactorFromLength()
{
    // Taken from the length SetRange actually chose, so clamping shows in the factor: 400000 /
    // 100000 gives 4.
    ZoomFactor = static_cast<double>(SampleDataLength) / ViewLength;
}

QString FactorOneDecimal()
{
    return ZoomFactorText(ZoomFactor);
}

QString FactorWhole()
{
    return WholeZoomFactorText(ZoomFactor);
}

void SetTimerInterval(TMainForm& Form)
{
    Form.SuperTimer1->SetInterval(
        PlayCursorInterval(ViewLength, SampleRate, DocumentFrameBytes(), Form.WaveViewWidth(), CursorTickColumns));
}

void RemapPlayCursor(const TMainForm& Form, const TViewBefore& Before)
{
    const double W = Form.WaveViewWidth();
    // Maps the column to a byte in the old range and back to a column of the new one: at 1000
    // columns, column 500 of 0..100000 is byte 50000, column 200 of a view from 40000 of length
    // 50000.
    const double Column = (PlayCursorX / W * Before.Length + (Before.Start - ViewStart)) / ViewLength * W;
    // A cursor outside the new view lands below 0 or past the width; the clamp keeps it within
    // qint32 before the cast.
    PlayCursorX = static_cast<qint32>(plat::Round64(std::clamp(Column, -1.0e6, 1.0e6)));
}

// Tick columns, timer interval, cursor re-map.
void RetimePlayCursor(TMainForm& Form, const TViewBefore& Before, bool ChooseTickColumns)
{
    // Tick columns come first because the timer interval below is computed from them.
    if (ChooseTickColumns)
        CursorTickColumns = CursorTickColumnsFor(ViewLength, SampleRate, DocumentFrameBytes());
    SetTimerInterval(Form);
    RemapPlayCursor(Form, Before);
}

void ShowZoomedRange(TMainForm& Form, bool FrameAlignedEnd = false)
{
    WaveNeedsRedraw = true;
    Form.PaintWave();
    Form.PaintBars();
    Form.PlaceLocatorButtons(FrameAlignedEnd);
}

void SetZoomReadout(TMainForm& Form, const QString& Text)
{
    // The smaller edition has no selection end and length panels; its zoom factor takes panel 3.
    if (QLabel* Panel = Form.StatusPanel(CurrentEdition().SelectionStatusPanels ? 5 : 3))
        Panel->setText(Text);
}

void EnableItem(QAction* Item, bool Enabled)
{
    if (Item != nullptr)
        Item->setEnabled(Enabled);
}

}  // namespace

// Zooms to the segment under SegmentPickX, from its boundary entry to the next entry of the same
// channel.
void TMainForm::PopUpZtsClick()
{
    Q_ASSERT(plat::IsMainThread());
    if (!CanChangeView(*this))
        return;
    const TViewBefore Before;
    DragActive = false;
    EnableItem(PopUpZout, true);
    if (ZoomFactor >= ZoomInLimitForSegments)
        EnableItem(PopupZin, false);

    // The entry after the last segment, kept inside the array; it and entry 0 become bounds at the
    // data's ends, so both searches find an entry.
    const quint32 EndEntry = std::min<quint32>(SegmentListCount + 1, SlicePointEntries - 1);
    if (ChannelCount == 1 || LinkedChannels) {
        SegmentList[0].Position = 0;
        SegmentList[EndEntry].Position = SampleDataLength;
    } else {
        // For SegmentChannel 1, B is 1 and the bounds are 2 and SampleDataLength - 2; for 2 they
        // are 0 and SampleDataLength.
        const int B = 2 - SegmentChannel;
        SegmentList[0].Position = 2 * B;
        SegmentList[EndEntry].Position = SampleDataLength - 2 * B;
    }
    SegmentList[0].Channel = SegmentChannel;
    SegmentList[EndEntry].Channel = SegmentChannel;

    const double Pick = SegmentPickX / static_cast<double>(WaveViewWidth()) * ViewLength + ViewStart;
    quint32 First = 0;
    // Counts down from EndEntry to 0; the last entry of the channel at or before Pick wins.
    for (quint32 I = EndEntry + 1; I-- > 0;) {
        if (SegmentList[I].Channel == SegmentChannel && SegmentList[I].Position <= Pick) {
            First = I;
            break;
        }
    }
    quint32 Last = EndEntry;
    // The next entry of First's channel ends the range; without one it is EndEntry.
    for (quint32 I = First + 1; I <= EndEntry; ++I) {
        if (SegmentList[I].Channel == SegmentList[First].Channel) {
            Last = I;
            break;
        }
    }
    SetRange(SegmentList[First].Position / 4 * 4, SegmentList[Last].Position / 4 * 4);
    CurrentSegmentIndex = SelectedSegmentIndex;
    // A non-zero SegmentEnd also offers saving the selection and enables SelectedButton.
    if (SegmentEnd != 0) {
        filecmd::SetItemEnabled(QStringLiteral("SaveSelectItem"), true);
        SegmentSelected = true;
        if (SelectedButton != nullptr)
            SelectedButton->setEnabled(true);
    }

    SetFactorFromLength();
    SetZoomReadout(*this, FactorOneDecimal());
    RetimePlayCursor(*this, Before, true);
    ShowZoomedRange(*this, true);
}

void TMainForm::PopupZinClick()
{
    Q_ASSERT(plat::IsMainThread());
    if (!CanChangeView(*this))
        return;
    const TViewBefore Before;
    DragActive = false;
    // Only the requested factor; SetFactorFromLength below replaces it with what the range gives.
    ZoomFactor *= 2;
    if (ZoomFactor > MaxZoomFactor) {
        ZoomFactor = MaxZoomFactor;
        EnableItem(PopupZin, false);
    }
    EnableItem(PopUpZout, true);
    CentreOnClick(*this);
    SetFactorFromLength();
    SetZoomReadout(*this, FactorWhole());
    RetimePlayCursor(*this, Before, true);
    ShowZoomedRange(*this);
    if (Playing)
        SuperTimer1->SetEnabled(true);
}

void TMainForm::PopUpZoutClick()
{
    Q_ASSERT(plat::IsMainThread());
    if (!CanChangeView(*this))
        return;
    const TViewBefore Before;
    DragActive = false;
    EnableItem(PopupZin, true);
    // Halves with rounding: 8 becomes 4, while 2 becomes 1 and takes the whole-sound branch.
    ZoomFactor = static_cast<double>(plat::Round64(ZoomFactor / 2));
    if (ZoomFactor >= 2) {
        CentreOnClick(*this);
    } else {
        SetRange(0, SampleDataLength);
        ZoomFactor = 1;
    }
    SetFactorFromLength();
    SetZoomReadout(*this, FactorOneDecimal());
    // Exactly 1 only when the view covers all the data.
    if (ZoomFactor == 1.0)
        EnableItem(PopUpZout, false);
    RetimePlayCursor(*this, Before, true);
    ShowZoomedRange(*this);
}

void TMainForm::PopUp11Click()
{
    Q_ASSERT(plat::IsMainThread());
    if (!CanChangeView(*this))
        return;
    const TViewBefore Before;
    DragActive = false;
    SetRange(0, SampleDataLength);
    SetFactorFromLength();
    SetZoomReadout(*this, FactorOneDecimal());
    RetimePlayCursor(*this, Before, true);
    EnableItem(PopupZin, true);
    ShowZoomedRange(*this);
    if (Playing)
        SuperTimer1->SetEnabled(true);
}

void TMainForm::ToolbarButton973Click()
{
    if (FileLoaded)
        PopUp11Click();
}

void TMainForm::FormMouseWheelUp()
{
    ScrollView(true);
}

void TMainForm::FormMouseWheelDown()
{
    ScrollView(false);
}

void TMainForm::ScrollView(bool Forward)
{
    Q_ASSERT(plat::IsMainThread());
    if (!CanChangeView(*this))
        return;
    const TViewBefore Before;
    DragActive = false;
    // Bytes per column times WheelStep: a 100000-byte view on 1000 columns moves 100000 bytes per
    // step; SetRange stops it at either end.
    const qint64 Move = static_cast<qint64>(ViewLength / WaveViewWidth()) * (Forward ? WheelStep : -WheelStep);
    SetRange(ViewStart + Move, static_cast<qint64>(ViewEnd) + Move);
    RetimePlayCursor(*this, Before, false);
    ShowZoomedRange(*this);
    if (Playing)
        SuperTimer1->SetEnabled(true);
}

void TMainForm::wheelEvent(QWheelEvent* Event)
{
    // One wheel notch is one step; a fine-grained wheel adds up to whole notches.
    WheelDeltaRemainder += Event->angleDelta().y();
    // Each full notch in the running total is one step; two deltas of 60 make one step and leave
    // 0.
    while (WheelDeltaRemainder >= WheelNotch) {
        WheelDeltaRemainder -= WheelNotch;
        FormMouseWheelUp();
    }
    while (WheelDeltaRemainder <= -WheelNotch) {
        WheelDeltaRemainder += WheelNotch;
        FormMouseWheelDown();
    }
    Event->accept();
}
