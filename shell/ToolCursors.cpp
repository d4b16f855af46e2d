/*
 * Draws the nine custom tool cursors as 32-pixel images, each a white pointer with a black badge,
 * and maps cursor numbers to screen cursors. ScreenCursor serves 1 to 9 from the list that
 * ToolCursorsCreate fills and falls back to the standard Qt shapes, so it returns a usable cursor
 * even before creation. start and the global ToolCursor record which cursor the wave view was last
 * given; the view is reached through MainForm.
 */
#include "shell/ToolCursors.h"

#include "shell/MainWindow.h"

#include <QPainter>
#include <QPainterPath>
#include <QPixmap>
#include <QPolygonF>


// Null until the program body creates the instance; ScreenCursor and SetToolCursor check for that.
TToolCursors* ToolCursors = nullptr;
int ToolCursor = crDefault;

namespace {

constexpr int CursorSize = 32;

// The pointer every tool cursor starts from; its tip is the hot spot.
void DrawPointer(QPainter& P)
{
    // The tip sits at (1,1), which MakeToolCursor also uses as the hot spot.
    const QPolygonF Arrow({QPointF(1, 1), QPointF(1, 17), QPointF(5, 13), QPointF(8, 20), QPointF(10, 19),
                           QPointF(7, 12), QPointF(12, 12)});
    P.setPen(QPen(Qt::black, 1));
    P.setBrush(Qt::white);
    P.drawPolygon(Arrow);
}

// The tool's badge, drawn in the lower right quarter.
void DrawBadge(QPainter& P, int Number)
{
    // The badge box spans 15 to 30 on both axes, clear of the pointer's tail.
    const QRectF Box(15, 15, 15, 15);
    const QPen Outline(Qt::black, 1.5);
    P.setPen(Outline);
    P.setBrush(Qt::white);
    switch (Number) {
    case 1:  // add point: a plus
        P.setPen(QPen(Qt::black, 3));
        P.drawLine(QPointF(22.5, 16), QPointF(22.5, 29));
        P.drawLine(QPointF(16, 22.5), QPointF(29, 22.5));
        break;
    case 2:  // enable/disable: a tick in a box
    case 9:  // over a point to enable
        P.drawRect(Box.adjusted(1, 1, -1, -1));
        P.setPen(QPen(Qt::black, 2));
        P.drawPolyline(QPolygonF({QPointF(18, 22), QPointF(21, 26), QPointF(27, 18)}));
        // Cursor 9 is cursor 2's ticked box with a black corner square added.
        if (Number == 9)
            P.fillRect(QRectF(15, 15, 4, 4), Qt::black);
        break;
    case 3:  // lock/unlock: a padlock
    case 8:  // over a point to lock: a closed padlock with a filled body
        P.setBrush(Qt::NoBrush);
        P.drawArc(QRectF(18, 15, 9, 10), 0, 180 * 16);
        P.drawLine(QPointF(18, 20), QPointF(18, 22));
        P.drawLine(QPointF(27, 20), QPointF(27, 22));
        // Cursor 8 differs from cursor 3 only by its black padlock body.
        P.setBrush(Number == 8 ? Qt::black : Qt::white);
        P.drawRect(QRectF(16, 22, 13, 8));
        break;
    case 4:  // zoom: a magnifier
        P.setBrush(Qt::white);
        P.drawEllipse(QRectF(15, 15, 10, 10));
        P.setPen(QPen(Qt::black, 3));
        P.drawLine(QPointF(24, 24), QPointF(30, 30));
        break;
    case 5:  // silence/reverse: two opposed arrows
        P.setPen(QPen(Qt::black, 2));
        P.drawLine(QPointF(16, 19), QPointF(29, 19));
        P.drawPolyline(QPolygonF({QPointF(26, 16), QPointF(29, 19), QPointF(26, 22)}));
        P.drawLine(QPointF(16, 26), QPointF(29, 26));
        P.drawPolyline(QPolygonF({QPointF(19, 23), QPointF(16, 26), QPointF(19, 29)}));
        break;
    case 6:  // copy/paste: two sheets
        P.drawRect(QRectF(15.5, 15.5, 9, 11));
        P.drawRect(QRectF(20.5, 18.5, 9, 11));
        break;
    case 7:  // save segment: a disk
        P.drawRect(Box.adjusted(1, 1, -1, -1));
        P.setBrush(Qt::black);
        P.drawRect(QRectF(19, 16, 7, 4));
        P.setBrush(Qt::white);
        P.drawRect(QRectF(18, 24, 9, 5));
        break;
    // Any other number keeps the bare pointer.
    default:
        break;
    }
}

QCursor MakeToolCursor(int Number)
{
    QPixmap Image(CursorSize, CursorSize);
    Image.fill(Qt::transparent);
    QPainter P(&Image);
    P.setRenderHint(QPainter::Antialiasing);
    DrawPointer(P);
    DrawBadge(P, Number);
    P.end();
    // The hot spot at (1,1) matches the pointer's tip.
    return QCursor(Image, 1, 1);
}

}  // namespace

QCursor ScreenCursor(int Number)
{
    // Custom numbers are served only once the list holds them; before ToolCursorsCreate runs, 1 to
    // 9 fall to the arrow.
    if (Number >= 1 && Number <= ToolCursorCount && ToolCursors != nullptr
        && Number <= ToolCursors->Cursors.size())
        return ToolCursors->Cursors[Number - 1];
    switch (Number) {
    case crIBeam:
        return QCursor(Qt::IBeamCursor);
    case crHourGlass:
        return QCursor(Qt::WaitCursor);
    case crHSplit:
        return QCursor(Qt::SplitHCursor);
    default:
        return QCursor(Qt::ArrowCursor);
    }
}

TToolCursors::TToolCursors(QObject* Parent)
    : QObject(Parent)
{
    setObjectName(QStringLiteral("ToolCursors"));
}

void TToolCursors::ToolCursorsCreate()
{
    // Clearing first lets a second call rebuild the list without duplicates, so index Number-1
    // always holds cursor Number.
    Cursors.clear();
    for (int Number = 1; Number <= ToolCursorCount; ++Number)
        Cursors.append(MakeToolCursor(Number));
}

void TToolCursors::start(quint8 Cursor)
{
    // The number is recorded in ToolCursor even when there is no window or view to show it on.
    if (MainForm != nullptr && MainForm->WaveView != nullptr)
        MainForm->WaveView->setCursor(ScreenCursor(Cursor));
    ToolCursor = Cursor;
}
