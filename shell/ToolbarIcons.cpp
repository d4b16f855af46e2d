/*
 * Paints the toolbar's small icons at run time: each glyph is drawn by its own case onto a
 * transparent 16-pixel pixmap, which is then wrapped in an icon. Shared colours and two helpers, a
 * triangle and a loop arrow, keep related glyphs alike. Draw starts every glyph with a black pen,
 * and cases that change the pen or brush leave them changed only for that glyph.
 */
#include "shell/ToolbarIcons.h"

#include <QPainter>
#include <QPainterPath>
#include <QPixmap>
#include <QPolygon>

namespace {

// Every glyph's coordinates are laid out on this 16 by 16 grid.
constexpr int Size = 16;

const QColor Ink(0, 0, 0);
const QColor Green(0, 128, 0);
const QColor Blue(0, 64, 160);
const QColor Red(200, 0, 0);
const QColor Paper(255, 255, 224);

// Points right, with a width of half its height; (4, 2, 12) gives (4,2), (10,8) and (4,14).
void Triangle(QPainter& P, int Left, int Top, int Height, const QColor& Fill)
{
    P.setBrush(Fill);
    P.drawPolygon(
        QPolygon({QPoint(Left, Top), QPoint(Left + Height / 2, Top + Height / 2), QPoint(Left, Top + Height)}));
}

// A circle of arrows: the loop sign.
void LoopArrow(QPainter& P, const QColor& Colour)
{
    P.setPen(QPen(Colour, 2));
    P.setBrush(Qt::NoBrush);
    // Qt angles are in sixteenths of a degree: the arc starts at 30° and spans 300°, leaving a 60°
    // gap for the arrowhead.
    P.drawArc(QRect(2, 3, 11, 10), 30 * 16, 300 * 16);
    P.setPen(Qt::NoPen);
    P.setBrush(Colour);
    P.drawPolygon(QPolygon({QPoint(10, 1), QPoint(15, 5), QPoint(9, 7)}));
}

void Draw(QPainter& P, TToolbarGlyph Glyph)
{
    P.setPen(Ink);
    switch (Glyph) {
    case TToolbarGlyph::Play:
        Triangle(P, 4, 2, 12, Green);
        break;
    case TToolbarGlyph::PlaySegment:
        P.drawLine(2, 2, 2, 13);
        P.drawLine(14, 2, 14, 13);
        Triangle(P, 5, 3, 10, Green);
        break;
    case TToolbarGlyph::PlaySelection:
        // A pale blue band marks a selection; the loop-selection glyph fills the whole square with
        // it.
        P.fillRect(QRect(1, 2, 14, 12), QColor(192, 208, 255));
        Triangle(P, 5, 3, 10, Green);
        break;
    case TToolbarGlyph::Loop:
        LoopArrow(P, Green);
        break;
    case TToolbarGlyph::LoopSelection:
        P.fillRect(QRect(0, 0, Size, Size), QColor(192, 208, 255));
        LoopArrow(P, Green);
        break;
    case TToolbarGlyph::Stop:
        P.setBrush(Blue);
        P.drawRect(3, 3, 9, 9);
        break;
    case TToolbarGlyph::Record:
        P.setBrush(Red);
        P.drawEllipse(3, 3, 9, 9);
        break;
    case TToolbarGlyph::Open:
        P.setBrush(QColor(224, 192, 96));
        P.drawPolygon(
            QPolygon({QPoint(1, 4), QPoint(6, 4), QPoint(7, 6), QPoint(14, 6), QPoint(14, 13), QPoint(1, 13)}));
        break;
    case TToolbarGlyph::SaveSegments:
        P.setBrush(Blue);
        P.drawRect(1, 1, 13, 13);
        P.fillRect(QRect(4, 2, 7, 5), Paper);
        P.setPen(QColor(255, 255, 255));
        P.drawLine(5, 9, 5, 13);
        P.drawLine(9, 9, 9, 13);
        break;
    case TToolbarGlyph::ZoomAll:
        P.setBrush(Paper);
        P.drawEllipse(1, 1, 9, 9);
        P.setPen(QPen(Ink, 2));
        P.drawLine(9, 9, 14, 14);
        P.setPen(Ink);
        P.drawText(QRect(1, 1, 10, 10), Qt::AlignCenter, QStringLiteral("1"));
        break;
    case TToolbarGlyph::ControlPanel:
        // Three fader slots, with the middle knob at y 4 and the outer two at y 9.
        for (int X : {3, 8, 13}) {
            P.drawLine(X, 2, X, 14);
            P.setBrush(Blue);
            P.drawRect(X - 2, X == 8 ? 4 : 9, 4, 3);
        }
        break;
    case TToolbarGlyph::Transfer:
        P.setBrush(QColor(160, 160, 160));
        P.drawRect(1, 5, 6, 8);
        P.drawRect(9, 5, 6, 8);
        P.setPen(QPen(Red, 2));
        P.drawLine(5, 3, 11, 3);
        break;
    case TToolbarGlyph::StripSilence:
        P.setPen(Blue);
        for (int X = 1; X < 6; ++X)
            P.drawLine(X, 8 - (X % 2) * 5, X, 8 + (X % 2) * 5);
        P.drawLine(6, 8, 10, 8);
        for (int X = 11; X < 15; ++X)
            P.drawLine(X, 8 - (X % 2) * 4, X, 8 + (X % 2) * 4);
        break;
    case TToolbarGlyph::CDExtract:
        P.setBrush(QColor(208, 208, 224));
        P.drawEllipse(1, 1, 13, 13);
        P.setBrush(QColor(255, 255, 255));
        P.drawEllipse(6, 6, 3, 3);
        break;
    case TToolbarGlyph::SelectRegion:
        P.fillRect(QRect(4, 3, 9, 10), QColor(192, 208, 255));
        P.drawLine(4, 1, 4, 14);
        P.drawLine(2, 1, 6, 1);
        P.drawLine(2, 14, 6, 14);
        P.drawLine(12, 3, 12, 12);
        break;
    }
}

}  // namespace

QIcon ToolbarGlyph(TToolbarGlyph Glyph)
{
    QPixmap Picture(Size, Size);
    Picture.fill(Qt::transparent);
    QPainter Painter(&Picture);
    // Antialiasing is off so the one-pixel lines stay sharp at this size.
    Painter.setRenderHint(QPainter::Antialiasing, false);
    Draw(Painter, Glyph);
    Painter.end();
    return QIcon(Picture);
}
