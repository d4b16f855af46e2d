#pragma once
// The channel button ("L + R" / "L / R") of the main window and its menu items. Main thread only.

#include <QtGlobal>

class TMainForm;

void ShowChannelButton(TMainForm& Window, bool Visible);
// Linked: "L + R" checked and the caption "L + R"; otherwise "L / R".
void ShowChannelMode(TMainForm& Window, bool Linked);
