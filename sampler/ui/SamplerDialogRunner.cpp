/*
 * Keeps one installed runner; a dialog runs through it when one is set, otherwise through its own
 * exec.
 */
#include "sampler/ui/SamplerDialogRunner.h"

#include <utility>

namespace {

TSamplerDialogRunner Installed;

}  // namespace

TSamplerDialogRunner SetSamplerDialogRunner(TSamplerDialogRunner Runner)
{
    return std::exchange(Installed, std::move(Runner));
}

int RunSamplerDialog(QDialog& Dialog)
{
    if (Installed)
        return Installed(Dialog);
    return Dialog.exec();
}
