#pragma once
// Where a top-level window goes on its screen: its whole frame (the client area grown by what the
// window manager draws around it) on the screen's free area, so that the title bar never lies above
// the top edge, where the window could no longer be moved.

#include <QMargins>
#include <QRect>
#include <QSize>

class QWidget;

namespace plat {

// The client rectangle of a window of client size Client and frame margins Frame: centred on Screen,
// then moved into Room (the free area) where the frame would stick out; a frame larger than Room
// keeps its top left corner in Room. Pure.
QRect PlaceFrameOnScreen(const QSize& Client, const QMargins& Frame, const QRect& Screen, const QRect& Room);

// The frame margins of Window as the window system reports them once it has framed the window;
// Guess until then (and for a window shown without a frame). Main thread.
QMargins FrameMargins(const QWidget& Window, const QMargins& Guess);

}  // namespace plat
