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

using TRow = TCoolItem<TCoolGeneralSamplerPopup>;
using P = TCoolGeneralSamplerPopup;

const TRow Rows[] = {
    {&P::SMIDITransfer1, "SMIDITransfer1", "Sample &Transfer", Qt::CTRL | Qt::Key_I, ciBusyGuard | ciSeparatorAfter,
     [](P&, QAction*) { MainForm->SMIDITransfer1Click(); }},
    {&P::Transmit1, "Transmit1", "&Profile Manager", Qt::CTRL | Qt::Key_D, ciBusyGuard,
     [](P&, QAction*) { MainForm->Transmit1Click(); }},
    {&P::Batch1, "Batch1", "&Batch Transfer", NoShortcut, ciBusyGuard,
     [](P&, QAction*) { MainForm->BatchTransfer1Click(); }},
};

}  // namespace

TCoolGeneralSamplerPopup::TCoolGeneralSamplerPopup(QWidget* Owner)
    : TCoolWindowPopup(Owner, QStringLiteral("CoolGeneralSamplerPopup"))
{
    AddItems<P>(*this, Rows);
    if (MainForm != nullptr && MainForm->CoolMainSampler != nullptr)
        MainForm->CoolMainSampler->setMenu(this);
}

// ---- the Sampler menu's commands ------------------------------------------------------------------------

void TMainForm::SMIDITransfer1Click()
{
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
