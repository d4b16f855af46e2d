/*
 * Clamps the saved main-window bounds to a screen before the window shows. FitWindowBounds works
 * in 64-bit, so any 32-bit input clamps without overflow; it sizes the inside first, then places
 * the whole frame. FitWindowBoundsToScreen picks the screen, measures the minimum size and the
 * frame, and writes the fitted values back into the window globals.
 */
#include "shell/WindowBounds.h"

#include "shell/MainWindow.h"

#include <QGuiApplication>
#include <QScreen>
#include <QWidget>

#include <algorithm>

QRect FitWindowBounds(qint32 Left, qint32 Top, qint32 Width, qint32 Height, const QRect& Area, const QSize& Minimum,
                      const QSize& Frame)
{
    // std::min(Least, Most) keeps the lower bound at or below the upper, as clamp requires. When
    // the area is smaller than the minimum, Most wins.
    auto FitSize = [](qint64 Size, int Least, int Most) {
        return static_cast<int>(std::clamp<qint64>(Size, std::min(Least, Most), Most));
    };
    // A window larger than the area starts at its start.
    auto FitStart = [](qint64 Start, int AreaStart, int AreaSize, int Size) {
        // Example: area left 0, width 1920, and a frame-inclusive size of 2000 give Last = max(0,
        // -80) = 0, so the window starts at 0.
        const qint64 Last = std::max<qint64>(AreaStart, qint64(AreaStart) + AreaSize - Size);
        return static_cast<int>(std::clamp<qint64>(Start, AreaStart, Last));
    };
    const int W = FitSize(Width, std::max(Minimum.width(), 1), Area.width() - Frame.width());
    const int H = FitSize(Height, std::max(Minimum.height(), 1), Area.height() - Frame.height());
    return QRect(FitStart(Left, Area.left(), Area.width(), W + Frame.width()),
                 FitStart(Top, Area.top(), Area.height(), H + Frame.height()), W, H);
}

void FitWindowBoundsToScreen(const QWidget& Window)
{
    const QScreen* Screen = QGuiApplication::screenAt(QPoint(WindowLeft, WindowTop));
    if (Screen == nullptr)
        Screen = QGuiApplication::primaryScreen();
    if (Screen == nullptr)
        return;
    const QSize Minimum = Window.minimumSizeHint().expandedTo(Window.minimumSize());
    // The frame's extra width and height. Negative parts become 0 through expandedTo at the call.
    const QSize Frame = Window.frameGeometry().size() - Window.size();
    const QRect Bounds = FitWindowBounds(WindowLeft, WindowTop, WindowWidth, WindowHeight,
                                         Screen->availableGeometry(), Minimum, Frame.expandedTo(QSize(0, 0)));
    WindowLeft = Bounds.left();
    WindowTop = Bounds.top();
    WindowWidth = Bounds.width();
    WindowHeight = Bounds.height();
}
