#pragma once
// Drawing on a QImage by the rules of the Windows graphics device interface, so that pixel positions
// computed for it land where they would have there: whole pixels only, no antialiasing; a rectangle
// covers Left..Right - 1 and Top..Bottom - 1; a line covers its start pixel and excludes its end pixel,
// and the pen then stands at the end; everything is clipped to the image. The image must be
// QImage::Format_RGB32 or Format_ARGB32. Main thread (any thread that owns the image).

#include <QImage>
#include <QPoint>
#include <QRect>
#include <QRgb>

namespace plat {

class TGdiCanvas {
public:
    explicit TGdiCanvas(QImage& Image);

    QRgb PenColor = qRgb(0, 0, 0);
    QRgb BrushColor = qRgb(255, 255, 255);

    // Fills Left..Right - 1 x Top..Bottom - 1 with the brush; an empty or inverted rectangle fills
    // nothing.
    void FillRect(int Left, int Top, int Right, int Bottom);
    // A one-pixel outline just inside the rectangle, in the brush colour.
    void FrameRect(int Left, int Top, int Right, int Bottom);

    void MoveTo(int X, int Y) { FPen = QPoint(X, Y); }
    void LineTo(int X, int Y);
    QPoint PenPos() const { return FPen; }

    // Picture's top-left corner at (X, Y); pixels of Picture whose alpha is 0 leave the canvas as it is.
    void Draw(int X, int Y, const QImage& Picture);
    // Copies SourceRect of Source onto DestTopLeft unchanged (source copy).
    void CopyRect(QPoint DestTopLeft, const QImage& Source, const QRect& SourceRect);

    void SetPixel(int X, int Y, QRgb Color);
    QRgb Pixel(int X, int Y) const;

private:
    void Span(int Y, int Left, int Right, QRgb Color);  // Left..Right - 1 on row Y, clipped

    QImage& FImage;
    QPoint FPen;
};

}  // namespace plat
