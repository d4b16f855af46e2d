// Saving one segment under a name chosen in the wave save dialog: the selected segment and the
// segment under the wave view's popup menu. Main thread; the writing runs in ttseg and tsaveselseg,
// whose completions the callers give.

#include "shell/MainWindow.h"

#include "engine/DocumentState.h"
#include "engine/SegmentSaver.h"
#include "engine/SelectedSegmentSaver.h"
#include "shell/FileCommandSupport.h"
#include "shell/SaveDialogHost.h"

using namespace filecmd;

namespace {

// Runs the wave save dialog; on OK locks the window, stops playback and shows "Saving...". False when
// the dialog was cancelled.
bool ChooseSegmentFile()
{
    if (!RunWaveSaveDialog())
        return false;
    MainForm->LockUI();
    MainForm->StopPlayback();
    MainForm->SetStatusText(1, QStringLiteral("Saving..."));
    return true;
}

template <class TWorker>
void StartSegmentSave(TWorker* Thread, TMainForm::TSaveDone Done)
{
    Thread->FileName = SaveForm->SaveDialog->FileName;
    Thread->SaveExtension = ExtensionOf(Thread->FileName);
    StartWorker<TWorker>(Thread, [Done = std::move(Done)](TWorker* Finished) {
        if (Done)
            Done(Finished);
    });
}

}  // namespace

void TMainForm::SaveSlice(TSaveDone Done)
{
    if (WindowBusy() || !ChooseSegmentFile())
        return;
    EndPointSmoothing = 0;
    ShowProgress(17);
    StartSegmentSave(new ttseg, std::move(Done));
}

void TMainForm::SaveSelSeg(TSaveDone Done)
{
    if (WindowBusy())
        return;
    SaveForm->SaveDialog->FileName.clear();
    if (!ChooseSegmentFile())
        return;
    auto* Thread = new tsaveselseg;
    Thread->SaveSegmentIndex = SaveSegmentIndex;
    Thread->ViewWidth = WaveView != nullptr ? WaveView->width() : 0;
    StartSegmentSave(Thread, std::move(Done));
}
