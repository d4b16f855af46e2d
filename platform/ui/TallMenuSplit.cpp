/*
 * Splits a menu that is taller than its screen's free area: the items that fit stay, and the rest
 * move into a "More" sub-menu, which is split again the same way.
 */
#include "platform/ui/TallMenuSplit.h"

#include <QAction>
#include <QGuiApplication>
#include <QMenu>
#include <QScreen>
#include <QStyle>

#include <algorithm>

const QString MoreItemsCaption = QStringLiteral("More");

void SplitTallMenu(QMenu& Menu)
{
    QScreen* Screen = Menu.screen() ? Menu.screen() : QGuiApplication::primaryScreen();
    if (Screen == nullptr)
        return;
    const QStyle* Style = Menu.style();
    // Panel width and vertical margin count once at the top and once at the bottom.
    const int Frame = 2 * (Style->pixelMetric(QStyle::PM_MenuPanelWidth, nullptr, &Menu)
                           + Style->pixelMetric(QStyle::PM_MenuVMargin, nullptr, &Menu));
    const int Room = Screen->availableGeometry().height() - Frame;
    const QList<QAction*> Items = Menu.actions();
    int Tallest = 0;
    int Total = 0;
    for (QAction* Item : Items) {
        const int Height = Menu.actionGeometry(Item).height();
        Tallest = std::max(Tallest, Height);
        Total += Height;
    }
    if (Total <= Room)
        return;
    // Keep what fits above the "More" item.
    qsizetype Kept = 0;
    // Used starts at the tallest item's height to leave room for the "More" entry. For example,
    // with Room 1000 and 50 items of 30 pixels, 32 items stay and 18 move.
    for (int Used = Tallest; Kept < Items.size(); ++Kept) {
        Used += Menu.actionGeometry(Items[Kept]).height();
        if (Used > Room)
            break;
    }
    // Keeping at least one item ensures each recursion moves fewer items; a menu with one too-tall
    // item is left alone.
    Kept = std::max<qsizetype>(Kept, 1);
    if (Kept >= Items.size())
        return;
    auto* More = new QMenu(MoreItemsCaption, &Menu);
    More->setFont(Menu.font());
    for (qsizetype I = Kept; I < Items.size(); ++I) {
        Menu.removeAction(Items[I]);
        More->addAction(Items[I]);
    }
    Menu.addMenu(More);
    SplitTallMenu(*More);
}
