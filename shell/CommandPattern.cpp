// The shared steps of the main window's long commands. Main thread only.

#include "shell/CommandPattern.h"

#include "engine/FileAndMemoryStream.h"
#include "engine/ProgressState.h"
#include "engine/WaveDevice.h"
#include "engine/SlicePointFinder.h"
#include "engine/SoundCopyThread.h"
#include "engine/ui/ProgressWindow.h"
#include "platform/files/Files.h"
#include "platform/threads/MainThread.h"
#include "platform/threads/Thread.h"
#include "shell/DropDownMenu.h"
#include "shell/FileCommandSupport.h"
#include "shell/FileMenu.h"
#include "shell/EditMenu.h"
#include "shell/ProcessMenu.h"
#include "shell/MainWindow.h"
#include "shell/WavePopupMenu.h"
#include "shell/WaveView.h"

#include <QApplication>
#include <QFile>
#include <QLabel>
#include <QSlider>
#include <QToolButton>

#include <cmath>
#include <exception>
#include <initializer_list>

namespace {

// Round to the nearest integer, halves to even.
qint64 RoundEven(double Value)
{
    // std::nearbyint follows the current floating-point rounding mode, which by default rounds to
    // nearest with halves to even: 2.5 gives 2 and 3.5 gives 4.
    return static_cast<qint64>(std::nearbyint(Value));
}

}  // namespace

// ---- busy flag and window lock ----------------------------------------------------------------------

bool TMainForm::IsBusy() const
{
    return Busy;
}

bool TMainForm::WorkerRunning() const
{
    // A worker counts as running until its completion clears CurrentThread or FinderThread, so a
    // thread that has finished but whose OnTerminate has not yet run still counts, as does a slice
    // scan or any busy command.
    return Busy || CurrentThread != nullptr || FinderThread != nullptr || ScanRunning;
}

void TMainForm::SetBusy(bool Value)
{
    Q_ASSERT(plat::IsMainThread());
    // While busy the play cursor stands and the wave device plays silence instead of the store.
    if (Playing && SuperTimer1 != nullptr)
        SuperTimer1->SetEnabled(!Value);
    if (waveAudio1 != nullptr)
        waveAudio1->Busy = Value;
    Busy = Value;
}

void TMainForm::LockUI()
{
    // Disabling the top-level widget disables every child control. The busy flag follows, and
    // UnlockUI undoes the two in the same order.
    setEnabled(false);
    SetBusy(true);
}

void TMainForm::UnlockUI()
{
    setEnabled(true);
    SetBusy(false);
}

// ---- edit range and undo snapshot -------------------------------------------------------------------

void TMainForm::SetEditRange()
{
    // Fewer than four boundaries: nothing is selected.
    if (SelectionList.size() < 4) {
        EditStart = 0;
        EditEnd = SampleDataLength;
    } else {
        EditStart = SelStart;
        EditEnd = SelEnd;
    }
}

// Builds the snapshot request from the edit range fixed by then. With EditStart 400 and EditEnd
// 1000, Edit gives Start 400 and LengthOrEnd 600, and KeptRange gives 400 and 1000. BeginCommand
// has already thrown for a range outside the sound, so the unsigned casts see no negative value
// there.
TUndoRequest TMainForm::EditUndoRequest(quint8 Kind, TUndoRange Range) const
{
    TUndoRequest Request;
    Request.Kind = Kind;
    Request.SaveSelection = true;
    Request.Linked = LinkedChannels;
    Request.Channels = static_cast<quint8>(ChannelCount);
    switch (Range) {
    case TUndoRange::Edit:
        Request.Start = static_cast<quint32>(EditStart);
        Request.LengthOrEnd = static_cast<quint32>(EditEnd - EditStart);
        break;
    case TUndoRange::KeptRange:
        Request.Start = static_cast<quint32>(EditStart);
        Request.LengthOrEnd = static_cast<quint32>(EditEnd);
        break;
    }
    return Request;
}

void TMainForm::SetupUndo(const TUndoRequest& Request)
{
    Q_ASSERT(plat::IsMainThread());
    SetupUndoData(Request);
}

void TMainForm::ResetUndoItem()
{
    SetUndoItemCaption(QStringLiteral("&Undo"));
    // Records whether the caption showed the document as unmodified at the moment the Undo item
    // was reset.
    WasUnmodified = !CaptionModified();
}

// The copy runs on a command worker. On success Done receives the new store and owns it. On
// failure the store is freed here and Done gets null with the worker's failure text. Done runs
// from the worker's OnTerminate.
void TMainForm::StartWholeSoundCopy(std::function<void(TFileAndMemoryStream* Copy, const QString& Failure)> Done)
{
    Q_ASSERT(plat::IsMainThread());
    // The copy goes into a store of its own: the undo data the user has stays whole until it is done.
    TFileAndMemoryStream* Copy = MakeUndoCopyStore(TempFolder);
    if (ProgressForm != nullptr)
        ProgressForm->SetOperation(ProgressOperation::CreatingUndoFile);
    ProcessProgress.SetPosition(0);
    try {
        StartCommandWorker(new TSoundCopyThread(Copy), [Copy, Done = std::move(Done)](plat::TThread* Sender) {
            const auto* Worker = static_cast<TSoundCopyThread*>(Sender);
            if (Worker->Complete()) {
                Done(Copy, QString());
                return;
            }
            // A worker that did not complete leaves a partial copy, which is freed before Done
            // hears of the failure.
            FreeTempStore(Copy);
            delete Copy;
            Done(nullptr, Worker->FatalException());
        });
    } catch (...) {
        FreeTempStore(Copy);
        delete Copy;
        throw;
    }
}

// Takes ownership of Copy. When undo cannot apply, it frees Copy. Otherwise it swaps Copy in as
// the undo data and records the whole sound as the undo range, along with the rate, the slice
// points and kind 2.
void TMainForm::DoUndo(TFileAndMemoryStream* Copy)
{
    Q_ASSERT(plat::IsMainThread());
    if (!EnableUndo || !UndoItemEnabled() || UndoStore == nullptr || SampleStore == nullptr) {
        FreeTempStore(Copy);
        delete Copy;
        return;
    }
    UndoLinkedChannels = LinkedChannels;
    // Any channel count other than one is stored as two.
    UndoChannelCount = ChannelCount == 1 ? 1 : 2;
    SwapInUndoCopy(Copy);
    UndoRangeEnd = static_cast<quint32>(SampleDataLength);
    UndoRangeStart = 0;
    UndoSampleRate = static_cast<qint32>(SampleRate);
    UndoPoints = SlicePoints;
    UndoPointCount = SlicePointCount;
    EnableUndoItem(true);
    UndoKind = 2;
}

// ---- start, roll-back and completion of a long command ----------------------------------------------

ERangeOutsideSound::ERangeOutsideSound()
    : plat::Exception(QStringLiteral("The range to edit does not lie inside the sound."))
{
}

// For example, with a stereo sound of 1000 bytes and EditStart 2 (the right channel), EditEnd may
// reach 1002. With EditStart 0 it may reach only 1000.
bool TMainForm::EditRangeInsideSound() const
{
    // One channel of a stereo sound lies 2 bytes into each frame: its range may end 2 bytes past the
    // sound, on the right sample of the last frame.
    const qint64 Slack = ChannelCount == 2 && EditStart % 4 == 2 ? 2 : 0;
    return 0 <= EditStart && EditStart <= EditEnd && EditEnd <= qint64(SampleDataLength) + Slack;
}

void TMainForm::BeginCommand(const TCommandStart& Start)
{
    Q_ASSERT(plat::IsMainThread());
    switch (Start.Range) {
    case TEditRange::Selection:
        SetEditRange();
        break;
    case TEditRange::Fixed:
        break;
    case TEditRange::WholeSound:
        EditStart = 0;
        EditEnd = SampleDataLength;
        break;
    }
    // The check runs after the range is fixed and before any state changes. Commands with UndoKind
    // 0 change no sound and skip it.
    if (Start.UndoKind != 0 && !EditRangeInsideSound())
        throw ERangeOutsideSound();
    // These flags record each step as it succeeds, so RollBackCommand undoes only what this start
    // got through.
    CancelRequested = false;
    CommandLockedWindow = Start.LockWindow;
    CommandMadeScratch = false;
    CommandTookSnapshot = false;
    CommandShowsHourglass = false;
    try {
        StopPlayback();
        if (Start.LockWindow)
            LockUI();
        else
            SetBusy(true);
        const bool WorkerTakesSnapshot = Start.UndoKind != 0 && EnableUndo && Start.SnapshotByWorker;
        // When the worker takes the snapshot, the Undo item and its caption stay as they are until
        // TakePendingSnapshot runs.
        if (!WorkerTakesSnapshot)
            ResetUndoItem();
        QApplication::setOverrideCursor(Qt::WaitCursor);
        // This is set only after the cursor is pushed, so the rollback restores exactly the one
        // override this start made.
        CommandShowsHourglass = true;
        if (Start.UndoKind != 0) {
            if (WorkerTakesSnapshot) {
                // The request is built now, while this command's edit range is fixed. The Undo
                // item's state is kept so CompleteCommand can restore it if the worker never asks
                // for the snapshot.
                CommandSnapshotPending = true;
                PendingSnapshot = EditUndoRequest(Start.UndoKind, Start.UndoRange);
                UndoItemEnabledBefore = UndoItemEnabled();
            } else if (EnableUndo) {
                CommandTookSnapshot = true;
                SetupUndo(EditUndoRequest(Start.UndoKind, Start.UndoRange));
            } else {
                // With undo off, a change-making command gets a scratch store instead of a
                // snapshot.
                MakeScratchStore();
            }
        }
        ProgressForm = new TProcessForm(this);
        ProgressForm->SetOperation(CommandTookSnapshot ? ProgressOperation::CreatingUndoFile : Start.Operation);
        ProgressForm->show();
    } catch (...) {
        // Rolls back everything done so far and passes the exception on.
        RollBackCommand();
        throw;
    }
}

void TMainForm::TakePendingSnapshot()
{
    Q_ASSERT(plat::IsMainThread());
    // Does nothing when no snapshot is pending, so a second call is harmless. The pending flag is
    // cleared before the snapshot is taken.
    if (!CommandSnapshotPending)
        return;
    CommandSnapshotPending = false;
    ResetUndoItem();
    CommandTookSnapshot = true;
    SetupUndo(PendingSnapshot);
}

void TMainForm::MakeScratchStore()
{
    const QString Name = plat::GetTempFileName(TempFolder, QStringLiteral("CVRND"));
    // An empty name from GetTempFileName means no file could be made in the temporary folder.
    if (Name.isEmpty())
        throw plat::EFCreateError(QStringLiteral("Cannot create a temporary file in %1").arg(TempFolder));
    TempFileName = Name;
    try {
        EditScratchStream = new TFileAndMemoryStream(false, plat::fmCreate, Name);
    } catch (...) {
        // The store failed to build, so the file just named is removed.
        QFile::remove(Name);
        throw;
    }
    // The flag is set only once the store exists, so FreeScratchStore frees a store only when this
    // command made it.
    CommandMadeScratch = true;
}

void TMainForm::FreeScratchStore()
{
    if (!CommandMadeScratch)
        return;
    FreeTempStore(EditScratchStream);
    delete EditScratchStream;
    EditScratchStream = nullptr;
    CommandMadeScratch = false;
}

// Takes ownership of Worker. The OnTerminate wrapper first releases CurrentThread and then runs
// Completion. FreeOnTerminate makes the thread delete itself after that.
void TMainForm::StartCommandWorker(plat::TThread* Worker, std::function<void(plat::TThread*)> Completion)
{
    Q_ASSERT(plat::IsMainThread());
    Worker->Priority = plat::tpNormal;
    Worker->OnTerminate = [this, Completion = std::move(Completion)](plat::TThread* Finished) {
        // Clears CurrentThread only if it still points at this worker, so a worker started later
        // is not forgotten.
        if (CurrentThread == Finished)
            CurrentThread = nullptr;
        if (Completion)
            Completion(Finished);
    };
    Worker->FreeOnTerminate = true;
    CurrentThread = Worker;
    try {
        Worker->Start();
    } catch (...) {
        // The worker never ran, so it is deleted here and no OnTerminate follows.
        CurrentThread = nullptr;
        delete Worker;
        throw;
    }
}

void TMainForm::RollBackCommand()
{
    Q_ASSERT(plat::IsMainThread());
    // Each step below depends on a flag set by BeginCommand, so a start that failed partway is
    // undone only as far as it went.
    delete ProgressForm;
    ProgressForm = nullptr;
    // A worker whose start failed was already deleted by StartCommandWorker.
    CurrentThread = nullptr;
    FreeScratchStore();
    CommandSnapshotPending = false;
    if (CommandTookSnapshot) {
        // The snapshot's values describe data that was never copied.
        UndoKind = 0;
        UndoDataValid = false;
        EnableUndoItem(false);
        CommandTookSnapshot = false;
    }
    if (CommandShowsHourglass) {
        QApplication::restoreOverrideCursor();
        CommandShowsHourglass = false;
    }
    if (CommandLockedWindow)
        UnlockUI();
    else
        SetBusy(false);
    CommandLockedWindow = false;
}

void TMainForm::CompleteCommand(const std::function<bool()>& TakeOver)
{
    Q_ASSERT(plat::IsMainThread());
    CancelRequested = false;
    // A snapshot still pending was never taken: the Undo item stays as the command found it.
    EnableUndoItem(CommandSnapshotPending ? UndoItemEnabledBefore : UndoDataValid.load());
    CommandSnapshotPending = false;
    delete ProgressForm;
    ProgressForm = nullptr;
    CurrentThread = nullptr;

    bool Changed = false;
    std::exception_ptr Failure;
    try {
        if (TakeOver)
            Changed = TakeOver();
    } catch (...) {
        Failure = std::current_exception();
    }

    FreeScratchStore();
    CommandTookSnapshot = false;
    if (Changed)
        setWindowTitle(filecmd::DocumentCaption(DocumentName, true, HostProgramMode()));
    if (CommandLockedWindow)
        UnlockUI();
    else
        SetBusy(false);
    CommandLockedWindow = false;
    if (CommandShowsHourglass) {
        QApplication::restoreOverrideCursor();
        CommandShowsHourglass = false;
    }
    // Blocks the wave device queued while busy were silence: it reads them again from the store.
    if (waveAudio1 != nullptr)
        waveAudio1->RefillBuffers();
    ShowFormatInStatus();
    WaveNeedsRedraw = true;
    RequestRepaint();
    if (Failure)
        std::rethrow_exception(Failure);
}

TCommandScope::TCommandScope(TMainForm& Window, const TCommandStart& Start)
    : FWindow(Window)
{
    FWindow.BeginCommand(Start);
}

// When BeginCommand throws, the constructor never completes and this destructor does not run.
// BeginCommand has already rolled back in that case.
TCommandScope::~TCommandScope()
{
    if (!FStarted)
        FWindow.RollBackCommand();
}

void TCommandScope::Start(plat::TThread* Worker, std::function<void(plat::TThread*)> Completion)
{
    FWindow.StartCommandWorker(Worker, std::move(Completion));
    // FStarted is set only after StartCommandWorker returns. If the start throws, it stays false
    // and the destructor rolls back.
    FStarted = true;
}

// ---- view after a length change ---------------------------------------------------------------------

TViewAndLocators ViewAfterLengthChange(const TViewAndLocators& Before, qint32 LengthBefore, qint32 Length,
                                       qint32 EditStart, qint32 EditEnd)
{
    TViewAndLocators View = Before;
    const qint64 NewLength = Length;

    // For example, take a sound going from 4000 to 2000 bytes with the edit at 1000..3000 and a
    // view of 2400..3600. Keep is 1200, ViewEnd becomes 2000, ViewStart becomes 800 and the factor
    // becomes 2000 / 1200, about 1.67.
    qint64 Keep = View.ViewLength;
    if (qint64(View.ViewEnd) < EditStart)
        Keep = View.ZoomFactor > 0 ? RoundEven(double(NewLength) / View.ZoomFactor) / 4 * 4 : NewLength;
    if (qint64(View.ViewEnd) > NewLength || View.ZoomFactor == 1.0)
        View.ViewEnd = static_cast<quint32>(NewLength);
    if (View.ViewStart > NewLength)
        View.ViewStart = static_cast<qint32>(std::max<qint64>(qint64(View.ViewEnd) - Keep, 0));
    View.ViewLength = static_cast<qint32>(qint64(View.ViewEnd) - View.ViewStart);
    View.ZoomFactor = View.ViewLength > 0 ? double(NewLength) / View.ViewLength : 1.0;

    // Positions from EditEnd on moved with the data behind the edit; a position inside the edited
    // range stays unless the range now ends before it.
    const qint64 Change = qint64(Length) - LengthBefore;
    const qint64 NewEditEnd = qint64(EditEnd) + Change;
    // For example, with the edit at 1000..3000 shrinking by 2000 bytes, a locator at 500 stays,
    // one at 3500 moves to 1500, and one at 2000 is clipped to the new edit end 1000.
    auto Moved = [&](quint32 Position) -> qint64 {
        const qint64 P = Position;
        if (P <= EditStart)
            return P;
        if (P >= EditEnd)
            return P + Change;
        return std::min(P, NewEditEnd);
    };
    const qint64 L = Moved(View.LoopStart);
    const qint64 R = Moved(View.LoopEnd);
    // A locator that would land outside the sound is set to the start for L and to the end for R.
    View.LoopStart = static_cast<quint32>(L < 0 || L > NewLength ? 0 : L);
    View.LoopEnd = static_cast<quint32>(R < 0 || R > NewLength ? NewLength : R);
    return View;
}

void TMainForm::UpdateView(qint32 LengthBefore)
{
    // The window's own fields go through ViewAfterLengthChange and back, and the locator buttons
    // are then placed again.
    const TViewAndLocators After = ViewAfterLengthChange(
        {ViewStart, ViewEnd, ViewLength, ZoomFactor, LoopStart, LoopEnd}, LengthBefore, SampleDataLength, EditStart,
        EditEnd);
    ViewStart = After.ViewStart;
    ViewEnd = After.ViewEnd;
    ViewLength = After.ViewLength;
    ZoomFactor = After.ZoomFactor;
    LoopStart = After.LoopStart;
    LoopEnd = After.LoopEnd;
    PlaceLocatorButtons(true);
}

// ---- slice scan ---------------------------------------------------------------------------------------

bool TMainForm::StartSliceScan()
{
    Q_ASSERT(plat::IsMainThread());
    // A worker whose completion has not run yet still owns the progress window.
    if (Busy || FinderThread != nullptr || CurrentThread != nullptr)
        return false;
    LockUI();
    ScanRunning = true;
    ScanPending = true;
    auto* Finder = new TSlicePointFinder;
    try {
        ProgressForm = new TProcessForm(this);
        ProgressForm->SetOperation(ProgressOperation::ScanningForSlices);
        ProgressForm->show();
        // The status panel's current text goes to the finder.
        if (QLabel* Panel = StatusPanel(1))
            Finder->KeptStatusText = Panel->text();
        Finder->ReplayChannelMode = [this] { ApplyLinkedChannels(true); };
        Finder->Priority = plat::tpNormal;
        Finder->OnTerminate = [this](plat::TThread* Sender) { SliceScanDone(Sender); };
        Finder->FreeOnTerminate = true;
        // FinderThread is held until SliceScanDone releases it. That completion unlocks the window
        // and clears both scan flags.
        FinderThread = Finder;
        Finder->Start();
    } catch (...) {
        // A failed start undoes the window, progress and scan state set above, in reverse.
        FinderThread = nullptr;
        delete Finder;
        delete ProgressForm;
        ProgressForm = nullptr;
        ScanRunning = false;
        UnlockUI();
        throw;
    }
    return true;
}

void TMainForm::SliceScanDone(plat::TThread* Sender)
{
    Q_ASSERT(plat::IsMainThread());
    // Released only if it still points at this scan's thread.
    if (FinderThread == Sender)
        FinderThread = nullptr;
    CancelRequested = false;
    delete ProgressForm;
    ProgressForm = nullptr;
    ShowFormatInStatus();
    UnlockUI();
    ScanRunning = false;
    ScanPending = false;
    // The slice points are marked changed and the wave is redrawn to show the points the scan
    // found.
    PointsChanged = true;
    WaveNeedsRedraw = true;
    RequestRepaint();
    epImagePanel1Resize();
}

// ---- a new document is ready --------------------------------------------------------------------------

void TMainForm::EnableDocumentCommands(bool Enabled)
{
    Q_ASSERT(plat::IsMainThread());
    // Each group enables or disables the named items of one menu. Names a menu does not hold are
    // ignored by EnableItem. An item without a command stays disabled whatever is asked.
    struct TGroup {
        TCoolWindowPopup* Menu;
        std::initializer_list<const char*> Items;
        bool Enabled;
    };
    const TGroup Groups[] = {
        {CoolFilePopup,
         {"SaveAsitem", "SaveSFItem", "SaveMidMenuItem", "SaveTrackItem", "SaveRegionItem", "SaveSFM",
          "SplitMenuItem"},
         Enabled},
        {CoolEditOstrelPopup,
         {"mnuCopyAll", "Editexternally1", "mnuLockAll", "mnuUnlockAll", "SelectAllItem", "SelectLoopItem"},
         Enabled},
        {CoolEditOstrelPopup, {"mnuUndo"}, false},
        {CoolProcessPopup,
         {"Convert1", "StripSilence1", "Adjustsamplerate1", "Recut1", "Cuttosixteenths1", "Randomise1",
          "Randomise2", "Bitreduction1", "Normalise1", "Invert1", "ReverseItem", "SilenceItem"},
         Enabled},
    };
    for (const TGroup& Group : Groups)
        if (Group.Menu != nullptr)
            for (const char* Name : Group.Items)
                Group.Menu->EnableItem(QString::fromLatin1(Name), Group.Enabled);

    for (QAction* Item : {PopUp11, PopupZin})
        if (Item != nullptr)
            Item->setEnabled(Enabled);
    // PopUpZts is disabled whether the commands are being enabled or not.
    if (PopUpZts != nullptr)
        PopUpZts->setEnabled(false);
    if (PopupMenu1 != nullptr)
        PopupMenu1->EnableSegmentItems(Enabled);
    for (QToolButton* Control : {LeftLocatorButton, RightLocatorButton, UndoButton, CropButton, LockAllButton, UnlockAllButton, CutButton,
                                 CopyButton, PasteButton, RecordButton})
        if (Control != nullptr)
            Control->setEnabled(Enabled);
    if (SensitivityBar != nullptr)
        SensitivityBar->setEnabled(Enabled);
    SetPluginVisible(Enabled);
    if (Enabled)
        return;
    // Disabling also clears the Undo item and unchecks and disables every playback toggle.
    // Enabling leaves those toggles as they are.
    EnableUndoItem(false);
    for (QToolButton* Control : {PlayButton, SelectedButton, PlaySelectionButton, LocatorLoopButton, LoopButton})
        if (Control != nullptr) {
            Control->setChecked(false);
            Control->setEnabled(false);
        }
}
