// The sound layer of the wave view: background, selection shading, centre lines and the waveform,
// rendered into WaveImage from the sample store (zoomed in) or the peak cache (zoomed out) and kept in
// CleanWaveImage. Main thread only; never reads the store or the cache while the window is busy.

#include "shell/MainWindow.h"

#include "shell/Edition.h"
#include "shell/ViewMenu.h"
#include "platform/rtl/SysUtils.h"
#include "platform/threads/MainThread.h"
#include "platform/ui/GdiDraw.h"
#include "platform/ui/QtColors.h"

#include <QAction>
#include <QtEndian>

#include <algorithm>
#include <cmath>

namespace {

// The smaller edition shows the selection through the trace colour only.
bool ShadesSelection()
{
    return CurrentEdition().ProductName == OstrelEdition.ProductName;
}

// Both View menu channel items checked; items not made count as checked, as they start.
bool BothChannelItemsChecked()
{
    if (CoolViewPopup == nullptr)
        return true;
    // Only an item that exists and is unchecked makes the result false.
    for (const QAction* Item : {CoolViewPopup->LeftChannel, CoolViewPopup->RightChannel}) {
        if (Item != nullptr && !Item->isChecked())
            return false;
    }
    return true;
}

// The columns one render covers: the whole view, or X1..X2 of a drag.
struct TColumnRange {
    bool Restricted = false;
    int X1 = 0;
    int X2 = 0;
};

// The render for one call of PaintWave or PaintWaveColumns. A new instance is made for each call;
// it holds the form, a canvas over WaveImage, the column range and the view's size, and it carries
// the pen and the extremes from column to column.
class TSoundLayerRender {
public:
    TSoundLayerRender(TMainForm& Form, const TColumnRange& Range)
        : F(Form), C(Form.WaveImage), R(Range), W(Form.WaveView->width()), H(Form.WaveView->height())
    {
    }

    // Steps 2 to 7 of the render.
    void Run()
    {
        // A layout change, or a missing image, rebuilds the images and every scale; a restricted
        // render only sets BarScale and TraceScale again.
        if (F.LayoutChanged || F.WaveImage.isNull())
            Layout();
        else if (R.Restricted)
            Scales();
        // Read before it is cleared below, so the replayed mouse move runs only after a layout
        // change.
        const bool LayoutWasChanged = F.LayoutChanged;
        if (!FileLoaded) {
            C.BrushColor = plat::ToQColor(plat::clAppWorkSpace).rgb();
            C.FillRect(Left(), 1, Right(), H - 1);
        } else if (W >= 4 && H >= 4 && ViewLength > 0 && SampleStore != nullptr) {
            Background();
            CentreLines();
            Waveform();
        }
        if (LayoutWasChanged && F.WaveView->OnMouseMove)
            F.WaveView->OnMouseMove(Qt::NoButton, Qt::NoModifier, LastMouseX, 1);
        F.LayoutChanged = false;
        WaveNeedsRedraw = false;
        // During drag mode 1, unless SelectionList has three entries, CleanWaveImage keeps its
        // earlier picture; Render's copy path then puts that picture back.
        if (F.SelectionList.size() == 3 || F.DragMode != 1) {
            if (F.CleanWaveImage.size() != QSize(W, H))
                F.CleanWaveImage = QImage(std::max(W, 0), std::max(H, 0), QImage::Format_RGB32);
            plat::TGdiCanvas(F.CleanWaveImage).CopyRect(QPoint(0, 0), F.WaveImage, QRect(0, 0, W, H));
        }
    }

private:
    // The full range leaves out columns 0 and W - 1, where Finish draws the frame.
    int Left() const { return R.Restricted ? R.X1 : 1; }
    int Right() const { return R.Restricted ? R.X2 : W - 1; }
    qint64 PositionOfColumn(int X) const
    {
        // Example: with W 400, ViewLength 80000 and ViewStart 1000, column 100 maps to 100 / 400 ×
        // 80000 + 1000 = 21000.
        return plat::Round64(static_cast<double>(X) / W * ViewLength + ViewStart);
    }

    void Layout()
    {
        const int Wide = std::max(W, 0);
        const int High = std::max(H, 0);
        // Rounds up to the next multiple of 4 strictly above: a width of 400 gives 404, and a
        // width of 401 also gives 404.
        F.WaveImage = QImage(Wide - Wide % 4 + 4, High - High % 4 + 4, QImage::Format_RGB32);
        F.WaveImage.fill(Qt::white);
        F.CleanWaveImage = QImage(Wide, High, QImage::Format_RGB32);
        F.CleanWaveImage.fill(Qt::white);
        F.CursorColumnBitmap = QImage(1, High, QImage::Format_RGB32);
        TWaveBox& View = *F.WaveView;
        // Example: with H 301, CentreY is 150, LaneY is 75, the lower lane lies at 226, and
        // FullScale is 299 / 65535.
        const auto Height16 = static_cast<qint16>(H);
        View.CentreY = Height16 / 2;
        View.LaneY = Height16 / 4;
        View.FullScale = static_cast<float>((Height16 - 2) / 65535.0);
        Scales();
    }

    void Scales()
    {
        TWaveBox& View = *F.WaveView;
        const auto Height16 = static_cast<qint16>(H);
        // Dividing by ChannelCount gives each stereo lane half of the full-height scale.
        View.BarScale = static_cast<float>((Height16 - 2) / (ChannelCount * 65535.0));
        View.TraceScale = View.BarScale;
    }

    void FillBackground(int A, int B)
    {
        // Clamping keeps every fill inside the columns this render covers.
        A = std::clamp(A, Left(), Right());
        B = std::clamp(B, Left(), Right());
        C.BrushColor = DisplayColourRgb(dcBackground);
        C.FillRect(A, 1, B, H - 1);
    }

    // The selection's rectangle A..B: both lanes, or the edited lane only in L/R mode.
    void FillSelectionLanes(int A, int B)
    {
        A = std::clamp(A, Left(), Right());
        B = std::clamp(B, Left(), Right());
        const QRgb Selected = DisplayColourRgb(dcSelectedBackground);
        const QRgb Plain = DisplayColourRgb(dcBackground);
        // A mono view, or channel mode 3, shades the whole height. Mode 1 shades only the upper
        // lane and mode 2 only the lower lane; the other lane gets the plain background.
        if (ChannelCount == 1 || F.ChannelMode == 3) {
            C.BrushColor = Selected;
            C.FillRect(A, 1, B, H - 1);
            return;
        }
        const int CentreY = F.WaveView->CentreY;
        C.BrushColor = F.ChannelMode == 1 ? Selected : Plain;
        C.FillRect(A, 1, B, CentreY);
        C.BrushColor = F.ChannelMode == 2 ? Selected : Plain;
        C.FillRect(A, CentreY, B, H - 1);
    }

    void Background()
    {
        // A restricted render compares the selection with the positions of X1 and X2 instead of
        // the whole view.
        const qint64 Vs = R.Restricted ? PositionOfColumn(R.X1) : ViewStart;
        const qint64 Ve = R.Restricted ? PositionOfColumn(R.X2) : static_cast<qint64>(ViewEnd);
        const qint64 Start = static_cast<quint32>(F.SelStart);
        const qint64 End = static_cast<quint32>(F.SelEnd);
        const int Xs = ViewColumn(Start, W);
        const int Xe = ViewColumn(End, W);
        // The cases are: the selection inside the view, the selection covering the view, the
        // selection overlapping the view's start, the selection overlapping its end, and the
        // selection outside it. Example: for view 1000..5000 and selection 500..3000, the third
        // case shades from Left to Xe.
        if (!ShadesSelection()) {
            FillBackground(Left(), Right());
        } else if (Vs <= Start && End <= Ve) {
            FillBackground(Left(), Xs);
            FillSelectionLanes(Xs, Xe);
            FillBackground(Xe, Right());
        } else if (Start < Vs && End > Ve) {
            FillSelectionLanes(Left(), Right());
        } else if (Start < Vs && Vs < End && End <= Ve) {
            FillSelectionLanes(Left(), Xe);
            FillBackground(Xe, Right());
        } else if (Vs <= Start && Start < Ve && End > Ve) {
            FillBackground(Left(), Xs);
            FillSelectionLanes(Xs, Right());
        } else {
            FillBackground(Left(), Right());
        }
    }

    void CentreLines()
    {
        C.PenColor = DisplayColourRgb(dcLine);
        const TWaveBox& View = *F.WaveView;
        // These are the same zero lines that Channel uses as Z: CentreY for mono, and LaneY and 3
        // × LaneY + 1 for stereo.
        const int Lines[2] = {ChannelCount == 1 ? View.CentreY : View.LaneY, 3 * View.LaneY + 1};
        for (int N = 0; N < (ChannelCount == 1 ? 1 : 2); ++N) {
            C.MoveTo(Left(), Lines[N]);
            C.LineTo(Right(), Lines[N]);
        }
    }

    bool ChannelDisabled(int J) const
    {
        // A lane is greyed out only in stereo, when one channel is edited alone and J is the other
        // channel. It is not greyed out when the channels are linked and both View items are
        // checked.
        if (ChannelCount != 2 || FirstChannel != LastChannel || FirstChannel == J)
            return false;
        return !(LinkedChannels && BothChannelItemsChecked());
    }

    // ---- selection colour of the trace ----

    void StartSpan(int J)
    {
        const TSelectionList& List = F.SelectionList;
        NextBoundary = -1;
        OneColumnPending = false;
        if (List.empty())
            return;
        size_t Next = 0;
        // Finds the first boundary after ViewStart; the boundary before it decides the colour the
        // trace starts in.
        while (Next < List.size() && static_cast<qint64>(List[Next].Position) <= ViewStart)
            ++Next;
        // When every boundary lies at or before ViewStart, the last boundary is kept as the next
        // one instead of running past the list.
        if (Next == List.size())
            Next = List.size() - 1;
        if (Next > 0) {
            const TSelectionBoundary& Current = List[Next - 1];
            // Only the edited lane, or every lane in mode 3, starts in the selected colour.
            if (Current.Selected && (F.ChannelMode == 3 || F.ChannelMode == J))
                Pen = DisplayColourRgb(dcSelectedWave);
            OneColumnPending = Current.OneColumn != 0;
        }
        NextBoundary = static_cast<int>(Next);
        NextBoundaryX = ViewColumn(List[Next].Position, W);
    }

    void SelectionSwitch(int X)
    {
        const TSelectionList& List = F.SelectionList;
        // Each call takes at most one boundary, so two boundaries in the same column take effect
        // over two columns.
        if (!SwitchOn || NextBoundary < 0 || X < NextBoundaryX)
            return;
        const TSelectionBoundary& Reached = List[NextBoundary];
        Pen = DisplayColourRgb(Reached.Selected ? dcSelectedWave : dcWave);
        // A OneColumn boundary's colour lasts only to the end of this column, when EndColumn
        // resets the pen to dcWave.
        OneColumnPending = Reached.OneColumn != 0;
        ++NextBoundary;
        if (NextBoundary < static_cast<int>(List.size()))
            NextBoundaryX = ViewColumn(List[NextBoundary].Position, W);
        else
            NextBoundary = -1;
    }

    void EndColumn()
    {
        if (OneColumnPending) {
            Pen = DisplayColourRgb(dcWave);
            OneColumnPending = false;
        }
    }

    // ---- the waveform ----

    void Waveform()
    {
        const int X0 = 1;
        const int X1 = W - 1;
        // Example: for stereo with WaveCacheSize 256 the divisor is 1024, so peak mode starts at a
        // ViewLength of 1001 × 1024 = 1025024.
        Peak = ViewLength / (static_cast<qint64>(ChannelCount) * F.WaveCacheSize * 2) > 1000;
        FrameBytes = 2 * ChannelCount;
        // In raw mode, Step is the bytes per column. Example: W 402 and ViewLength 80000 give 200
        // bytes, or 50 stereo frames, per column.
        Step = Peak ? static_cast<float>(plat::Round64(ViewLength / ((W - 2) * static_cast<double>(F.WaveCacheSize) / 4)))
                    : static_cast<float>(static_cast<double>(ViewLength) / (X1 - X0));
        // Columns U run from 1 to LastU, at X = X0 + U, so from X 2 up to W - 2.
        const int LastU = std::max(1, X1 - 1 - X0);
        int FirstU = 1;
        int EndU = LastU;
        if (R.Restricted) {
            // A raw restricted render starts one column left of X1, so its first trace segment
            // joins the picture already there. Peak columns are vertical bars and need no join.
            FirstU = std::max(Peak ? R.X1 : R.X1 - 1, X0 + 1) - X0;
            EndU = std::min(LastU, R.X2 - 1 - X0);
        }
        for (int J = 1; J <= ChannelCount; ++J)
            Channel(J, X0, FirstU, EndU);
    }

    void Channel(int J, int X0, int FirstU, int EndU)
    {
        const TWaveBox& View = *F.WaveView;
        const int Z = ChannelCount == 1 ? View.CentreY : (J == 1 ? View.LaneY : 3 * View.LaneY + 1);
        const bool Disabled = ChannelDisabled(J);
        Pen = DisplayColourRgb(Disabled ? dcDisabled : dcWave);
        // The trace changes colour at boundaries only when SelectionList has four entries, and
        // only on an edited, enabled lane.
        SwitchOn = (ChannelCount == 1 || F.ChannelMode == 3 || F.ChannelMode == J) && F.SelectionList.size() == 4 &&
                   !Disabled;
        NextBoundary = -1;
        OneColumnPending = false;
        if (!Disabled)
            StartSpan(J);
        // The columns before a restricted range only move the selection colour along.
        for (int U = 1; U < FirstU; ++U) {
            SelectionSwitch(X0 + U);
            EndColumn();
        }
        if (!Peak) {
            // RawColumn reads the last 16-bit word of each frame. Starting two bytes later turns
            // that word into channel 1's sample of the next frame, while channel 2 reads the
            // second word unshifted.
            const int Offset = (ChannelCount == 2 && J == 1) ? 2 : 0;
            // Skips the bytes that the full render reads for earlier columns, so a partial render
            // reads the same samples per column.
            SampleStore->Seek(static_cast<qint32>(ViewStart + Offset + RawBytesBefore(FirstU)), plat::soFromBeginning);
        }
        C.MoveTo(X0, Z);
        for (int U = FirstU; U <= EndU; ++U) {
            const int X = X0 + U;
            // Only the first column of a restricted render moves to its trace point instead of
            // drawing a line from the zero line.
            const bool MoveFirst = R.Restricted && U == FirstU && X == R.X1 - 1;
            if (Peak)
                PeakColumn(J, U, X, Z);
            else
                RawColumn(U, X, Z, MoveFirst);
            EndColumn();
        }
        C.MoveTo(W, Z);
    }

    qint64 RawEdge(int U) const
    {
        // Edges are rounded down to whole frames. Example: Step 200.5, ViewStart 0 and FrameBytes
        // 4 give, for U 3, Round(601.5) = 602, which becomes 600.
        return FrameBytes * (plat::Round64(U * static_cast<double>(Step) + ViewStart) / FrameBytes);
    }

    // The store bytes the full render reads for the columns before column U.
    qint64 RawBytesBefore(int U) const { return RawEdge(U - 1) - RawEdge(0); }

    void RawColumn(int U, int X, int Z, bool MoveFirst)
    {
        const qint64 N = RawEdge(U) - RawEdge(U - 1);
        // With no bytes, or no buffer, Min and Max keep the previous column's values, so this
        // column repeats that column's bar.
        if (N > 0 && !F.DisplayBuffer.empty()) {
            // A column wider than the display buffer is drawn from the buffer's worth; the rest is skipped
            // so the following columns read their own bytes.
            const qint64 BufferBytes = static_cast<qint64>(F.DisplayBuffer.size()) * 2;
            // Rounded down to whole frames, so the buffer holds only complete frames.
            const qint64 Take = std::min(N, BufferBytes - BufferBytes % FrameBytes);
            const qint32 Got = SampleStore->Read(F.DisplayBuffer.data(), static_cast<qint32>(Take));
            // Skipping the rest leaves the store at RawEdge(U), where the next column begins.
            if (N > Take)
                SampleStore->Seek(static_cast<qint32>(N - Take), plat::soFromCurrent);
            const qint32 Frames = std::max(Got, 0) / FrameBytes;
            if (Frames > 0) {
                Max = -32768;
                Min = 32767;
                for (qint32 I = 0; I < Frames; ++I) {
                    const qint16 Sample = qFromLittleEndian(F.DisplayBuffer[I * ChannelCount + ChannelCount - 1]);
                    Min = std::min<int>(Min, Sample);
                    Max = std::max<int>(Max, Sample);
                }
            }
        }
        const TWaveBox& View = *F.WaveView;
        C.PenColor = Pen;
        // The line from the previous column to this maximum is drawn before SelectionSwitch, so it
        // keeps the old colour; the bar from min to max below it takes the new one.
        const int TraceY = Z - plat::Round(Max * static_cast<double>(View.TraceScale));
        if (MoveFirst)
            C.MoveTo(X, TraceY);
        else
            C.LineTo(X, TraceY);
        SelectionSwitch(X);
        C.PenColor = Pen;
        C.MoveTo(X, Z - plat::Round(Min * static_cast<double>(View.TraceScale)));
        C.LineTo(X, Z - plat::Round(Max * static_cast<double>(View.BarScale)));
    }

    void PeakColumn(int J, int U, int X, int Z)
    {
        const qint64 N = FrameBytes * (plat::Round64((U + 1) * static_cast<double>(Step) + ViewStart) / FrameBytes) -
                         FrameBytes * (plat::Round64(U * static_cast<double>(Step) + ViewStart) / FrameBytes);
        const qint64 CacheSize = F.WaveCacheSize;
        // Cache entries are 32 bits each and interleaved by channel: a step of FrameBytes bytes
        // moves Entry by ChannelCount, and 2 × (J - 1) picks channel J's entry.
        const qint64 First =
            4 * ((plat::Round64(static_cast<double>(ViewStart) / CacheSize * FrameBytes) +
                  8 * ChannelCount * ((plat::Round64(static_cast<double>(ViewLength) / (W - 2) * U) / CacheSize) / 4)) /
                 4) +
            2 * (J - 1);
        const char* Cache = F.PeakCache != nullptr ? F.PeakCache->Memory() : nullptr;
        const qint64 Entries = F.PeakCache != nullptr ? F.PeakCache->GetSize() / 4 : 0;
        int ColumnMax = -32768;
        int ColumnMin = 32767;
        bool Scanned = false;
        // The scan stops at the cache's end; a column with no entry keeps the previous column's values.
        for (qint64 K = 0; K < N / FrameBytes; ++K) {
            const qint64 Entry = (First + K * FrameBytes) / 2;
            if (Entry < 0 || Entry >= Entries)
                break;
            const qint32 Value = qFromLittleEndian<qint32>(Cache + Entry * 4);
            // The low half is the signed minimum; subtracting it before dividing recovers the high
            // half exactly. Example: for max 100 and min -5, Value is 6553595, the low half is -5,
            // and (6553595 + 5) / 65536 is 100.
            const qint16 EntryMin = static_cast<qint16>(Value & 0xFFFF);
            const qint64 EntryMax = (static_cast<qint64>(Value) - EntryMin) / 65536;
            ColumnMin = std::min<int>(ColumnMin, EntryMin);
            ColumnMax = std::max<int>(ColumnMax, static_cast<int>(EntryMax));
            Scanned = true;
        }
        if (Scanned) {
            Min = ColumnMin;
            Max = ColumnMax;
        }
        SelectionSwitch(X);
        const TWaveBox& View = *F.WaveView;
        C.PenColor = Pen;
        // Peak columns truncate toward zero, while raw columns round.
        const int MinY = Z - plat::Trunc(Min * static_cast<double>(View.TraceScale));
        C.MoveTo(X, Z - plat::Trunc(Max * static_cast<double>(View.TraceScale)));
        C.LineTo(X, MinY);
        // A nearly flat column, one spanning fewer than 4 units, gets a one-pixel step to the
        // right so that it still shows.
        if (std::abs(Max - Min) < 4)
            C.LineTo(X + 1, MinY);
    }

    TMainForm& F;
    plat::TGdiCanvas C;
    const TColumnRange R;
    const int W;
    const int H;

    bool Peak = false;
    int FrameBytes = 2;
    float Step = 0.0f;
    // Carried from column to column, and from the first channel into the second, as the render goes.
    int Min = 0;
    int Max = 0;
    QRgb Pen = 0;
    bool SwitchOn = false;
    int NextBoundary = -1;
    int NextBoundaryX = 0;
    bool OneColumnPending = false;
};

void Render(TMainForm& Form, const TColumnRange& Range)
{
    Q_ASSERT(plat::IsMainThread());
    if (Form.WaveView == nullptr)
        return;
    // The frame and the markers are drawn whether the render succeeds or throws; after a throw the
    // exception is raised again.
    auto Finish = [&Form] {
        plat::TGdiCanvas Image(Form.WaveImage);
        Image.BrushColor = qRgb(0, 0, 0);
        Image.FrameRect(0, 0, Form.WaveView->width(), Form.WaveView->height());
        Form.PaintMarkers();
    };
    try {
        if (Form.Busy || ScanRunning) {
            // The last image stays: the store and the cache belong to the running worker.
        } else if (!WaveNeedsRedraw) {
            // No redraw is needed, so the clean picture is put back, erasing whatever was drawn
            // over it; Finish then draws the markers again.
            plat::TGdiCanvas(Form.WaveImage)
                .CopyRect(QPoint(0, 0), Form.CleanWaveImage,
                          QRect(0, 0, Form.WaveView->width(), Form.WaveView->height()));
        } else {
            TSoundLayerRender(Form, Range).Run();
        }
    } catch (...) {
        Finish();
        throw;
    }
    Finish();
}

}  // namespace

void TMainForm::PaintWave()
{
    // An unrestricted range renders every column of the view.
    Render(*this, TColumnRange{});
}

void TMainForm::PaintWaveColumns(int X1, int X2)
{
    Render(*this, TColumnRange{true, X1, X2});
}
