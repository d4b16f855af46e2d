#pragma once
// The left and right locator buttons of the main window, as the slice commands move them. Main thread
// only.

#include <QtGlobal>

class TMainForm;

// The R and then the L button's release, as after a drag to where the buttons stand: each locator snaps
// to the segment boundary nearest its button.
void TakeLocatorsFromButtons(TMainForm& Window);
