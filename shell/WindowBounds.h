#pragma once
// The main window's bounds as read from the settings, fitted to the screen before the window first
// shows. Main thread.

#include <QRect>
#include <QSize>

class QWidget;

// A window's bounds, Left and Top of its frame and Width and Height of its inside, fitted into Area (a
// screen's available geometry): the inside at least Minimum where the area allows, the whole frame
// (Frame: what it adds to the inside's width and height) inside the area. Any 32-bit values are
// accepted.
QRect FitWindowBounds(qint32 Left, qint32 Top, qint32 Width, qint32 Height, const QRect& Area, const QSize& Minimum,
                      const QSize& Frame);

// Fits WindowLeft, WindowTop, WindowWidth and WindowHeight to the screen under their top-left corner
// (the primary screen when no screen lies there), with Window's smallest usable size as the minimum.
// Nothing changes when there is no screen.
void FitWindowBoundsToScreen(const QWidget& Window);
