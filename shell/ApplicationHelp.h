#pragma once
// The application's help: one handler, installed by the main window at start, answers every request
// for help: the Help menu, the Help buttons of dialogs and the F1 key. Main thread.
//
// F1 asks for the help context that the control receiving the key carries: the "HelpContext"
// property (an int above 0) of the open menu's item under the mouse, or of that widget or of the
// nearest parent widget that has one. Forms, menus and menu items set it on themselves; where none is
// found F1 asks for the default topic.

#include <QtGlobal>

#include <functional>

class QWidget;

// Commands of the help handler.
constexpr quint16 HELP_CONTEXT = 1;   // Data: the context number
constexpr quint16 HELP_CONTENTS = 3;  // the default topic; Data 0

inline constexpr char HelpContextProperty[] = "HelpContext";

// The handler answers true when it dealt with the request; it sets CallHelp false when no further
// help system is to be asked (there is none besides the handler).
using THelpEvent = std::function<bool(quint16 Command, qintptr Data, bool& CallHelp)>;

// Installs Handler (empty: none) and returns the one it replaces. The first call also makes F1 ask
// for help in every window of the application.
THelpEvent SetApplicationHelpHandler(THelpEvent Handler);

// Passes a request to the handler; false when there is none or it answered false.
bool ApplicationHelpCommand(quint16 Command, qintptr Data);
bool ApplicationHelpContext(qint32 Context);

// The help context of Widget's active menu item, of Widget, or of the nearest parent; 0 when none
// carries one.
qint32 HelpContextOf(const QWidget* Widget);
