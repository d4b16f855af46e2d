#pragma once
// How the open and save dialog hosts are run modally. The programs show the host and wait for the
// user; tests install a runner that plays the user's part (types a name, picks a type, presses OK)
// without showing anything. Main thread only.

#include <QDialog>

#include <functional>

// Plays the user's part on Host, which is set up and not shown; true answers OK, false Cancel.
using THostDialogRunner = std::function<bool(QDialog& Host)>;

// Installs Runner for every later dialog (an empty one restores the default) and returns the one it
// replaces. The default runs the host modally with exec(); on a platform without a screen a user can
// see ("offscreen", "minimal") nobody can answer, so it answers Cancel at once.
THostDialogRunner SetHostDialogRunner(THostDialogRunner Runner);

// Runs Host modally through the installed runner; true when it ended with OK.
bool RunHostDialog(QDialog& Host);
