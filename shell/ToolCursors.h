#pragma once
// The cursor data module: makes the nine tool cursors of the wave view and installs them as screen
// cursors 1 to 9. One long-lived instance, created by the program body and reached through
// ToolCursors; main thread only.

#include <QCursor>
#include <QList>
#include <QObject>
#include <QtGlobal>

// Delphi's numbers of the standard cursors that the wave view uses.
constexpr int crDefault = 0;
constexpr int crArrow = -2;
constexpr int crIBeam = -4;
constexpr int crHourGlass = -11;
constexpr int crHSplit = -14;

// Custom cursors: 1 add point, 2 enable/disable, 3 lock/unlock, 4 zoom, 5 silence/reverse,
// 6 copy/paste, 7 save segment, 8 over a point to lock, 9 over a point to enable.
constexpr int ToolCursorCount = 9;

// The cursor a number stands for: 1..9 the custom cursors once ToolCursorsCreate has installed them,
// the standard numbers above, and the arrow for anything else.
QCursor ScreenCursor(int Number);

// The cursor last chosen for the wave view by a tool.
extern int ToolCursor;

class TToolCursors : public QObject {
    Q_OBJECT
public:
    explicit TToolCursors(QObject* Parent = nullptr);

    // Creation handler: draws the nine cursors and installs them.
    void ToolCursorsCreate();
    // Sets the wave view's cursor to custom cursor Cursor and records it in ToolCursor.
    void start(quint8 Cursor);

    QList<QCursor> Cursors;  // screen cursors 1..9, at indexes 0..8
};

extern TToolCursors* ToolCursors;
