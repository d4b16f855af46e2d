// Saving parts of the sound under names chosen in the wave save dialog: the region between the
// locators, the selected segment, the segment under the wave view's popup menu and every segment of the
// loop region. Each completion frees the window and, after a failed write, offers the same command
// again. Main thread; the writing runs in ttsregion, ttseg, tsaveselseg and TCutWave.

#include "shell/MainWindow.h"

#include "engine/DocumentState.h"
#include "engine/ProgressState.h"
#include "engine/RegionSaver.h"
#include "engine/LoopPieceSaver.h"
#include "platform/messages/MessageService.h"
#include "sampler/ui/KeymapSettingsDialog.h"
#include "shell/FileCommandSupport.h"
#include "shell/HostDialogRunner.h"
#include "shell/SaveDialogHost.h"

#include <QCheckBox>
#include <QFileInfo>
#include <QSlider>

using namespace filecmd;

namespace {

// What every part save's completion does first: the progress window goes, the dialog opens next time
// in the folder of the chosen file, the status shows the format and the window is free again.
void FinishPartSave(const TSaveThread* Thread)
{
    ReleaseProgress();
    SaveForm->SaveDialog->SetInitialDir(QFileInfo(Thread->FileName).absolutePath());
    MainForm->ShowFormatInStatus();
    MainForm->UnlockUI();
}

// After the completion's common part: true when the write failed and the user wants another name.
bool RetryWanted(const TSaveThread* Thread, bool SeveralFiles)
{
    if (!Thread->SaveFailed()) {
        SaveForm->SaveDialog->FileName = QStringLiteral("*.wav");
        return false;
    }
    WriteFailed = false;
    SaveForm->SaveDialog->FileName.clear();
    if (!SeveralFiles)
        return AskSaveUnderDifferentName();
    return plat::MessageDlg(QStringLiteral("Error saving files!\r\n\r\nFiles of may be open in another program, or "
                                           "their read only file attributes set.\r\n\r\nSave under a different name?"),
                            plat::mtError, plat::mbYesNo)
        == plat::mrYes;
}

// The chosen name's extension, playback stopped, the window locked, the progress window up and
// Thread started with Done as its completion.
template <class TWorker>
void StartPartSave(TWorker* Thread, void (TMainForm::*Done)(TSaveThread*))
{
    Thread->FileName = SaveForm->SaveDialog->FileName;
    Thread->SaveExtension = ExtensionOf(Thread->FileName);
    MainForm->LockUI();
    MainForm->StopPlayback();
    ShowProgress(ProgressOperation::Saving);
    StartWorker<TWorker>(Thread, [Done](TWorker* Finished) { (MainForm->*Done)(Finished); });
}

}  // namespace

void TMainForm::SaveRegionItemClick(QObject*)
{
    if (WindowBusy() || !FileLoaded || RefuseEmptySound())
        return;
    SaveForm->SaveDialog->FileName.clear();
    if (!RunWaveSaveDialog())
        return;
    EndPointSmoothing = 0;
    SetStatusText(1, QStringLiteral("Saving region..."));
    StartPartSave(new ttsregion, &TMainForm::SaveRegionDone);
}

void TMainForm::SaveRegionDone(TSaveThread* Thread)
{
    FinishPartSave(Thread);
    if (RetryWanted(Thread, false))
        SaveRegionItemClick();
}

void TMainForm::SaveSelectItemClick(QObject*)
{
    SaveForm->SaveDialog->FileName = QStringLiteral("*.wav");
    if (HasFile())
        SaveSlice([this](TSaveThread* Thread) { SaveSelectionDone(Thread); });
}

void TMainForm::SaveSelectionDone(TSaveThread* Thread)
{
    FinishPartSave(Thread);
    if (RetryWanted(Thread, false))
        SaveSelectItemClick();
}

void TMainForm::SaveSelSegDone(TSaveThread* Thread)
{
    FinishPartSave(Thread);
    if (RetryWanted(Thread, false))
        SaveSelSeg([this](TSaveThread* Again) { SaveSelSegDone(Again); });
}

void TMainForm::SplitMenuItemClick(QObject*)
{
    if (WindowBusy() || !FileLoaded || RefuseEmptySound())
        return;
    KeymapSettingsDialog->SetKeymap(KeymapSettings, 0);
    if (!RunHostDialog(*KeymapSettingsDialog))
        return;
    KeymapSettingsDialog->GetKeymap(KeymapSettings);
    SaveForm->SaveDialog->FileName = DocumentName;
    if (!RunWaveSaveDialog())
        return;
    EndPointSmoothing = KeymapSettingsDialog->SmoothBox->isChecked() ? quint8(KeymapSettingsDialog->SmoothBar->value()) : 0;
    SetStatusText(1, QStringLiteral("Saving..."));
    StartPartSave(new TCutWave, &TMainForm::SaveSegmentsDone);
}

void TMainForm::SaveSegmentsDone(TSaveThread* Thread)
{
    FinishPartSave(Thread);
    if (RetryWanted(Thread, true))
        SplitMenuItemClick();
}
