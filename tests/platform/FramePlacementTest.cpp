// Placing a window's whole frame on the screen's free area: centred where it fits, moved in where it
// would stick out, the title bar never above the top edge.

#include "platform/ui/FramePlacement.h"

#include <gtest/gtest.h>

using namespace plat;

namespace {

TEST(FramePlacement, TheWholeFrameLiesInTheFreeArea)
{
    const QRect Screen(0, 0, 1280, 1024);
    // A panel of 30 pixels at the top of the screen.
    const QRect Room(0, 30, 1280, 994);
    const QMargins Frame(4, 24, 4, 4);
    struct {
        const char* Name;
        QSize Client;
        QRect Expected;
    } const Cases[] = {
        {"small: its frame centred on the screen", {400, 300}, {440, 348 + 24, 400, 300}},
        {"as tall as the free area allows", {600, 994 - 28}, {340, 30 + 24, 600, 994 - 28}},
        {"as wide and tall as the screen", {1280 - 8, 1024 - 28}, {4, 30 + 24, 1280 - 8, 1024 - 28}},
        {"larger than the screen: the title bar stays on it", {3000, 2000}, {4, 30 + 24, 3000, 2000}},
    };
    for (const auto& Case : Cases) {
        SCOPED_TRACE(Case.Name);
        const QRect Placed = PlaceFrameOnScreen(Case.Client, Frame, Screen, Room);
        EXPECT_EQ(Placed, Case.Expected);
        const QRect Outer = Placed.marginsAdded(Frame);
        EXPECT_GE(Outer.top(), Room.top());
        EXPECT_GE(Outer.left(), Room.left());
        if (Outer.width() <= Room.width() && Outer.height() <= Room.height()) {
            EXPECT_TRUE(Room.contains(Outer));
        }
    }
}

}  // namespace
