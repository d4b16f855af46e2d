/*
 * Keeps one replaceable runner for modal dialogs; RunModalDialog falls back to QDialog::exec while
 * none is installed.
 */
#include "platform/ui/ModalDialogRunner.h"

#include <utility>

namespace {

TModalDialogRunner Installed;

}  // namespace

TModalDialogRunner SetModalDialogRunner(TModalDialogRunner Runner)
{
    return std::exchange(Installed, std::move(Runner));
}

int RunModalDialog(QDialog& Dialog)
{
    if (Installed)
        return Installed(Dialog);
    return Dialog.exec();
}
