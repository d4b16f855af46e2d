#pragma once
// The channel button ("L + R" / "L / R") of the main window and its menu items. Main thread only.

#include <QtGlobal>

class TMainForm;

void ShowChannelButton(TMainForm& Window, bool Visible);
// Linked: "L + R" checked and the caption "L + R"; otherwise "L / R".
void ShowChannelMode(TMainForm& Window, bool Linked);
// The channel controls of a document that has just been opened or made: the button shown for a stereo
// sound with its channels linked, the View menu's Left Channel and Right Channel checked and enabled
// only for stereo, the segment strip of separate channels hidden.
void ShowDocumentChannels(TMainForm& Window);
