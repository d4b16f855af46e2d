#pragma once
// How the sampler dialogs run the dialogs they show modally (the name prompt, the profile manager
// from the transfer dialog, the keymap settings, the request dialog): the shared modal dialog runner
// under the sampler's names. Main thread only.

#include "platform/ui/ModalDialogRunner.h"

using TSamplerDialogRunner = TModalDialogRunner;

inline TSamplerDialogRunner SetSamplerDialogRunner(TSamplerDialogRunner Runner)
{
    return SetModalDialogRunner(std::move(Runner));
}

inline int RunSamplerDialog(QDialog& Dialog)
{
    return RunModalDialog(Dialog);
}
