// A menu taller than its screen split into what fits and a "More" sub-menu: each level, its "More"
// item counted, fits the screen's free height in one column, and every item is still there in order.

#include "platform/ui/TallMenuSplit.h"

#include <QAction>
#include <QGuiApplication>
#include <QMenu>
#include <QScreen>
#include <QStyle>

#include <gtest/gtest.h>

namespace {

// The menu's frame above and below its items.
int FrameHeight(QMenu& Menu)
{
    const QStyle* Style = Menu.style();
    return 2 * (Style->pixelMetric(QStyle::PM_MenuPanelWidth, nullptr, &Menu)
                + Style->pixelMetric(QStyle::PM_MenuVMargin, nullptr, &Menu));
}

// The height a menu's items take in one column, its frame included.
int ColumnHeight(QMenu& Menu)
{
    int Height = FrameHeight(Menu);
    for (QAction* Item : Menu.actions())
        Height += Menu.actionGeometry(Item).height();
    return Height;
}

TEST(TallMenuSplit, EachLevelWithItsMoreItemFitsTheFreeHeightAndKeepsEveryItem)
{
    QScreen* Screen = QGuiApplication::primaryScreen();
    ASSERT_NE(Screen, nullptr);
    const int Free = Screen->availableGeometry().height();
    // Item heights from several font sizes, so that the room left under the last item kept is at times
    // less than the menu's frame, which the border makes as thick as a desktop style's may be.
    for (int PointSize = 6; PointSize <= 17; ++PointSize) {
        SCOPED_TRACE(testing::Message() << PointSize << " pt");
        QMenu Menu;
        Menu.setStyleSheet(QStringLiteral("QMenu { border: 6px solid black; }"));
        QFont Font = Menu.font();
        Font.setPointSize(PointSize);
        Menu.setFont(Font);
        QList<QAction*> Added;
        for (int I = 0; I < 400; ++I)
            Added.append(Menu.addAction(QStringLiteral("Effect %1").arg(I)));
        ASSERT_GT(ColumnHeight(Menu), 2 * Free) << "a menu that needs at least two splits";
        ASSERT_GE(FrameHeight(Menu), 12);

        SplitTallMenu(Menu);

        QList<QAction*> Found;
        int Levels = 0;
        for (QMenu* Level = &Menu; Level != nullptr; ++Levels) {
            EXPECT_LE(ColumnHeight(*Level), Free) << "level " << Levels;
            QList<QAction*> Items = Level->actions();
            QMenu* More = nullptr;
            if (!Items.isEmpty() && Items.last()->menu() != nullptr) {
                EXPECT_EQ(Items.last()->text(), MoreItemsCaption);
                More = Items.takeLast()->menu();
                // Kept: as many as fit, so the next item would not have.
                const int Next = More->actionGeometry(More->actions().first()).height();
                EXPECT_GT(ColumnHeight(*Level) + Next, Free) << "level " << Levels << " keeps too few";
            }
            Found += Items;
            Level = More;
        }
        EXPECT_GE(Levels, 3);
        EXPECT_EQ(Found, Added);
    }
}

}  // namespace
