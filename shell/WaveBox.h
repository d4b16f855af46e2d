#pragma once
// The paint-surface controls of the main window: TWaveBox (the wave view, the selected-segment strip
// and the segment/region bar) and TImagePanel (the panel that holds them).
//
// Main thread only. The main window draws into a box's Canvas by ordinary calls; the box's paint event
// only copies Canvas onto the screen, so nothing drawn depends on Qt delivering a paint event.
// RequestRepaint (also run by a size change) asks, through the event loop, for the box's OnPaint
// handler, which renders again and fills Canvas.

#include <QImage>
#include <QWidget>

#include <functional>

class TWaveBox : public QWidget {
public:
    // Opaque, white, never erased by Qt.
    explicit TWaveBox(QWidget* Parent = nullptr);

    bool Painting = false;          // PaintGuarded runs; a nested paint returns at once
    bool RepaintRequested = false;  // a repaint is queued and has not run yet
    std::function<void()> OnPaint;

    // Geometry of the main window's render, written by it only.
    qint32 CentreY = 0;      // Height div 2: zero line of a mono view, divider of a stereo view
    qint32 LaneY = 0;        // Height div 4: zero line of the upper lane (the lower one: 3 x LaneY + 1)
    float FullScale = 0.0f;  // (Height - 2) / 65535
    float BarScale = 0.0f;   // (Height - 2) / (ChannelCount x 65535)
    float TraceScale = 0.0f;

    // Mouse handlers: the button (for a move, the buttons held), the modifiers and the column and row.
    std::function<void(Qt::MouseButton, Qt::KeyboardModifiers, int, int)> OnMouseDown;
    std::function<void(Qt::MouseButtons, Qt::KeyboardModifiers, int, int)> OnMouseMove;
    std::function<void(Qt::MouseButton, Qt::KeyboardModifiers, int, int)> OnMouseUp;
    std::function<void()> OnDblClick;

    // Runs DoPaint unless a paint already runs; Painting is cleared also when the handler throws.
    virtual void PaintGuarded();
    virtual bool RepaintPending() const { return RepaintRequested; }
    // Queues one PaintGuarded unless one is queued or a paint runs.
    void RequestRepaint();

    // What the screen shows, as large as the box (also before a hidden box got its resize event).
    // Drawing here shows at the next paint event.
    QImage& Canvas();
    // Shows Canvas now (a paint event is queued for the changed part).
    void Flush() { update(); }

protected:
    // Fires OnPaint.
    virtual void DoPaint();

    void paintEvent(QPaintEvent* Event) override;
    void resizeEvent(QResizeEvent* Event) override;
    void mousePressEvent(QMouseEvent* Event) override;
    void mouseMoveEvent(QMouseEvent* Event) override;
    void mouseReleaseEvent(QMouseEvent* Event) override;
    void mouseDoubleClickEvent(QMouseEvent* Event) override;

private:
    QImage FCanvas;
};

// The image panel: a plain container whose resize handler lays out the controls inside it.
class TImagePanel : public QWidget {
public:
    explicit TImagePanel(QWidget* Parent = nullptr);
    std::function<void()> OnResize;

protected:
    void resizeEvent(QResizeEvent* Event) override;
};
