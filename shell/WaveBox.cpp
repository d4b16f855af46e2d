/*
 * Paint surfaces that keep their picture in an off-screen image. The owner draws into Canvas;
 * paintEvent only copies the damaged rectangle from it; RequestRepaint queues one OnPaint call
 * through the event loop, guarded against nesting. Canvas follows the widget's size and keeps the
 * old picture at the top left on a white ground. Mouse events go on to the handlers as button,
 * modifiers, column and row, and TImagePanel only passes resizes on.
 */
#include "shell/WaveBox.h"

#include "platform/messages/ApplicationException.h"
#include "platform/rtl/SysUtils.h"

#include <QMouseEvent>
#include <QPainter>
#include <QPaintEvent>
#include <QResizeEvent>
#include <QTimer>

TWaveBox::TWaveBox(QWidget* Parent)
    : QWidget(Parent)
{
    // Qt does not clear the area before paintEvent; this is acceptable because paintEvent
    // overwrites every damaged pixel from Canvas.
    setAttribute(Qt::WA_OpaquePaintEvent);
    setAttribute(Qt::WA_NoSystemBackground);
    // Moves are reported without a button held, as the tools' guide lines need them.
    setMouseTracking(true);
    QPalette Colours = palette();
    Colours.setColor(QPalette::Window, Qt::white);
    setPalette(Colours);
}

void TWaveBox::PaintGuarded()
{
    if (Painting)
        return;
    Painting = true;
    // The guard's destructor clears Painting when the scope ends, including when DoPaint throws,
    // so one failed paint does not block every later one.
    struct TClearPainting {
        bool& Flag;
        ~TClearPainting() { Flag = false; }
    } Clear{Painting};
    DoPaint();
}

void TWaveBox::RequestRepaint()
{
    // A request made during a paint is dropped, not queued, and several requests made before the
    // timer fires collapse into one repaint.
    if (Painting || RepaintRequested)
        return;
    RepaintRequested = true;
    // The repaint runs from the event loop, as an invalidated window's paint would; it is dropped with
    // the box.
    QTimer::singleShot(0, this, [this] {
        // Cleared before painting, so an exception from the paint cannot leave later requests
        // blocked.
        RepaintRequested = false;
        try {
            PaintGuarded();
        } catch (...) {
            // The exception is reported here rather than thrown out into the event loop.
            plat::HandleApplicationException(plat::CurrentExceptionMessage());
        }
    });
}

void TWaveBox::DoPaint()
{
    if (OnPaint)
        OnPaint();
}

void TWaveBox::paintEvent(QPaintEvent* Event)
{
    QPainter Screen(this);
    // Source mode copies the pixels unchanged, with no blending against what is on screen.
    Screen.setCompositionMode(QPainter::CompositionMode_Source);
    const QRect Area = Event->rect();
    Screen.drawImage(Area, Canvas(), Area);
}

QImage& TWaveBox::Canvas()
{
    // expandedTo turns any negative dimension into 0.
    const QSize Size = size().expandedTo(QSize(0, 0));
    if (Size != FCanvas.size()) {
        QImage Resized(Size, QImage::Format_RGB32);
        Resized.fill(Qt::white);
        // A zero-sized image cannot be painted on, so in that case the old picture is not copied.
        if (!FCanvas.isNull() && !Resized.isNull()) {
            QPainter Copy(&Resized);
            Copy.drawImage(0, 0, FCanvas);
        }
        FCanvas = Resized;
    }
    return FCanvas;
}

void TWaveBox::resizeEvent(QResizeEvent* Event)
{
    QWidget::resizeEvent(Event);
    // Canvas is resized at once, so the next paint event copies from an image of the new size.
    Canvas();
    RequestRepaint();
}

void TWaveBox::mousePressEvent(QMouseEvent* Event)
{
    if (OnMouseDown) {
        // position() is fractional; toPoint rounds it to the nearest column and row.
        const QPoint At = Event->position().toPoint();
        OnMouseDown(Event->button(), Event->modifiers(), At.x(), At.y());
    }
}

void TWaveBox::mouseMoveEvent(QMouseEvent* Event)
{
    if (OnMouseMove) {
        const QPoint At = Event->position().toPoint();
        OnMouseMove(Event->buttons(), Event->modifiers(), At.x(), At.y());
    }
}

void TWaveBox::mouseReleaseEvent(QMouseEvent* Event)
{
    if (OnMouseUp) {
        const QPoint At = Event->position().toPoint();
        OnMouseUp(Event->button(), Event->modifiers(), At.x(), At.y());
    }
}

void TWaveBox::mouseDoubleClickEvent(QMouseEvent* Event)
{
    // When no handler is set, the base class handles the double click.
    if (OnDblClick)
        OnDblClick();
    else
        QWidget::mouseDoubleClickEvent(Event);
}

TImagePanel::TImagePanel(QWidget* Parent)
    : QWidget(Parent)
{
}

void TImagePanel::resizeEvent(QResizeEvent* Event)
{
    QWidget::resizeEvent(Event);
    if (OnResize)
        OnResize();
}
