/*
 * Places a window's client rectangle so that its whole frame is centred on a screen and kept
 * inside the free area. Also reads the frame margins from a shown window.
 */
#include "platform/ui/FramePlacement.h"

#include <QWidget>

#include <algorithm>

namespace plat {

QRect PlaceFrameOnScreen(const QSize& Client, const QMargins& Frame, const QRect& Screen, const QRect& Room)
{
    const QSize Outer = Client.grownBy(Frame);
    // The max keeps the clamp range valid when the frame is wider than Room; with Room 0..1919 and
    // outer width 2000 the range is 0..0, which pins the frame to the left edge.
    const int Left = std::clamp(Screen.x() + (Screen.width() - Outer.width()) / 2, Room.left(),
                                std::max(Room.left(), Room.right() + 1 - Outer.width()));
    const int Top = std::clamp(Screen.y() + (Screen.height() - Outer.height()) / 2, Room.top(),
                               std::max(Room.top(), Room.bottom() + 1 - Outer.height()));
    return QRect(QPoint(Left + Frame.left(), Top + Frame.top()), Client);
}

QMargins FrameMargins(const QWidget& Window, const QMargins& Guess)
{
    const QRect Outer = Window.frameGeometry();
    const QRect Inner = Window.geometry();
    // Outer equal to Inner means the window system has reported no frame yet.
    if (!Window.isVisible() || Outer == Inner)
        return Guess;
    return QMargins(Inner.left() - Outer.left(), Inner.top() - Outer.top(), Outer.right() - Inner.right(),
                    Outer.bottom() - Inner.bottom());
}

}  // namespace plat
