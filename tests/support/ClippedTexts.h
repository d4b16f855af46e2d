#pragma once
// What a window shows of its texts, measured with the fonts and the style it is drawn with: labels,
// buttons, check boxes, group-box titles, tabs, combo-box entries, spin-box values, list columns and
// their headers that show less than their whole text, and line edits lower than a line of their font
// (a line edit scrolls a longer text, which is not cutting it); and menus that do not fit a screen.
// Main thread; the window is shown and laid out.

#include <QRect>
#include <QStringList>

class QMenu;
class QWidget;

// One line for every text under Top (Top included) that is cut, by its own control or by the parents
// around it: "<where>: "<text>" needs N px, has M"; and one for every two texts drawn over each other.
// Only widgets visible in Top count; a combo box counts with every entry it can show.
QStringList ClippedTexts(const QWidget& Top);

// What of Menu (its own items, not its sub-menus) reaches past Available, the screen's free area: a
// line when it is taller or wider, and one when it is laid out in more than one column (the columns a
// toolkit makes of a menu taller than the screen may run past what the user can see).
QStringList MenusPastScreen(QMenu& Menu, const QRect& Available);

// The items of Menu and its sub-menus that run a command (every item but separators and sub-menus).
int ReachableItemCount(const QMenu& Menu);
