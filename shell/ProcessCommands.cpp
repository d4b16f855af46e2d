// The Process commands: reverse, silence, quantise, normalise, invert, randomise, channel conversion,
// sample-rate adjustment, re-cut and the Remove silence dialog. Main thread only.
//
// The worker commands share one shape: the command fixes its range and parameters, StartProcess runs the
// command pattern's start and the worker, and FinishProcess is the common part of every completion.

#include "shell/BarsAndBeatsFields.h"
#include "engine/ProgressState.h"
#include "shell/ChannelButton.h"
#include "shell/LocatorButtons.h"
#include "shell/MainWindow.h"

#include "engine/ChannelThread.h"
#include "engine/InvertThread.h"
#include "engine/NormThread.h"
#include "engine/QuantThread.h"
#include "engine/Randomise.h"
#include "engine/ReverseThread.h"
#include "engine/SilenceThread.h"
#include "engine/ui/SampleRateDialog.h"
#include "engine/ui/NormaliseDialog.h"
#include "engine/ui/QuantiseDialog.h"
#include "engine/ui/ConvertDialog.h"
#include "engine/ui/StripSilenceDialog.h"
#include "platform/messages/MessageService.h"
#include "platform/threads/MainThread.h"
#include "platform/ui/GdiDraw.h"
#include "shell/ApplicationHelp.h"
#include "shell/CommandPattern.h"
#include "shell/HostDialogRunner.h"
#include "shell/EditMenu.h"
#include "shell/MouseTools.h"
#include "shell/ProcessMenu.h"
#include "shell/ViewMenu.h"
#include "shell/WaveOutputControl.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QSlider>
#include <QToolButton>

#include <functional>
#include <memory>

namespace {

// Progress messages of the workers when no snapshot is taken.

const char* const RandomiseFailure = "Cannot create file to perform randomise;\r\nNot enough disk space?";

// The 250-frame fade before a silenced range, in bytes per channel.
constexpr qint32 LeadInBytesPerChannel = 500;

bool Stereo()
{
    return ChannelCount == 2;
}

// Starts Worker under the command pattern (Start's steps, then the worker with Done as its completion).
// A failure before the worker runs shows Failure and leaves the window idle; false then.
bool StartProcess(TMainForm& Window, const TCommandStart& Start, const QString& Failure,
                  const std::function<TProcessThread*()>& MakeWorker,
                  std::function<void(TProcessThread&)> Done)
{
    Window.CancelRequested = false;
    try {
        TCommandScope Command(Window, Start);
        TProcessThread* Worker = MakeWorker();
        Worker->ReportFailureInCompletion = true;
        Command.Start(Worker, [Done = std::move(Done)](plat::TThread* Sender) {
            Done(*static_cast<TProcessThread*>(Sender));
        });
        return true;
    } catch (const ERangeOutsideSound& Refused) {
        Window.ShowFormatInStatus();
        plat::MessageDlg(Refused.Message(), plat::mtError, plat::mbOK);
        return false;
    } catch (...) {
        Window.ShowFormatInStatus();
        plat::MessageDlg(Failure, plat::mtError, plat::mbOK);
        return false;
    }
}

// The completion all processing commands share: the command pattern's completion, the Undo item only
// while undo is on (without undo the workers still report their skipped copy as done), the device's
// queued blocks read again. The document counts as changed when the work is complete or got past its
// undo copy, after which it may have changed samples. A failure's message comes last, once the
// progress window has gone and the window is idle.
void FinishProcess(TMainForm& Window, const TProcessThread& Worker)
{
    const bool Changed = Worker.Outcome() == TProcessOutcome::Done || Worker.PastUndoCopy();
    Window.CompleteCommand([&] {
        if (!Window.EnableUndo)
            Window.EnableUndoItem(false);
        RefillWaveBuffers(Window);
        return Changed;
    });
    if (Worker.Outcome() == TProcessOutcome::Failed)
        plat::MessageDlg(Worker.FailureMessage(), plat::mtError, plat::mbOK);
}

std::function<void(TProcessThread&)> Finisher(TMainForm& Window)
{
    return [&Window](TProcessThread& Worker) { FinishProcess(Window, Worker); };
}

// SegmentChannel for the reverse commands: the upper (left) lane of separately handled stereo channels
// when the pointer was last there.
void PickSegmentChannel(const TMainForm& Window)
{
    SegmentChannel = Stereo() && !LinkedChannels && FileLoaded && PointerInUpperHalf(Window) ? 2 : 1;
}

// The selection as the edit range; the right channel of a stereo sound alone lies 2 bytes on.
void SetSelectionRange(TMainForm& Window)
{
    Window.SetEditRange();
    if (Stereo() && Window.ChannelMode == 2) {
        Window.EditStart += 2;
        Window.EditEnd += 2;
    }
}

void SetSegmentRange(TMainForm& Window)
{
    Window.SegmentUnderPointer(Window.EditStart, Window.EditEnd);
}

// Moves the start of a range to be silenced 250 frames earlier for the fade, where there is room; the
// worker's lead-in flag.
quint8 LeadIn(TMainForm& Window)
{
    const qint32 LeadInBytes = ChannelCount * LeadInBytesPerChannel;
    if (Window.EditStart > LeadInBytes) {
        Window.EditStart -= LeadInBytes;
        return 1;
    }
    return 0;
}

TCommandStart ProcessStart(quint8 UndoKind, quint8 Operation, bool LockWindow)
{
    TCommandStart Start;
    Start.LockWindow = LockWindow;
    Start.Range = TEditRange::Fixed;
    Start.UndoKind = UndoKind;
    Start.Operation = Operation;
    return Start;
}

// Reverse and silence on the edit range the command has fixed (and EditFrameMode, NewChannels); silence
// starts 250 frames early for its fade where there is room.
void StartReverse(TMainForm& Window)
{
    StartProcess(Window, ProcessStart(10, ProgressOperation::Reversing, false), ProcessingErrorMessage,
                 [&Window] {
                     // Without a snapshot the kind says that nothing can be put back.
                     if (!Window.EnableUndo)
                         UndoKind = 9;
                     return new TReverseThread;
                 },
                 Finisher(Window));
}

void StartSilence(TMainForm& Window)
{
    const quint8 SubMode = LeadIn(Window);
    StartProcess(
        Window, ProcessStart(10, ProgressOperation::Silencing, false), ProcessingErrorMessage,
        [SubMode] {
            auto* Worker = new TSilenceThread;
            Worker->EditSubMode = SubMode;
            return Worker;
        },
        Finisher(Window));
}

// Copies the wave view's screen column under the play cursor back from ViewBitmap, rows Margin to the
// view's height - Margin, so that no cursor line stands behind a dialog.
std::function<void(int)> CursorColumnRestorer(TMainForm& Window)
{
    return [&Window](int Margin) {
        if (Window.WaveView == nullptr || Window.ViewBitmap.isNull())
            return;
        const int Rows = Window.ViewBitmap.height() - 2 * Margin;
        plat::TGdiCanvas(Window.WaveView->Canvas())
            .CopyRect(QPoint(PlayCursorX, Margin), Window.ViewBitmap, QRect(0, Margin, 1, Rows));
        Window.WaveView->Flush();
    };
}

// The selection's positions scaled after a channel conversion (x 2 to stereo, / 2 to mono); the list
// ends at the new end of the sound.
void ScaleSelection(TMainForm& Window, bool ToStereo)
{
    const auto Scale = [ToStereo](qint64 Position) { return ToStereo ? Position * 2 : Position / 2; };
    Window.SelStart = qint32(Scale(Window.SelStart));
    Window.SelEnd = qint32(Scale(Window.SelEnd));
    TSelectionList& List = Window.SelectionList;
    for (size_t I = 1; I + 1 < List.size(); ++I)
        List[I].Position = quint32(Scale(List[I].Position));
    if (!List.empty())
        List.back().Position = quint32(SampleDataLength);
    Window.ShowSelectionInStatus();
}

void EnableChannelItems(bool Enabled)
{
    if (CoolViewPopup == nullptr)
        return;
    CoolViewPopup->LeftChannel->setEnabled(Enabled);
    CoolViewPopup->RightChannel->setEnabled(Enabled);
}

bool ItemChecked(const QAction* Item)
{
    return Item != nullptr && Item->isChecked();
}

bool IsItem(const QObject* Sender, const char* Name)
{
    return Sender != nullptr && Sender->objectName() == QLatin1String(Name);
}

}  // namespace

// ---- reverse and silence ------------------------------------------------------------------------------

void TMainForm::ReverseSelectionClick(QObject*)
{
    Q_ASSERT(plat::IsMainThread());
    if (Busy || !FileLoaded)
        return;
    PickSegmentChannel(*this);
    EditFrameMode = Stereo() && ChannelMode == 3 ? 2 : 1;
    SetSelectionRange(*this);
    StartReverse(*this);
}

void TMainForm::mnuReverseClick(QObject*)
{
    Q_ASSERT(plat::IsMainThread());
    if (Busy || !FileLoaded)
        return;
    PickSegmentChannel(*this);
    EditFrameMode = LinkedChannels ? 2 : 1;
    SetSegmentRange(*this);
    StartReverse(*this);
}

void TMainForm::SilenceSelectionClick(QObject*)
{
    Q_ASSERT(plat::IsMainThread());
    if (Busy || !FileLoaded)
        return;
    const bool BothChannels = !Stereo() || ChannelMode == 3;
    EditFrameMode = Stereo() && ChannelMode == 3 ? 2 : 1;
    NewChannels = BothChannels ? 1 : 2;
    SetSelectionRange(*this);
    StartSilence(*this);
}

void TMainForm::mnuSilenceClick(QObject*)
{
    Q_ASSERT(plat::IsMainThread());
    if (Busy || !FileLoaded)
        return;
    EditFrameMode = LinkedChannels ? 2 : 1;
    NewChannels = !Stereo() || LinkedChannels ? 1 : 2;
    SetSegmentRange(*this);
    StartSilence(*this);
}

// ---- quantise, normalise, invert, randomise -------------------------------------------------------------

void TMainForm::Bitreduction1Click(QObject*)
{
    Q_ASSERT(plat::IsMainThread());
    if (Busy || !FileLoaded)
        return;
    StopPlayback();
    const auto Dialog = std::make_unique<TBitForm>(this);
    Dialog->LevelBar->setValue(QuantiseLevel);
    Dialog->RestoreCursorColumn = CursorColumnRestorer(*this);
    if (!RunHostDialog(*Dialog))
        return;
    QuantiseLevel = Dialog->LevelBar->value();
    SetStatusText(1, QStringLiteral("Quantising..."));
    SetEditRange();
    StartProcess(
        *this, ProcessStart(10, ProgressOperation::Quantising, true), ProcessingErrorMessage,
        [Level = QuantiseLevel] {
            auto* Worker = new TQuantThread;
            Worker->ProcessParameter = Level;
            return Worker;
        },
        Finisher(*this));
}

void TMainForm::Normalise1Click(QObject*)
{
    Q_ASSERT(plat::IsMainThread());
    if (Busy || !FileLoaded)
        return;
    StopPlayback();
    const auto Dialog = std::make_unique<TNormForm>(this);
    Dialog->PercentEdit->setText(NormalisePercent);
    Dialog->RecutBox->setChecked(NormaliseRecut);
    Dialog->DCCentreBox->setChecked(NormaliseDCCentre);
    Dialog->RestoreCursorColumn = CursorColumnRestorer(*this);
    if (!RunHostDialog(*Dialog))
        return;
    NormalisePercent = Dialog->PercentEdit->text();
    NormaliseRecut = Dialog->RecutBox->isChecked();
    NormaliseDCCentre = Dialog->DCCentreBox->isChecked();
    SetStatusText(1, QStringLiteral("Normalising..."));
    SetEditRange();
    // A range with nothing to scale fails before the snapshot, leaving the previous undo.
    TCommandStart Start = ProcessStart(1, ProgressOperation::Normalising, true);
    Start.SnapshotByWorker = true;
    StartProcess(
        *this, Start, ProcessingErrorMessage,
        [this] {
            auto* Worker = new TNormThread;
            Worker->NormalisePercent = NormalisePercent;
            Worker->NormaliseDCCentre = NormaliseDCCentre;
            Worker->BeforeUndoCopy = [this] { TakePendingSnapshot(); };
            return Worker;
        },
        Finisher(*this));
}

void TMainForm::Invert1Click(QObject*)
{
    Q_ASSERT(plat::IsMainThread());
    if (Busy || !FileLoaded)
        return;
    StopPlayback();
    SetStatusText(1, QStringLiteral("Inverting..."));
    SetEditRange();
    StartProcess(*this, ProcessStart(1, ProgressOperation::Inverting, true), ProcessingErrorMessage,
                 [] { return new TInvertThread; }, Finisher(*this));
}

void TMainForm::Randomise1Click(QObject* Sender)
{
    Q_ASSERT(plat::IsMainThread());
    if (Busy || !FileLoaded)
        return;
    RandomiseRecut = IsItem(Sender, "Randomise1");
    SetEditRange();
    SetStatusText(1, QStringLiteral("Randomizing..."));
    StartProcess(*this, ProcessStart(RandomiseRecut ? 16 : 17, ProgressOperation::Randomising, true),
                 QString::fromLatin1(RandomiseFailure), [] { return new trandom; },
                 [this](TProcessThread& Worker) {
                     FinishProcess(*this, Worker);
                     // Stopped before its copy, the shuffle changed nothing; after it, the points are stale.
                     if (RandomiseRecut && Worker.Outcome() != TProcessOutcome::Failed && UndoDataValid)
                         RecutPoints(TRecutBy::Randomise);
                 });
}

// ---- channel conversion and sample rate ---------------------------------------------------------------

void TMainForm::Convert1Click(QObject*)
{
    Q_ASSERT(plat::IsMainThread());
    if (Busy || !FileLoaded)
        return;
    StopPlayback();
    const auto Dialog = std::make_unique<TConvertForm>(this);
    Dialog->RestoreCursorColumn = CursorColumnRestorer(*this);
    if (!RunHostDialog(*Dialog))
        return;
    const int Choice = Dialog->ChannelBox->currentIndex();
    if (StereoWouldBeTooLong()) {
        plat::MessageDlg(SoundTooLongMessage, plat::mtError, plat::mbOK);
        return;
    }
    if (SuperTimer1 != nullptr)
        SuperTimer1->SetEnabled(false);
    SetStatusText(1, QStringLiteral("Converting..."));
    CloseWaveOutput(*this);
    TCommandStart Start = ProcessStart(2, ProgressOperation::Converting, true);
    Start.Range = TEditRange::WholeSound;
    const quint16 ChannelsBefore = ChannelCount;
    const bool Started = StartProcess(
        *this, Start, ProcessingErrorMessage,
        [Choice] {
            auto* Worker = new TChannelThread;
            Worker->ProcessParameter = std::max(Choice, 0);
            return Worker;
        },
        [this, ChannelsBefore](TProcessThread& Worker) {
            // A conversion that failed after it had changed the format still needs the view for it.
            const bool Converted = ChannelCount != ChannelsBefore;
            FinishProcess(*this, Worker);
            if (Converted)
                ChannelsConverted();
            else
                OpenWaveOutput(*this);
        });
    if (!Started)
        OpenWaveOutput(*this);
}

void TMainForm::ChannelsConverted()
{
    ZoomFactor = 1.0;
    ViewStart = 0;
    ViewEnd = quint32(SampleDataLength);
    ViewLength = SampleDataLength;
    LoopStart = 0;
    LoopEnd = quint32(SampleDataLength);

    ScaleSelection(*this, Stereo());
    EnableChannelItems(Stereo());
    if (Stereo()) {
        ShowChannelButton(*this, true);
        ApplyLinkedChannels(false);
    } else {
        if (SelectedSegmentStrip != nullptr) {
            SelectedSegmentStrip->hide();
            SelectedSegmentStrip->resize(SelectedSegmentStrip->width(), 0);
        }
        ShowChannelButton(*this, false);
    }
    ChannelMode = 3;
    CursorColumnRestorer(*this)(1);

    SampleStore->Seek(0, plat::soFromBeginning);
    OpenWaveOutput(*this);
    if (LeftLocatorButton != nullptr && RightLocatorButton != nullptr) {
        LeftLocatorButton->show();
        RightLocatorButton->show();
    }
    PopUp11Click();
    if (LeftLocatorButton != nullptr && RightLocatorButton != nullptr && WaveView != nullptr) {
        LeftLocatorButton->move(WaveView->x(), LeftLocatorButton->y());
        RightLocatorButton->move(WaveView->x() + WaveView->width() - RightLocatorButton->width(), RightLocatorButton->y());
    }
    epImagePanel1Resize();
    ScanPending = true;
    StartSliceScan();
}

void TMainForm::Adjustsamplerate1Click(QObject*)
{
    Q_ASSERT(plat::IsMainThread());
    if (Busy || !FileLoaded)
        return;
    const auto Dialog = std::make_unique<TConRateForm>(this);
    Dialog->RestoreCursorColumn = CursorColumnRestorer(*this);
    if (!RunHostDialog(*Dialog))
        return;
    const quint32 Rate = TConRateForm::RateOfText(Dialog->RateBox->currentText());
    if (Rate == 0)
        return;
    CancelRequested = false;
    if (SuperTimer1 != nullptr)
        SuperTimer1->SetEnabled(false);
    StopPlayback();
    ResetUndoItem();
    SetStatusText(1, QStringLiteral("Converting..."));
    if (EnableUndo)
        SetupNoDataUndo(18);
    CloseWaveOutput(*this);
    SampleRate = Rate;
    BytesPerSecond = Rate * ChannelCount * (BitsPerSample / 8);
    SetCaptionModified(true);
    ShowFormatInStatus();
    OpenWaveOutput(*this);
}

void TMainForm::SetupNoDataUndo(quint8 Kind)
{
    UndoKind = Kind;
    UndoPoints = SlicePoints;
    UndoPointCount = SlicePointCount;
    UndoSampleRate = qint32(SampleRate);
    UndoLoopStart = LoopStart;
    UndoLoopEnd = LoopEnd;
    UndoChannelMode = ChannelMode;
    EnableUndoItem(true);
}

// ---- re-cut and strip silence --------------------------------------------------------------------------

void TMainForm::Recut1Click(QObject* Sender)
{
    RecutPoints(IsItem(Sender, "Recut1")         ? TRecutBy::RecutItem
                    : IsItem(Sender, "Randomise1") ? TRecutBy::Randomise
                                                   : TRecutBy::Other);
}

void TMainForm::RecutPoints(TRecutBy By)
{
    Q_ASSERT(plat::IsMainThread());
    if (Busy || !FileLoaded)
        return;
    CancelRequested = false;
    KeepPoints = false;
    if (EnableUndo && By == TRecutBy::RecutItem) {
        ResetUndoItem();
        SetupNoDataUndo(14);
    } else if (EnableUndo && By == TRecutBy::Randomise) {
        // A shuffle leaves the points where they were: these are the points before it.
        UndoPoints = SlicePoints;
        UndoPointCount = SlicePointCount;
        EnableUndoItem(true);
    }
    // After a strip the undo copy already holds the points from before it, which the points now
    // (those the strip left) must not replace.
    PointsChanged = true;
    QApplication::setOverrideCursor(Qt::WaitCursor);
    ScanPending = true;
    if (By != TRecutBy::Randomise && By != TRecutBy::StripSilence)
        TakeLocatorsFromButtons(*this);
    StartSliceScan();
    QApplication::restoreOverrideCursor();
}

void TMainForm::StripSilence1Click(QObject*)
{
    Q_ASSERT(plat::IsMainThread());
    if (Busy || !FileLoaded)
        return;
    const auto Dialog = std::make_unique<TStripForm>(this);
    Dialog->gap->setValue(StripGap);
    Dialog->thresh->setValue(StripThreshold);
    Dialog->PointsBox->setCurrentIndex(StripPointsMode);

    TStripSilenceSteps& Steps = Dialog->Steps;
    Steps.AddAtCurrentLengthChecked = CoolEditOstrelPopup != nullptr && ItemChecked(CoolEditOstrelPopup->popupaddcur);
    Steps.SmoothChecked = CoolProcessPopup != nullptr && ItemChecked(CoolProcessPopup->Smooth1);
    Steps.Starting = [this] {
        CancelRequested = false;
        QApplication::setOverrideCursor(Qt::WaitCursor);
        const QLabel* Panel = StatusPanel(1);
        SavedStatusText = Panel != nullptr ? Panel->text() : QString();
        LockUI();
    };
    Steps.Ending = [this] {
        UnlockUI();
        QApplication::restoreOverrideCursor();
        SetStatusText(1, SavedStatusText);
    };
    Steps.Finished = [this](qint32 From, qint32 To) {
        SetupSelections(From, To);
        ZoomFactor = 1.0;
        UpdateTempoDisplay(*this);
        PlaceLocatorButtons();
    };
    Steps.Recut = [this] { RecutPoints(TRecutBy::StripSilence); };
    Steps.ShowHelp = [](int Context) { ApplicationHelpContext(Context); };

    RunHostDialog(*Dialog);
    StripThreshold = Dialog->thresh->value();
    StripGap = Dialog->gap->value();
    StripPointsMode = Dialog->PointsBox->currentIndex();
}

void TMainForm::chopbutClick(QObject* Sender)
{
    StripSilence1Click(Sender);
}

void TMainForm::Smooth1Click(QObject*)
{
    if (Busy || CoolProcessPopup == nullptr)
        return;
    CoolProcessPopup->Smooth1->setChecked(!CoolProcessPopup->Smooth1->isChecked());
}
