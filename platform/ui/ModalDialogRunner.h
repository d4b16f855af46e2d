#pragma once
// How dialogs that another dialog shows modally are run (the name prompt, the sampler's dialogs). The
// programs show the dialog and wait for the user; tests install a runner that plays the user's part.
// Main thread only.

#include <QDialog>

#include <functional>

// Plays the user's part on Dialog and returns its result (QDialog::Accepted or Rejected).
using TModalDialogRunner = std::function<int(QDialog& Dialog)>;

// Installs Runner for every later dialog (an empty one restores the default, exec()) and returns the
// one it replaces.
TModalDialogRunner SetModalDialogRunner(TModalDialogRunner Runner);

// Runs Dialog modally through the installed runner.
int RunModalDialog(QDialog& Dialog);
