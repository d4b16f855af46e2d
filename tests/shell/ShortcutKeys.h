#pragma once
// Ctrl+Key typed on the shown main window, by Qt's own route of a key press into the shortcuts (the
// one its test library takes): the focus widget gets the override event, then the shortcuts of the
// active window are tried.

#include "shell/MainWindow.h"
#include "tests/support/TestSupport.h"

#include <QApplication>

Q_GUI_EXPORT bool qt_sendShortcutOverrideEvent(QObject* Receiver, ulong Timestamp, int Key,
                                               Qt::KeyboardModifiers Modifiers, const QString& Text,
                                               bool AutoRepeat, ushort Count);

// True when a shortcut took the key. The window system gives the main window back its activation when
// a progress window closes; the offscreen platform does not, so this does.
inline bool CtrlKey(Qt::Key Key)
{
    MainForm->activateWindow();
    if (!WaitUntil([] { return QApplication::activeWindow() == MainForm; }))
        return false;
    QObject* Target = QApplication::focusWidget() != nullptr ? QApplication::focusWidget() : MainForm;
    return qt_sendShortcutOverrideEvent(Target, 0, Key, Qt::ControlModifier, QString(), false, 1);
}
