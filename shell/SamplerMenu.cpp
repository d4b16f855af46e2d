// The Sampler menu's items and its commands: Sampler Transfer, the profile manager and Batch sample
// transfer, each showing its long-lived dialog. Main thread.

#include "shell/SamplerMenu.h"

#include "sampler/ui/ProfileManagerDialog.h"
#include "sampler/ui/SampleTransferDialog.h"
#include "sampler/ui/BatchTransferDialog.h"
#include "sampler/ui/SamplerDialogRunner.h"
#include "shell/MainWindow.h"

TCoolGeneralSamplerPopup* CoolGeneralSamplerPopup = nullptr;

namespace {

using TSamplerRow = TCoolItem<TCoolGeneralSamplerPopup>;
using TSamplerMenu = TCoolGeneralSamplerPopup;

// Each row gives the member pointer that receives its action, the object name, the caption with
// its "&" mnemonic, the shortcut, the flags and the handler. Every handler ignores the menu and
// the action and forwards to the main window's command of the same name.
const TSamplerRow SamplerRows[] = {
    {&TSamplerMenu::SMIDITransfer1, "SMIDITransfer1", "Sample &Transfer", Qt::CTRL | Qt::Key_I,
     ciBusyGuard | ciSeparatorAfter,
     [](TSamplerMenu&, QAction*) { MainForm->SMIDITransfer1Click(); }},
    {&TSamplerMenu::Transmit1, "Transmit1", "&Profile Manager", Qt::CTRL | Qt::Key_D, ciBusyGuard,
     [](TSamplerMenu&, QAction*) { MainForm->Transmit1Click(); }},
    {&TSamplerMenu::Batch1, "Batch1", "&Batch Transfer", NoShortcut, ciBusyGuard,
     [](TSamplerMenu&, QAction*) { MainForm->BatchTransfer1Click(); }},
};

}  // namespace

TCoolGeneralSamplerPopup::TCoolGeneralSamplerPopup(QWidget* Owner)
    : TCoolWindowPopup(Owner, QStringLiteral("CoolGeneralSamplerPopup"))
{
    AddItems<TSamplerMenu>(*this, SamplerRows);
    // The menu is attached to the main window's Sampler button only when both the window and the
    // button exist; otherwise it is built but attached to nothing.
    if (MainForm != nullptr && MainForm->CoolMainSampler != nullptr)
        MainForm->CoolMainSampler->setMenu(this);
}

// ---- the Sampler menu's commands ------------------------------------------------------------------------

void TMainForm::SMIDITransfer1Click()
{
    // Each command does nothing while its dialog has not been created, because RunSamplerDialog
    // takes the dialog by reference.
    if (SMDIForm != nullptr)
        RunSamplerDialog(*SMDIForm);
}

void TMainForm::Transmit1Click()
{
    if (GeneralProfileManagerForm != nullptr)
        RunSamplerDialog(*GeneralProfileManagerForm);
}

void TMainForm::BatchTransfer1Click()
{
    if (BatchTrans != nullptr)
        RunSamplerDialog(*BatchTrans);
}
