#pragma once
// The application's exception handler: where an exception goes that reaches the event loop (thrown by
// a posted main-thread call, a thread's OnTerminate, or, through the shell's QApplication::notify, an
// event handler). The default shows the message in an error box as Delphi's Application.ShowException
// does: the application title as caption, a "." appended when the message does not end in one, OK.
// A plug-in run replaces it with a handler that ignores everything and restores it at the end.

#include <QString>

#include <functional>

namespace plat {

using TExceptionHandler = std::function<void(const QString& Message)>;

// Installs Handler (empty: the default) and returns the one it replaces. Main thread.
TExceptionHandler SetApplicationExceptionHandler(TExceptionHandler Handler);

// Main thread: passes Message to the installed handler.
void HandleApplicationException(const QString& Message);

// Delphi's Application.ShowException box for Message.
void ShowException(const QString& Message);

}  // namespace plat
