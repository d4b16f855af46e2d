// The VST command behind the plug-in menus' items: libQuillet.so loaded for the run, the effect opened
// in the dialog, the chosen range processed by a worker with undo, and the completion that removes the
// effect and unloads the library. The effect's start and its removal (switch-off and close) run where
// an effect that does not return from them can be given up. Main thread only.

#include "effects/DXRunEnd.h"
#include "effects/PlugInGiveUp.h"
#include "effects/PlugInRun.h"
#include "effects/VSTLibrary.h"
#include "effects/VSTThread.h"
#include "effects/ui/PlugInMenus.h"
#include "engine/ProgressState.h"
#include "engine/WaveDevice.h"
#include "platform/messages/MessageService.h"
#include "platform/threads/MainThread.h"
#include "shell/MainWindow.h"
#include "shell/PlugInCommandState.h"
#include "shell/PlugInDialogAccess.h"

#include <QAction>

namespace {

// Removes the effect, then frees the command's dialog and unloads the library. False when the removal
// was given up, or the effect had been given up before: the library and the dialog are then kept for
// good, and the effect is not called again.
bool RemoveVSTEffect()
{
    bool Removed = !PlugInsGivenUp(TPlugInHost::VST);
    if (Removed && PlugInRun.VSTLib && PlugInRun.VSTLib->Loaded())
        Removed = CallPlugIns(TPlugInHost::VST, [Library = PlugInRun.VSTLib.get()] { Library->RemovePlugin(); });
    if (!Removed) {
        KeepVSTCommandForGivenUpCall();
        return false;
    }
    // The dialog (and an editor's parent window inside it) goes only once the editor is closed.
    PlugInRun.VSTDialog.reset();
    PlugInRun.VSTLibrary = nullptr;
    PlugInRun.VSTLib.reset();
    return true;
}

// The end of a VST command without a run: the effect removed, the window and the output given back,
// and a give-up of the removal said.
void EndVSTCommandWithoutRun(TMainForm& Window, std::unique_ptr<TPlugInDialogAccess> Dialog, bool WasSetBusy)
{
    PlugInRun.RestoreFloatingPoint();
    const bool GivenUpBefore = PlugInsGivenUp(TPlugInHost::VST);
    if (Dialog)
        PlugInRun.VSTDialog = std::move(Dialog);
    const bool Removed = RemoveVSTEffect();
    if (WasSetBusy)
        Window.SetBusy(false);
    GiveBackSoundOutput(Window.waveAudio1);
    if (!Removed && !GivenUpBefore)
        ShowPlugInsGivenUp(TPlugInHost::VST, false);
}

// A VST command whose run did not start: the window back to idle when BeginPlugInCommand had locked
// it, Failure said when there is one, and the end without a run.
void AbandonVSTRun(TMainForm& Window, std::unique_ptr<TPlugInDialogAccess> Dialog, bool WasSetBusy, const QString& Failure)
{
    if (PlugInRun.CommandRunning)
        Window.RollBackPlugInCommand();
    if (!Failure.isEmpty())
        plat::MessageDlg(Failure, plat::mtError, plat::mbOK);
    EndVSTCommandWithoutRun(Window, std::move(Dialog), WasSetBusy);
}

}  // namespace

void KeepVSTCommandForGivenUpCall()
{
    PlugInRun.VSTLibrary = nullptr;
    KeepForGivenUpCall(std::move(PlugInRun.VSTLib));
    KeepForGivenUpCall(std::move(PlugInRun.VSTDialog));
}

void TMainForm::HandleVSTPlugInClick(QObject* Sender)
{
    Q_ASSERT(plat::IsMainThread());
    auto* Item = qobject_cast<QAction*>(Sender);
    if (!Item || Busy || CurrentThread || PlugInsGivenUp(TPlugInHost::VST))
        return;

    PlugInRun.MaskFloatingPoint();
    PlugInRun.PlugInChannels = quint8(ChannelCount);
    PlugInRun.PlugInBlockDivisor = 1;
    bool WasSetBusy = false;
    std::unique_ptr<TPlugInDialogAccess> Dialog;
    try {
        PlugInRun.VSTLib = std::make_unique<TVSTLib>();
        PlugInRun.VSTLib->Load();
        PlugInRun.VSTLibrary = PlugInRun.VSTLib.get();
        StopPlayback();
        TakeSoundOutput(waveAudio1);
        PlugInRun.PlugInRangeMode = 0;
        Dialog = (PlugInDialogFactory ? PlugInDialogFactory : MakePlugInForm)(
            *this, 1, QStringLiteral("Plugin: ") + PlugInItemCaption(Item), Item->data().toInt());
        const QString Path = VSTPath + QLatin1Char('/') + VSTItemPath(Item);
        if (Dialog)
            Dialog->SetPlugInPath(Path);
        SetBusy(true);
        WasSetBusy = true;
        EditStart = SelStart;
        EditEnd = SelEnd;
        auto Rect = std::make_shared<EditorRect>();
        void* const EditorParent = Dialog ? Dialog->EditorParent() : nullptr;
        if (!CallPlugIns(TPlugInHost::VST, [Library = PlugInRun.VSTLib.get(), Path, EditorParent, Rect](const std::function<bool()>& GivenUp) {
                OpenVSTEffect(*Library, Path, EditorParent, *Rect, GivenUp);
            })) {
            PlugInRun.RestoreFloatingPoint();
            KeepForGivenUpCall(std::move(Dialog));
            KeepVSTCommandForGivenUpCall();
            SetBusy(false);
            GiveBackSoundOutput(waveAudio1);
            ShowPlugInsGivenUp(TPlugInHost::VST, false);
            return;
        }
        if (Dialog)
            Dialog->SetEditorRect(Rect->Top, Rect->Left, Rect->Bottom, Rect->Right);

        if (!Dialog || !Dialog->ShowModal()) {
            EndVSTCommandWithoutRun(*this, std::move(Dialog), WasSetBusy);
            return;
        }

        qint32 Remaining = 0;
        const quint8 Mode = PlugInRun.PlugInRangeMode;
        NewChannels = ChannelCount == 1 ? 1 : ChannelMode;
        if (Mode == 1) {
            EditStart = qint32(LoopStart);
            Remaining = qint32((LoopEnd - LoopStart) / 4 * 4);
        } else if (Mode == 2) {
            EditStart = 0;
            Remaining = SampleDataLength;
            NewChannels = 3;
        } else if (SelectionList.size() == 3) {
            EditStart = 0;
            Remaining = SampleDataLength;
        } else {
            Remaining = EditEnd - EditStart;
        }
        EditEnd = EditStart + Remaining;
        PlugInRun.PlugInReadPos = EditStart;
        PlugInRun.PlugInRemaining = Remaining;

        BeginPlugInCommand(ProgressOperation::ProcessingVSTPlugIn, QStringLiteral("CVVST"));
        Dialog->Hide();
        PlugInRun.VSTDialog = std::move(Dialog);
        PlugInRun.PlugInTotal = Remaining;
        PlugInRun.PlugInBlockBusy = false;
        SnapshotThenRun(
            *this, ProgressOperation::ProcessingVSTPlugIn,
            [this] { StartCommandWorker(new TVSTThread, [this](plat::TThread* Sender) { EndVSTThread(Sender); }); },
            [this](const QString& Failure) { AbandonVSTRun(*this, nullptr, true, Failure); });
    } catch (...) {
        AbandonVSTRun(*this, std::move(Dialog), WasSetBusy, plat::CurrentExceptionMessage());
    }
}

void TMainForm::EndVSTThread(plat::TThread*)
{
    Q_ASSERT(plat::IsMainThread());
    PlugInRun.EndRun();
    PlugInRun.RestoreFloatingPoint();
    FollowReshapedSound(*this);
    FirstChannel = 1;
    LastChannel = quint8(ChannelCount);
    if (waveAudio1) {
        waveAudio1->CloseOutput();
        waveAudio1->Channels = quint8(ChannelCount);
        waveAudio1->Rate = SampleRate;
        waveAudio1->Bits = 16;
    }
    PlugInRun.GaveUpAtEnd = !RemoveVSTEffect();
    if (!EnableUndo)
        FreeRunStore(EditScratchStream);
    EndPlugInRunCommon();
    LastEditPos = EditEnd;
    FinishPlugInRun();
}
