#pragma once
// How the sampler dialogs run the dialogs they show modally (the name prompt, the profile manager
// from the transfer dialog, the keymap settings, the request dialog). The programs show the dialog and
// wait for the user; tests install a runner that plays the user's part. Main thread only.

#include <QDialog>

#include <functional>

// Plays the user's part on Dialog and returns its result (QDialog::Accepted or Rejected).
using TSamplerDialogRunner = std::function<int(QDialog& Dialog)>;

// Installs Runner for every later dialog (an empty one restores the default, exec()) and returns the
// one it replaces.
TSamplerDialogRunner SetSamplerDialogRunner(TSamplerDialogRunner Runner);

// Runs Dialog modally through the installed runner.
int RunSamplerDialog(QDialog& Dialog);
