// The DirectX command behind the plug-in menus' items (an effect set up, its dialog shown, the chosen
// range processed by a worker with undo, the completion that takes the result over) and the steps
// the DirectX and VST commands share. Main thread only.

#include "effects/DXProcThread.h"
#include "effects/DXRunEnd.h"
#include "effects/DirectXLibrary.h"
#include "effects/PlugInDataCallback.h"
#include "effects/PlugInGiveUp.h"
#include "effects/PlugInRun.h"
#include "effects/PlugInThread.h"
#include "effects/ui/PlugInMenus.h"
#include "engine/FileAndMemoryStream.h"
#include "engine/ProgressState.h"
#include "engine/SoundCopyThread.h"
#include "engine/WaveDevice.h"
#include "engine/ui/ProgressWindow.h"
#include "platform/messages/MessageService.h"
#include "platform/threads/MainThread.h"
#include "shell/CommandPattern.h"
#include "shell/Edition.h"
#include "shell/FileCommandSupport.h"
#include "shell/LocatorButtons.h"
#include "shell/MainWindow.h"
#include "shell/PlugInCommandState.h"
#include "shell/PlugInDialogAccess.h"

#include <QAction>
#include <QApplication>
#include <QLabel>
#include <QTimer>


namespace {

const char* const PlugInErrorText = "A plugin error occurred!";
const char* const DirectShowMissingText
    = "Error initialising DirectShow - \r\n\r\nPlease check DirectMedia is installed before continuing!";
const char* const MonoRefusedText
    = "An error occurred when initialising the plugin -\r\n\r\nA possible cause is that it cannot accept mono data.";
const char* const NoPagesQuestion = "Plugin has no property pages - process?";

// The low word of SetupFilter's status when the graph could not be made.
constexpr quint16 NoGraphStatus = 64728;

// The smaller edition's dialog offers the loop (range 0) and the whole sound (1), no selection.
bool LoopOrAllRanges()
{
    return CurrentEdition().ProductName == CorvaneEdition.ProductName;
}

}  // namespace

void TakeSoundOutput(TWaveDevice* Audio)
{
    PlugInRun.OutputWasOpen = Audio && Audio->OutputOpen;
    if (Audio)
        Audio->CloseOutput();
}

void GiveBackSoundOutput(TWaveDevice* Audio)
{
    if (Audio && PlugInRun.OutputWasOpen)
        Audio->OpenOutput();
    PlugInRun.OutputWasOpen = false;
}

namespace {

// Gives the running command's worker up after Cancel did not end it in time, while it is still inside
// the effect: the window is handed back with the sound untouched (the worker writes the sound only at
// its end, and no more once the run is given up), and the worker is left to itself with what it still
// uses.
void GiveUpPlugInRun(TMainForm& Window, TPlugInThread& Worker)
{
    const TPlugInHost Host = PlugInRun.Host;
    std::function<void()> Then;
    if (Host == TPlugInHost::DirectX)
        Then = [Output = std::exchange(PluginOutputStream, nullptr)]() mutable { FreeRunStore(Output); };
    AbandonPlugInThread(Host, Worker, std::move(Then));
    if (Host == TPlugInHost::VST)
        KeepVSTCommandForGivenUpCall();
    Window.CurrentThread = nullptr;
    Window.CancelRequested = false;
    Window.PlugInError = false;
    PlugInRun.RestoreFloatingPoint();
    Window.RollBackPlugInCommand();
    GiveBackSoundOutput(Window.waveAudio1);
    WaveNeedsRedraw = true;
    Window.RequestRepaint();
    ShowPlugInsGivenUp(Host, true);
}

// Takes the graph of a DirectX command that does not run (the pages go before the dialog they live
// in) and gives the sound output back. An effect given up (in its preview, or now when its end does
// not return) is not called again and its graph stays.
void TakeDXCommandDown(TMainForm& Window, TDLib& Library, std::unique_ptr<TPlugInDialogAccess> Dialog)
{
    Library.KillPage();
    const bool GivenUpBefore = Library.Disabled;
    if (!GivenUpBefore && ReleaseDXEffect(Library))
        Library.KillFilter();
    Dialog.reset();
    PlugInRun.RestoreFloatingPoint();
    GiveBackSoundOutput(Window.waveAudio1);
    if (!GivenUpBefore && Library.Disabled)
        ShowPlugInsGivenUp(TPlugInHost::DirectX, false);
}

// A DirectX command whose run did not start after BeginPlugInCommand: the window back to idle, the
// effect taken down and Failure, when there is one, said.
void AbandonDXRun(TMainForm& Window, TDLib& Library, std::unique_ptr<TPlugInDialogAccess> Dialog, const QString& Failure)
{
    FreeRunStore(PluginOutputStream);
    Window.RollBackPlugInCommand();
    TakeDXCommandDown(Window, Library, std::move(Dialog));
    if (!Failure.isEmpty())
        plat::MessageDlg(Failure, plat::mtError, plat::mbOK);
}

}  // namespace

// The worker is asked to stop before its next block; its completion then undoes what the run did
// (nothing, as the worker writes the sound only at its end). When the effect keeps the worker from
// ending within PlugInResponseMs, the run is given up. A run that already writes its result back is
// our own code: it is waited for, and its completion undoes it.
void CancelPlugInRun(TMainForm& Window)
{
    auto* Worker = dynamic_cast<TPlugInThread*>(Window.CurrentThread);
    if (!PlugInRun.CommandRunning || Worker == nullptr || Worker->Finished())
        return;
    Window.CancelRequested = true;
    Worker->Terminate();
    if (!PlugInRun.AskStop() || std::exchange(PlugInRun.GiveUpArmed, true))
        return;
    QTimer::singleShot(PlugInResponseMs, &Window, [&Window, Worker, Run = PlugInRun.RunSerial.load()] {
        if (Run == PlugInRun.RunSerial && PlugInRun.CommandRunning && Window.CurrentThread == Worker
            && PlugInRun.GiveUpRun())
            GiveUpPlugInRun(Window, *Worker);
    });
}

void FollowReshapedSound(TMainForm& Window)
{
    if (ChannelCount != PlugInRun.ChannelsBefore || SampleDataLength != PlugInRun.LengthBefore)
        TakeLocatorsFromButtons(Window);
}

// The steps between the dialog and the worker: a scratch store on a new Prefix temporary file (undo
// off; with undo on SnapshotThenRun takes the snapshot), the progress window (Operation 0 keeps its
// own label) and the locked window.
void TMainForm::BeginPlugInCommand(quint8 Operation, const QString& Prefix)
{
    PlugInRun.BeginRun(Operation == ProgressOperation::ProcessingVSTPlugIn ? TPlugInHost::VST : TPlugInHost::DirectX);
    PlugInRun.GaveUpAtEnd = false;
    PlugInRun.ChannelsBefore = ChannelCount;
    PlugInRun.LengthBefore = SampleDataLength;
    CommandTookSnapshot = false;
    if (!EnableUndo) {
        EditScratchStream = MakeTempStore(TempFolder, Prefix);
        PlugInRun.MadeScratch = true;
    }
    CancelRequested = false;
    ProgressForm = new TProcessForm(this);
    if (Operation != 0)
        ProgressForm->SetOperation(Operation);
    // During the undo copy Cancel stops the copy; from the run's worker on it stops the run.
    ProgressForm->OnCancel = [this] {
        if (dynamic_cast<TSoundCopyThread*>(CurrentThread) != nullptr) {
            CancelRequested = true;
            CurrentThread->Terminate();
        } else {
            CancelPlugInRun(*this);
        }
    };
    ProgressForm->show();
    LockUI();
    PlugInRun.CommandRunning = true;
}

void SnapshotThenRun(TMainForm& Window, quint8 Operation, std::function<void()> Run,
                     std::function<void(const QString& Failure)> Abandon)
{
    if (!Window.EnableUndo) {
        Run();
        return;
    }
    const QString RunMessage = Window.ProgressForm->CoolLabel1->text();
    Window.StartWholeSoundCopy([&Window, Operation, RunMessage, Run = std::move(Run), Abandon = std::move(Abandon)](
                                   TFileAndMemoryStream* Copy, const QString& Failure) {
        // A Cancel that came after the copy's last piece still ends the command here.
        if (Copy == nullptr || Window.CancelRequested) {
            FreeTempStore(Copy);
            delete Copy;
            Window.CancelRequested = false;
            Abandon(Failure);
            return;
        }
        try {
            Window.CommandTookSnapshot = true;
            Window.SetupUndo(Window.EditUndoRequest(UndoKindPlugIn, TUndoRange::Edit));
            Window.DoUndo(std::exchange(Copy, nullptr));
            Window.ProgressForm->SetOperation(Operation);
            Window.ProgressForm->SetMessageText(RunMessage);
            ProcessProgress.SetPosition(0);
            Run();
        } catch (...) {
            FreeTempStore(Copy);
            delete Copy;
            Abandon(plat::CurrentExceptionMessage());
        }
    });
}

// Undoes BeginPlugInCommand when the worker could not be started. A snapshot taken for the run goes:
// the run never changed the sound it holds.
void TMainForm::RollBackPlugInCommand()
{
    PlugInRun.EndRun();
    delete ProgressForm;
    ProgressForm = nullptr;
    CurrentThread = nullptr;
    if (PlugInRun.MadeScratch)
        FreeRunStore(EditScratchStream);
    PlugInRun.MadeScratch = false;
    if (std::exchange(CommandTookSnapshot, false)) {
        UndoKind = 0;
        UndoDataValid = false;
        EnableUndoItem(false);
    }
    if (PlugInRun.CommandRunning)
        UnlockUI();
    PlugInRun.CommandRunning = false;
}

// The end steps both completions share: the undo the run asked for, the caption, the status bar, the
// locators within the sound and zoom 1:1.
void TMainForm::EndPlugInRunCommon()
{
    PlugInRun.MadeScratch = false;
    CommandTookSnapshot = false;
    if (CancelRequested) {
        PlugInRun.UndoWanted = UndoItemEnabled();
        CancelRequested = false;
    } else {
        ResetUndoItem();
    }
    setWindowTitle(filecmd::DocumentCaption(DocumentName, true, HostProgramMode()));
    ShowFormatInStatus();
    if (LoopEnd > quint32(SampleDataLength))
        LoopEnd = quint32(SampleDataLength);
    if (LoopStart > quint32(SampleDataLength))
        LoopStart = 0;
    PopUp11Click();
}

// ---- DirectX --------------------------------------------------------------------------------------

void TMainForm::HandlePlugInClick(QObject* Sender)
{
    Q_ASSERT(plat::IsMainThread());
    auto* Item = qobject_cast<QAction*>(Sender);
    if (!Item || !DXLib || DXLib->Disabled || Busy || CurrentThread)
        return;
    TDLib& Library = *DXLib;

    PlugInRun.MaskFloatingPoint();
    PlugInRun.PlugInChannels = quint8(ChannelMode == 3 || ChannelCount == 1 ? ChannelCount : 1);
    PlugInRun.PlugInBlockDivisor = 1;
    PlugInRun.Library = &Library;

    enum class TChoice { Cancel, Fail, ProcessRange, ProcessAll };
    TChoice Choice = TChoice::Fail;
    bool WasSetBusy = false;
    std::unique_ptr<TPlugInDialogAccess> Dialog;
    const auto AbandonRun = [&] { TakeDXCommandDown(*this, Library, std::move(Dialog)); };
    try {
        StopPlayback();
        TakeSoundOutput(waveAudio1);
        Library.SetCallback(PlugInDataCallback);
        Dialog = (PlugInDialogFactory ? PlugInDialogFactory : MakePlugInForm)(
            *this, 0, QStringLiteral("Plugin: ") + PlugInItemCaption(Item), Item->data().toInt());
        SetBusy(true);
        WasSetBusy = true;
        Library.SetSampleParams(16, SampleRate, PlugInRun.PlugInChannels);
        const qint32 Result = Library.SetupFilter(quint16(Item->data().toInt()), Dialog ? Dialog->PageParent() : nullptr);
        if ((Result & 0xFFFF) != 0) {
            plat::MessageDlg(QString::fromLatin1((Result & 0xFFFF) == NoGraphStatus ? DirectShowMissingText : MonoRefusedText),
                             plat::mtError, plat::mbOK);
            Choice = TChoice::Fail;
        } else if (Library.GetNumPages() == 0) {
            Choice = plat::MessageDlg(QString::fromLatin1(NoPagesQuestion), plat::mtWarning, plat::mbYesNo) == plat::mrYes
                ? TChoice::ProcessAll
                : TChoice::Cancel;
        } else {
            PlugInRun.PlugInRangeMode = 0;
            Choice = Dialog && Dialog->ShowModal() ? TChoice::ProcessRange : TChoice::Cancel;
        }
    } catch (...) {
        plat::MessageDlg(QString::fromLatin1(PlugInErrorText), plat::mtError, plat::mbOK);
        Choice = TChoice::Fail;
    }

    if (Choice == TChoice::Cancel || Choice == TChoice::Fail) {
        // A failed set-up may have built part of a graph: it goes as a cancelled one does.
        AbandonRun();
        if (WasSetBusy)
            SetBusy(false);
        return;
    }

    try {
        NewChannels = ChannelCount == 1 ? 3 : ChannelMode;
        if (Choice == TChoice::ProcessAll)
            PlugInRun.PlugInRangeMode = LoopOrAllRanges() ? 1 : 2;
        qint32 Remaining = 0;
        const quint8 Mode = PlugInRun.PlugInRangeMode;
        const bool Loop = LoopOrAllRanges() ? Mode == 0 : Mode == 1;
        const bool All = LoopOrAllRanges() ? Mode == 1 : Mode == 2;
        if (Loop) {
            EditStart = qint32(LoopStart);
            Remaining = qint32((LoopEnd - LoopStart) / 4 * 4);
            EditEnd = EditStart + Remaining;
            NewChannels = 3;
        } else if (All) {
            EditStart = 0;
            EditEnd = SampleDataLength;
            Remaining = SampleDataLength;
            NewChannels = 3;
        } else {
            EditStart = SelStart;
            EditEnd = SelEnd;
            Remaining = EditEnd - EditStart;
        }
        // An effect set up for one channel of a stereo sound processes that channel over the loop or
        // the whole sound too.
        if (ChannelCount == 2 && PlugInRun.PlugInChannels == 1)
            NewChannels = ChannelMode;
        PlugInRun.PlugInReadPos = EditStart;
        PlugInRun.PlugInRemaining = Remaining;

        BeginPlugInCommand(0, QStringLiteral("CVDX"));
        PlugInRun.PlugInTotal = Remaining;
        PlugInRun.PlugInBlockBusy = false;
        Library.KillPage();
        Dialog.reset();
        SnapshotThenRun(
            *this, 0,
            [this] {
                PluginOutputStream = MakeTempStore(TempFolder, QStringLiteral("CVDX"));
                StartCommandWorker(new TDXProcThread, [this](plat::TThread* Sender) { EndDXProcThread(Sender); });
            },
            [this, Lib = &Library](const QString& Failure) { AbandonDXRun(*this, *Lib, nullptr, Failure); });
    } catch (...) {
        AbandonDXRun(*this, Library, std::move(Dialog), plat::CurrentExceptionMessage());
    }
}

void TMainForm::EndDXProcThread(plat::TThread* Sender)
{
    Q_ASSERT(plat::IsMainThread());
    const bool WroteBack = static_cast<TDXProcThread*>(Sender)->WroteBack();
    PlugInRun.EndRun();
    PlugInRun.RestoreFloatingPoint();
    PlugInRun.GaveUpAtEnd = !EndDXRunDocument(WroteBack);
    FollowReshapedSound(*this);
    if (waveAudio1) {
        waveAudio1->CloseOutput();
        waveAudio1->Channels = quint8(ChannelCount);
        waveAudio1->Rate = SampleRate;
        waveAudio1->Bits = 16;
    }
    EndPlugInRunCommon();
    FinishPlugInRun();
}

void TMainForm::FinishPlugInRun()
{
    Q_ASSERT(plat::IsMainThread());
    SetupSelections(EditStart, EditEnd == EditStart ? 0 : LastEditPos);
    if (waveAudio1)
        waveAudio1->OpenOutput();
    PlugInRun.OutputWasOpen = false;
    delete ProgressForm;
    ProgressForm = nullptr;
    CurrentThread = nullptr;
    PlugInRun.CommandRunning = false;
    UnlockUI();
    WaveNeedsRedraw = true;
    RequestRepaint();
    QApplication::processEvents();
    if (PlugInError)
        plat::MessageDlg(QString::fromLatin1(PlugInProcessingErrorText), plat::mtError, plat::mbOK);
    PlugInError = false;
    if (std::exchange(PlugInRun.GaveUpAtEnd, false))
        ShowPlugInsGivenUp(PlugInRun.Host, false);
    // The undo of a run that asked for it runs once the window is idle again.
    if (PlugInRun.UndoWanted) {
        PlugInRun.UndoWanted = false;
        mnuUndoClick();
    }
}

