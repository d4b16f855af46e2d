#pragma once
// The message service's handler for the programs: every box is a modal QMessageBox on the active
// window, with the request's caption, the icon of its type and its buttons; "\r\n" in the text is
// shown as a line break. Delphi's defaults: OK, else Yes, else Retry is the default button; Cancel,
// else No, else OK answers Escape.

#include "platform/messages/MessageService.h"

namespace plat {

// Installs the QMessageBox handler (main thread, after the QApplication exists).
void InstallWidgetMessageHandler();

// The handler itself: shows Request and returns the button chosen (mrNone when closed otherwise).
TModalResult ShowWidgetMessageBox(const TMessageRequest& Request);

// The text as a box shows it: "\r\n" (and a lone "\r") become "\n".
QString DisplayText(const QString& Text);

}  // namespace plat
