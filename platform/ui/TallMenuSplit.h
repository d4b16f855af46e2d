#pragma once
// Menus that would not fit the height of their screen: a toolkit lays such a menu out in columns as
// tall as the whole screen, which run under the desktop's panels and past what the user can reach.
// Main thread.

#include <QString>

class QMenu;

// The caption of the sub-menu that holds the rest of a split menu.
extern const QString MoreItemsCaption;

// When Menu's items are taller than the free area of its screen, keeps the first items that fit and
// moves the others, in their order, into a sub-menu "More" at its end, which is split the same way.
// Every item stays reachable and keeps its connections. Call it once Menu holds its items.
void SplitTallMenu(QMenu& Menu);
