/*
 * Draws a level meter as a strip of LEDs. Each setter stores its value and schedules a repaint.
 * paintEvent draws the optional black border, then PaintLEDs cuts the widget into LedCount cells,
 * frames each in 3D when Ctl3D is set, and fills it with its band's lit or dark colour. How many
 * LEDs are lit comes from Position / Max.
 */
#include "engine/ui/LedLadder.h"

#include "platform/rtl/Graphics.h"
#include "platform/rtl/SysUtils.h"
#include "platform/ui/QtColors.h"

#include <QPainter>

#include <algorithm>

namespace {

// One LED band: the colour when lit and when dark.
struct TLedColours {
    plat::TColor Lit;
    plat::TColor Unlit;
};

constexpr TLedColours RedBand{plat::clRed, plat::clMaroon};
constexpr TLedColours OrangeBand{plat::RGB(255, 128, 0), plat::RGB(168, 84, 0)};
constexpr TLedColours GreenBand{plat::clLime, plat::clGreen};

// Bands compare the index with rounded tenths of Count. With 77 LEDs, Round(69.3) is 69 and
// Round(61.6) is 62, so indices 70 to 76 are red, 63 to 69 orange and the rest green.
const TLedColours& BandOf(int Index, int Count)
{
    if (Index > plat::Round(0.9 * Count))
        return RedBand;
    if (Index > plat::Round(0.8 * Count))
        return OrangeBand;
    return GreenBand;
}

// The pixels from (Left, Top) up to but not including (Right, Bottom).
QRect Span(int Left, int Top, int Right, int Bottom)
{
    // QRect::right() and bottom() are the last pixel inside, so Frame3D adds 1 to reach Span's
    // exclusive edge.
    return QRect(Left, Top, Right - Left, Bottom - Top);
}

// A one-pixel 3D frame on the edge of Rect (TopLeft above and left, BottomRight below and right);
// Rect shrinks to what lies inside it.
void Frame3D(QPainter& Canvas, QRect& Rect, const QColor& TopLeft, const QColor& BottomRight)
{
    if (Rect.width() <= 0 || Rect.height() <= 0)
        return;
    Canvas.fillRect(Span(Rect.left(), Rect.top(), Rect.right() + 1, Rect.top() + 1), TopLeft);
    Canvas.fillRect(Span(Rect.left(), Rect.top(), Rect.left() + 1, Rect.bottom() + 1), TopLeft);
    Canvas.fillRect(Span(Rect.left(), Rect.bottom(), Rect.right() + 1, Rect.bottom() + 1), BottomRight);
    Canvas.fillRect(Span(Rect.right(), Rect.top(), Rect.right() + 1, Rect.bottom() + 1), BottomRight);
    Rect.adjust(1, 1, -1, -1);
}

}  // namespace

TLedLadder::TLedLadder(QWidget* Parent)
    : QWidget(Parent)
{
    resize(30, 200);
}

void TLedLadder::SetOrientation(TLadderOrientation Value)
{
    FOrientation = Value;
    update();
}

void TLedLadder::SetLedCount(int Value)
{
    // At least 1, so PaintLEDs never divides the width or height by zero.
    SetAndRepaint(FLedCount, std::max(Value, 1));
}

void TLedLadder::SetBorderStyle(TLadderBorder Value)
{
    FBorderStyle = Value;
    update();
}

void TLedLadder::SetCtl3D(bool Value)
{
    FCtl3D = Value;
    update();
}

void TLedLadder::SetSpacing(int Value)
{
    SetAndRepaint(FSpacing, Value);
}

void TLedLadder::SetMin(int Value)
{
    SetAndRepaint(FMin, Value);
}

void TLedLadder::SetMax(int Value)
{
    SetAndRepaint(FMax, Value);
}

void TLedLadder::SetPosition(int Value)
{
    SetAndRepaint(FPosition, Value);
}

void TLedLadder::SetAndRepaint(int& Field, int Value)
{
    Field = Value;
    update();
}

void TLedLadder::paintEvent(QPaintEvent*)
{
    QPainter Canvas(this);
    if (FBorderStyle == TLadderBorder::Single) {
        Canvas.setPen(Qt::black);
        Canvas.setBrush(Qt::NoBrush);
        Canvas.drawRect(0, 0, width() - 1, height() - 1);
    }
    PaintLEDs(Canvas);
}

void TLedLadder::PaintLEDs(QPainter& Canvas) const
{
    const int Count = FLedCount;
    // The lit count is Position / Max of Count, rounded, and Max 0 lights none rather than
    // dividing by zero. Position 10, Max 50 and 77 LEDs give 15.4, so 15 are lit.
    const int Lit = FMax == 0 ? 0 : plat::Round(double(FPosition) / FMax * Count);
    const QColor Shadow = plat::ToQColor(plat::clBtnShadow);
    const QColor Highlight = plat::ToQColor(plat::clBtnHighlight);
    for (int Index = 0; Index < Count; ++Index) {
        QRect Led;
        if (FOrientation == TLadderOrientation::Vertical) {
            // Each LED gets height / Count rows with index 0 at the bottom. Spacing rows are cut
            // off its lower end and one pixel is kept clear at each side.
            const int H = height() / Count;
            Led = Span(1, H * (Count - Index - 1), width() - 1, H * (Count - Index) - FSpacing);
        } else {
            // The pitch is width / Count and each LED is Spacing narrower. In the record dialog,
            // 232 pixels, 77 LEDs and Spacing 0 give 3-pixel LEDs covering 231 pixels.
            const int W = width() / Count - FSpacing;
            const int Left = Index * (W + FSpacing);
            Led = Span(Left, 1, Left + W, height() - 1);
        }
        // The frame takes a pixel off every side, so a 3-pixel LED keeps one pixel to fill. A
        // thinner one keeps none, and the size check below skips it.
        if (FCtl3D)
            Frame3D(Canvas, Led, Shadow, Highlight);
        const TLedColours& Band = BandOf(Index, Count);
        if (Led.width() > 0 && Led.height() > 0)
            Canvas.fillRect(Led, plat::ToQColor(Index < Lit ? Band.Lit : Band.Unlit));
    }
}
