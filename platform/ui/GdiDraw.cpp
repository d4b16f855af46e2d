/*
 * Implements TGdiCanvas by writing 32-bit pixels straight into the image's scan lines, clipping
 * every write to the image bounds. Fills and frames use the brush through Span, which fills a
 * half-open run on one row. Lines use the pen and leave the pen position at their end.
 */
#include "platform/ui/GdiDraw.h"

#include <algorithm>
#include <cstdlib>

namespace plat {

TGdiCanvas::TGdiCanvas(QImage& Image)
    : FImage(Image)
{
    Q_ASSERT(Image.isNull() || Image.format() == QImage::Format_RGB32 || Image.format() == QImage::Format_ARGB32);
}

void TGdiCanvas::SetPixel(int X, int Y, QRgb Color)
{
    if (X < 0 || Y < 0 || X >= FImage.width() || Y >= FImage.height())
        return;
    // The bounds are checked above; the row is addressed as QRgb because the format is 32-bit.
    reinterpret_cast<QRgb*>(FImage.scanLine(Y))[X] = Color;
}

QRgb TGdiCanvas::Pixel(int X, int Y) const
{
    // A point outside the image reads as 0.
    if (X < 0 || Y < 0 || X >= FImage.width() || Y >= FImage.height())
        return 0;
    return reinterpret_cast<const QRgb*>(FImage.constScanLine(Y))[X];
}

void TGdiCanvas::Span(int Y, int Left, int Right, QRgb Color)
{
    if (Y < 0 || Y >= FImage.height())
        return;
    Left = std::max(Left, 0);
    // Right is exclusive, so clipping it to the width keeps the last written index at width - 1.
    Right = std::min(Right, FImage.width());
    if (Left >= Right)
        return;
    QRgb* Row = reinterpret_cast<QRgb*>(FImage.scanLine(Y));
    std::fill(Row + Left, Row + Right, Color);
}

void TGdiCanvas::FillRect(int Left, int Top, int Right, int Bottom)
{
    const int First = std::max(Top, 0);
    const int Last = std::min(Bottom, FImage.height());
    for (int Y = First; Y < Last; ++Y)
        Span(Y, Left, Right, BrushColor);
}

void TGdiCanvas::FrameRect(int Left, int Top, int Right, int Bottom)
{
    if (Right <= Left || Bottom <= Top)
        return;
    Span(Top, Left, Right, BrushColor);
    // The bottom row; a rectangle one row high fills the same row twice.
    Span(Bottom - 1, Left, Right, BrushColor);
    // The sides skip the top and bottom rows already filled and are clipped vertically here;
    // SetPixel clips them horizontally.
    for (int Y = std::max(Top + 1, 0); Y < std::min(Bottom - 1, FImage.height()); ++Y) {
        SetPixel(Left, Y, BrushColor);
        SetPixel(Right - 1, Y, BrushColor);
    }
}

void TGdiCanvas::LineTo(int X, int Y)
{
    const QPoint From = FPen;
    FPen = QPoint(X, Y);
    const int Dx = X - From.x();
    const int Dy = Y - From.y();
    if (Dx == 0 && Dy == 0)
        return;
    // Horizontal lines include the start and exclude the end in either direction; from x 10 to 5
    // this fills Span(Y, 6, 11), that is columns 6..10.
    if (Dy == 0) {
        if (Dx > 0)
            Span(Y, From.x(), X, PenColor);
        else
            Span(Y, X + 1, From.x() + 1, PenColor);
        return;
    }
    if (Dx == 0) {
        if (X < 0 || X >= FImage.width())
            return;
        if (Dy > 0) {
            for (int Row = std::max(From.y(), 0); Row < std::min(Y, FImage.height()); ++Row)
                reinterpret_cast<QRgb*>(FImage.scanLine(Row))[X] = PenColor;
        } else {
            // Upward lines run from the start row, clamped to the last row, and stop above the end
            // row and above -1; from y 10 to 5 this sets rows 10..6.
            for (int Row = std::min(From.y(), FImage.height() - 1); Row > std::max(Y, -1); --Row)
                reinterpret_cast<QRgb*>(FImage.scanLine(Row))[X] = PenColor;
        }
        return;
    }
    // Bresenham along the major axis; the end pixel is left out.
    const int Ax = std::abs(Dx);
    const int Ay = std::abs(Dy);
    const int Sx = Dx > 0 ? 1 : -1;
    const int Sy = Dy > 0 ? 1 : -1;
    int Px = From.x();
    int Py = From.y();
    if (Ax >= Ay) {
        // The error term moves along the minor axis whenever it is positive. From (0,0) to (4,2)
        // this sets (0,0), (1,0), (2,1) and (3,1) and leaves (4,2) unset.
        int Error = 2 * Ay - Ax;
        for (int Step = 0; Step < Ax; ++Step) {
            SetPixel(Px, Py, PenColor);
            if (Error > 0) {
                Py += Sy;
                Error -= 2 * Ax;
            }
            Error += 2 * Ay;
            Px += Sx;
        }
    } else {
        int Error = 2 * Ax - Ay;
        for (int Step = 0; Step < Ay; ++Step) {
            SetPixel(Px, Py, PenColor);
            if (Error > 0) {
                Px += Sx;
                Error -= 2 * Ay;
            }
            Error += 2 * Ax;
            Py += Sy;
        }
    }
}

void TGdiCanvas::Draw(int X, int Y, const QImage& Picture)
{
    // Converted so every pixel can be read as a QRgb together with its alpha.
    const QImage Source = Picture.format() == QImage::Format_ARGB32 ? Picture
                                                                     : Picture.convertToFormat(QImage::Format_ARGB32);
    for (int Row = 0; Row < Source.height(); ++Row) {
        const QRgb* Line = reinterpret_cast<const QRgb*>(Source.constScanLine(Row));
        for (int Column = 0; Column < Source.width(); ++Column) {
            // Any non-zero alpha counts as opaque: no blending, and the written pixel is forced
            // fully opaque.
            if (qAlpha(Line[Column]) != 0)
                SetPixel(X + Column, Y + Row, Line[Column] | 0xFF000000u);
        }
    }
}

void TGdiCanvas::CopyRect(QPoint DestTopLeft, const QImage& Source, const QRect& SourceRect)
{
    // Reads are clipped to Source, but the destination offset uses the unclipped SourceRect, so a
    // clipped-away edge still shifts the rest; with SourceRect.left() at -2, source column 0 lands
    // at DestTopLeft.x() + 2.
    const QRect From = SourceRect.intersected(Source.rect());
    for (int Row = From.top(); Row <= From.bottom(); ++Row) {
        const int DestY = DestTopLeft.y() + (Row - SourceRect.top());
        if (DestY < 0 || DestY >= FImage.height())
            continue;
        const QRgb* Line = reinterpret_cast<const QRgb*>(Source.constScanLine(Row));
        QRgb* Dest = reinterpret_cast<QRgb*>(FImage.scanLine(DestY));
        for (int Column = From.left(); Column <= From.right(); ++Column) {
            const int DestX = DestTopLeft.x() + (Column - SourceRect.left());
            if (DestX >= 0 && DestX < FImage.width())
                Dest[DestX] = Line[Column];
        }
    }
}

}  // namespace plat
