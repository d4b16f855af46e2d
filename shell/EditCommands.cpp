// The Edit menu's commands with their toolbar and tool variants, and their completions: cut, clear,
// copy, copy segment, the pastes, crop, undo and redo, lock and unlock all. Main thread only.
//
// A command checks its guard, fixes the edit range, starts through the command pattern and leaves
// the rest to its worker; the completion believes nothing but the worker's outcome and the sample
// store's size, so a cancelled or failed worker leaves a document whose length, points, selection
// and locators agree with its sound.

#include "engine/DocumentState.h"
#include "engine/EditWorker.h"
#include "engine/ProgressState.h"
#include "engine/UndoThread.h"
#include "engine/EditThreads.h"
#include "engine/ui/ConvertDialog.h"
#include "platform/messages/MessageService.h"
#include "platform/rtl/SysUtils.h"
#include "platform/threads/MainThread.h"
#include "shell/ClipboardImage.h"
#include "shell/CommandPattern.h"
#include "shell/DropDownMenu.h"
#include "shell/HostDialogRunner.h"
#include "shell/EditMenu.h"
#include "shell/MainWindow.h"
#include "shell/ViewMenu.h"
#include "shell/WaveView.h"

#include <QAction>
#include <QComboBox>
#include <QGroupBox>
#include <QToolButton>

#include <algorithm>
#include <climits>
#include <new>
#include <utility>

namespace {

constexpr quint8 WholeDocumentKind = 2;
constexpr quint8 PasteKeepKind = 11;
constexpr quint8 PasteFindKind = 12;
constexpr quint8 PasteSegmentKind = 13;
constexpr quint8 PointsOnlyKind = 14;
constexpr quint8 CutKind = 19;
constexpr quint8 CropKind = 20;

const QString InsufficientMemoryText = QStringLiteral("Error copying data to clipboard!\r\n\r\nInsufficient memory?");
const QString Not16BitText = QStringLiteral("Pasted sample must be 16 bit!");

bool SentBy(const QObject* Sender, const char* Name)
{
    return Sender != nullptr && Sender->objectName() == QLatin1String(Name);
}

bool SomethingSelected(const TMainForm& F)
{
    return F.SelectionList.size() > 3;
}

// Stereo positions go down to their frame's start.
qint32 FrameStart(qint32 Position)
{
    return ChannelCount == 2 ? Position - Position % 4 : Position;
}

qint32 Boundary(const TMainForm& F, size_t Index)
{
    return qint32(F.SelectionList[Index].Position);
}

// The sound's length as the sample store holds it: whole frames of its size, the frames of a sound
// of Channels channels (the document's by default).
qint32 SoundLengthFromStore(int Channels = ChannelCount)
{
    const qint32 Size = SampleStore->GetSize();
    const qint32 Frame = Channels == 2 ? 4 : 2;
    return Size - Size % Frame;
}

void ShowError(const QString& Text)
{
    if (!Text.isEmpty())
        plat::MessageDlg(Text, plat::mtError, plat::mbOK);
}

TEditResult ResultOf(plat::TThread* Sender)
{
    return static_cast<TEditWorker*>(Sender)->Result();
}

// Every point through NewPosition (-1 drops it; the map keeps the order), points at or beyond the
// end dropped; then the start entry at 0 and the end entry at SampleDataLength, both disabled.
template <typename TMap>
void RemapPoints(TMap NewPosition)
{
    qint32 Count = 0;
    for (qint32 i = 1; i <= SlicePointCount; ++i) {
        TSlicePoint Point = SlicePoints[size_t(i)];
        const qint32 Position = NewPosition(Point.Position);
        if (Position <= 0 || Position >= SampleDataLength)
            continue;
        Point.Position = Position;
        SlicePoints[size_t(++Count)] = Point;
    }
    SlicePointCount = Count;
    SlicePoints[0].Position = 0;
    SlicePoints[0].Enabled = 0;
    TSlicePoint& End = SlicePoints[size_t(Count + 1)];
    End.Position = SampleDataLength;
    End.Enabled = 0;
    PointsChanged = true;
}

// After an edit replaced Start..End by Start..NewEnd: the points at or before Start stay, those
// inside go, those at or after End move with the sound behind the range.
void ReplacePointRange(qint32 Start, qint32 End, qint32 NewEnd)
{
    RemapPoints([=](qint32 P) { return P <= Start ? P : P < End ? -1 : P + (NewEnd - End); });
}

// A store error left the sound as far as the work got: what lies beyond it goes, and the selection
// becomes a cursor inside it.
void KeepWithinSound(TMainForm& F)
{
    RemapPoints([](qint32 P) { return P; });
    F.SetupSelections(FrameStart(std::min(F.EditStart, SampleDataLength)), 0);
}

// The Undo item as it stands: copy and undo start and end without resetting it (the command pattern
// resets it for the commands that take a snapshot).
struct TUndoItemState {
    QString Caption;
    bool Enabled = false;
    bool Unmodified = false;

    static TUndoItemState Of(const TMainForm& F)
    {
        return {F.UndoItemCaption(), F.UndoItemEnabled(), WasUnmodified};
    }
    void RestoreCaption(TMainForm& F) const
    {
        F.SetUndoItemCaption(Caption);
        WasUnmodified = Unmodified;
    }
};

// The start every command shares: a stale abort flag cleared (a cancelled command must not stop the
// next one), the command pattern's steps, the worker. False, after showing why, when it could not
// start; the window is idle again then.
bool StartEdit(TMainForm& F, const TCommandStart& Start, bool KeepUndoItem,
               const std::function<plat::TThread*()>& MakeWorker, std::function<void(plat::TThread*)> Done)
{
    F.CancelRequested = false;
    const TUndoItemState Undo = TUndoItemState::Of(F);
    try {
        TCommandScope Command(F, Start);
        if (KeepUndoItem)
            Undo.RestoreCaption(F);
        Command.Start(MakeWorker(), std::move(Done));
        return true;
    } catch (...) {
        if (KeepUndoItem) {
            Undo.RestoreCaption(F);
            F.EnableUndoItem(Undo.Enabled);
        }
        ShowError(plat::CurrentExceptionMessage());
        return false;
    }
}

TCommandStart StartOf(quint8 UndoKind, quint8 Operation, TUndoRange Range = TUndoRange::Edit)
{
    TCommandStart Start;
    Start.Range = TEditRange::Fixed;
    Start.UndoKind = UndoKind;
    Start.UndoRange = Range;
    Start.Operation = Operation;
    return Start;
}

// The copy's image in memory: its header now, the data by the worker. False after the message when
// the memory cannot be had.
bool AllocateImage(TMainForm& F, quint16 Channels, qint32 DataLength)
{
    try {
        if (DataLength < 0 || DataLength > INT_MAX - WaveImageHeaderBytes)
            throw std::bad_alloc();
        F.ClipboardHandle = WaveImageHeader(Channels, SampleRate, BitsPerSample, quint32(DataLength));
        F.ClipboardHandle.resize(WaveImageHeaderBytes + DataLength);
    } catch (const std::bad_alloc&) {
        F.ClipboardHandle = QByteArray();
        plat::MessageDlg(InsufficientMemoryText, plat::mtError, plat::mbOK);
        return false;
    }
    F.CopyBuffer = F.ClipboardHandle.data() + WaveImageHeaderBytes;
    return true;
}

void ReleaseImage(TMainForm& F)
{
    F.ClipboardHandle = QByteArray();
    F.CopyBuffer = nullptr;
}

// Copies DataLength image bytes from EditStart (already set), whole frames (NewChannels 1) or one
// channel of a stereo sound (2), into a new image of ImageChannels channels.
void StartCopy(TMainForm& F, quint16 ImageChannels, qint32 DataLength, bool ThenCut)
{
    if (!AllocateImage(F, ImageChannels, DataLength))
        return;
    F.EditEnd = F.EditStart + DataLength;
    auto Done = [&F, ThenCut](plat::TThread* Sender) {
        if (ThenCut)
            F.CopyThenCutDone(Sender);
        else
            F.CopyDone(Sender);
    };
    if (!StartEdit(F, StartOf(0, ProgressOperation::Copying), true, [&F] { return new TCopyThread(F.CopyBuffer); }, Done))
        ReleaseImage(F);
}

// The channel choice of a paste between mono and stereo, on the channel dialog. False on Cancel.
bool ChoosePasteChannels(TMainForm& F, quint16 ImageChannels, bool IntoSegment)
{
    const bool StereoIntoMono =
        ImageChannels == 2 && (ChannelCount == 1 || (IntoSegment && ChannelCount == 2 && !LinkedChannels));
    const bool MonoIntoStereo = ImageChannels == 1 && ChannelCount == 2 && !IntoSegment;
    if (IntoSegment && ImageChannels == 1 && ChannelCount == 2 && LinkedChannels)
        F.PasteConversion = 2;
    if (!StereoIntoMono && !MonoIntoStereo)
        return true;

    TConvertForm Dialog(&F);
    Dialog.ListPrepared = true;
    Dialog.setWindowTitle(StereoIntoMono ? QStringLiteral("Paste (Stereo to Mono):")
                                         : QStringLiteral("Paste (Mono to Stereo):"));
    Dialog.ChannelGroup->setTitle(StereoIntoMono ? QStringLiteral("Select Source:")
                                              : QStringLiteral("Select Destination:"));
    Dialog.ChannelBox->clear();
    Dialog.ChannelBox->addItems({QStringLiteral("Use Left Channel"), QStringLiteral("Use Right Channel"),
                                StereoIntoMono ? QStringLiteral("Mix Channels") : QStringLiteral("Use Both Channels")});
    Dialog.ChannelBox->setCurrentIndex(2);
    if (!RunHostDialog(Dialog))
        return false;
    F.PasteConversion = quint8(std::clamp(Dialog.ChannelBox->currentIndex(), 0, 2));
    return true;
}

// The clipboard's image checked and staged in ClipboardStream, positioned at its first data byte;
// NewChannels, NewRate and NewLength describe it. False when the paste ends here: nothing else has
// changed then (a refused image, a cancelled channel choice).
bool ReadClipboardImage(TMainForm& F, bool ChannelChoice, bool IntoSegment)
{
    F.StopPlayback();
    const QByteArray Image = ClipboardWave();
    if (Image.isEmpty())
        return false;
    TWaveImage Info;
    TWaveImageCheck Check = TWaveImageCheck::NotSound;
    try {
        Check = CheckWaveImage(Image, F.TempFolder, Info);
    } catch (...) {
        ShowError(plat::CurrentExceptionMessage());
        return false;
    }
    if (Check == TWaveImageCheck::BitsRefused)
        plat::MessageDlg(Not16BitText, plat::mtError, plat::mbOK);
    if (Check != TWaveImageCheck::Accepted)
        return false;
    if (ChannelChoice && !ChoosePasteChannels(F, Info.Channels, IntoSegment))
        return false;
    try {
        ClipboardStream->Clear();
        ClipboardStream->WriteBuffer(Image.constData(), Image.size());
        ClipboardStream->Seek(Info.DataOffset, plat::soFromBeginning);
    } catch (...) {
        ClipboardStream->Clear();
        ShowError(plat::CurrentExceptionMessage());
        return false;
    }
    F.NewChannels = Info.Channels;
    F.NewRate = qint32(Info.Rate);
    F.NewLength = Info.DataLength;
    return true;
}

void EmptyClipboardStaging()
{
    if (ClipboardStream != nullptr)
        ClipboardStream->Clear();
}

// The copy completions' shared part: the image goes to the clipboard only when it is complete, else
// the clipboard keeps what it held. True when it went.
bool FinishCopy(TMainForm& F, plat::TThread* Sender)
{
    const TEditResult Result = ResultOf(Sender);
    const bool Complete = Result.Outcome == TEditOutcome::Done;
    const bool UndoEnabled = F.UndoItemEnabled();
    F.CompleteCommand([&] {
        if (Complete)
            SetClipboardWave(F.ClipboardHandle);
        return false;
    });
    F.EnableUndoItem(UndoEnabled);
    ReleaseImage(F);
    EmptyClipboardStaging();
    ShowError(Result.Error);
    return Complete;
}

}  // namespace

// ---- cut and clear ------------------------------------------------------------------------------------

void TMainForm::mnuCutclick(QObject* Sender)
{
    Q_ASSERT(plat::IsMainThread());
    if (Busy || !FileLoaded || !SomethingSelected(*this))
        return;
    StopPlayback();
    if (SentBy(Sender, "Cut1") && FullEditionMenus()) {
        mnuCopyAllClick(Sender);
        return;
    }
    EditStart = FrameStart(Boundary(*this, 1));
    EditEnd = FrameStart(Boundary(*this, 2));
    if (EditEnd <= EditStart)
        return;
    PointsChanged = true;
    CurrentSegmentIndex = 1;
    StartEdit(*this, StartOf(CutKind, ProgressOperation::Cutting), false, [] { return new TEditThread; },
              [this](plat::TThread* S) { CutDone(S); });
}

void TMainForm::CutButtonClick(QObject* Sender)
{
    if (Busy || !FileLoaded || Playing || !SomethingSelected(*this))
        return;
    if (TCoolEditOstrelPopup::ChannelTestPasses())
        mnuCutclick(Sender != nullptr ? Sender : static_cast<QObject*>(CutButton));
}

void TMainForm::CutDone(plat::TThread* Sender)
{
    const TEditResult Result = ResultOf(Sender);
    CompleteCommand([&] {
        if (Result.Outcome == TEditOutcome::Unchanged)
            return false;
        const qint32 Before = SampleDataLength;
        SampleDataLength = SoundLengthFromStore();
        if (Result.Outcome == TEditOutcome::Damaged) {
            KeepWithinSound(*this);
        } else {
            ReplacePointRange(EditStart, EditEnd, EditStart);
            SetupSelections(EditStart, 0);
        }
        UpdateView(Before);
        DragActive = false;
        return true;
    });
    PaintBars();
    ShowSelectionInStatus();
    ShowError(Result.Error);
}

// ---- copy -----------------------------------------------------------------------------------------------

void TMainForm::mnuCopyAllClick(QObject* Sender)
{
    Q_ASSERT(plat::IsMainThread());
    if (Busy || !FileLoaded)
        return;
    qint32 Start = SelStart;
    qint32 End = SelEnd;
    if (!SomethingSelected(*this)) {
        if (FullEditionMenus())
            return;
        Start = 0;
        End = SampleDataLength;
    }
    StopPlayback();
    Start = FrameStart(Start);
    End = FrameStart(End);
    if (End <= Start)
        return;
    quint16 ImageChannels = ChannelCount;
    qint32 DataLength = End - Start;
    NewChannels = 1;
    if (ChannelCount == 2 && ChannelMode != 3) {
        ImageChannels = 1;
        DataLength /= 2;
        NewChannels = 2;
        if (ChannelMode == 2)
            Start += 2;
    }
    EditStart = Start;
    StartCopy(*this, ImageChannels, DataLength, SentBy(Sender, "Cut1"));
}

void TMainForm::CopyButtonClick(QObject* Sender)
{
    if (!FullEditionMenus() || Busy || !FileLoaded || Playing || !SomethingSelected(*this))
        return;
    mnuCopyAllClick(Sender != nullptr ? Sender : static_cast<QObject*>(CopyButton));
}

void TMainForm::CopySegment1Click(QObject*)
{
    Q_ASSERT(plat::IsMainThread());
    if (Busy || !FileLoaded)
        return;
    StopPlayback();
    qint32 Start = 0;
    qint32 End = 0;
    SegmentUnderPointer(Start, End);
    const bool WholeFrames = ChannelCount == 1 || LinkedChannels;
    qint32 DataLength = WholeFrames ? End - Start : (End - Start) / ChannelCount;
    DataLength -= DataLength % 2;
    if (DataLength <= 0)
        return;
    NewChannels = WholeFrames ? 1 : ChannelCount;
    EditStart = Start;
    StartCopy(*this, WholeFrames ? ChannelCount : 1, DataLength, false);
}

void TMainForm::CopyDone(plat::TThread* Sender)
{
    FinishCopy(*this, Sender);
}

void TMainForm::CopyThenCutDone(plat::TThread* Sender)
{
    // A copy that did not complete leaves the clipboard as it was, and nothing is cut.
    if (FinishCopy(*this, Sender))
        mnuCutclick(nullptr);
}

// ---- the pastes ------------------------------------------------------------------------------------------

void TMainForm::mnuPasteAllKeepClick(QObject* Sender)
{
    Q_ASSERT(plat::IsMainThread());
    if (Busy || !FileLoaded)
        return;
    PasteKeepsPoints = SentBy(Sender, "mnuPasteAllKeep");
    EditStart = FrameStart(SelStart);
    EditEnd = std::max(EditStart, FrameStart(SelEnd));
    if (!ReadClipboardImage(*this, true, false))
        return;
    if (!StartEdit(*this, StartOf(PasteKeepsPoints ? PasteKeepKind : PasteFindKind, ProgressOperation::Pasting), false,
                   [] { return new TPasteThread; }, [this](plat::TThread* S) { PasteDone(S); }))
        EmptyClipboardStaging();
}

void TMainForm::PasteButtonClick(QObject* Sender)
{
    if (Busy || !FileLoaded || Playing || !ClipboardHasWave())
        return;
    mnuPasteAllKeepClick(Sender != nullptr ? Sender : static_cast<QObject*>(PasteButton));
}

void TMainForm::PasteDone(plat::TThread* Sender)
{
    const TEditResult Result = ResultOf(Sender);
    const bool Changed = Result.Outcome != TEditOutcome::Unchanged;
    CompleteCommand([&] {
        if (!Changed)
            return false;
        const qint32 Before = SampleDataLength;
        SampleDataLength = SoundLengthFromStore();
        if (Result.Outcome == TEditOutcome::Damaged) {
            KeepWithinSound(*this);
        } else {
            ReplacePointRange(EditStart, EditEnd, LastEditPos);
            SetupSelections(EditStart, EditStart == EditEnd ? 0 : LastEditPos);
        }
        UpdateView(Before);
        DragActive = false;
        BytesPerSecond = quint32(ChannelCount) * (BitsPerSample / 8) * SampleRate;
        return true;
    });
    EmptyClipboardStaging();
    PaintBars();
    ShowSelectionInStatus();
    ShowError(Result.Error);
    if (Changed && !PasteKeepsPoints) {
        ScanPending = true;
        StartSliceScan();
    }
}

void TMainForm::mnuPasteToNewClick(QObject*)
{
    Q_ASSERT(plat::IsMainThread());
    if (Busy)
        return;
    if (!ReadClipboardImage(*this, false, false))
        return;
    NewDocumentName = QStringLiteral("Untitled.wav");
    // Without a document there is nothing to undo and nothing for a scratch store to hold.
    const quint8 Kind = FileLoaded ? WholeDocumentKind : 0;
    TCommandStart Start = StartOf(Kind, ProgressOperation::Pasting);
    Start.Range = TEditRange::WholeSound;
    if (!StartEdit(*this, Start, false, [] { return new TPasteToNewThread; },
                   [this](plat::TThread* S) { PasteToNewDone(S); }))
        EmptyClipboardStaging();
}

void TMainForm::PasteToNewDone(plat::TThread* Sender)
{
    const TEditResult Result = ResultOf(Sender);
    // NewDocumentReady gives the snapshot the new format; undo must bring back the old one.
    const bool Snapshot = CommandTookSnapshot && UndoDataValid;
    const quint8 OldChannels = UndoChannelCount;
    const qint32 OldRate = UndoSampleRate;
    CompleteCommand({});
    EmptyClipboardStaging();
    if (Result.Outcome != TEditOutcome::Unchanged) {
        // The store holds the clip: its length counts the clip's frames, not the old document's.
        NewLength = SoundLengthFromStore(NewChannels);
        SampleDataLength = NewLength;
        RemapPoints([](qint32) { return -1; });
        NewDocumentReady();
        if (Snapshot) {
            UndoChannelCount = OldChannels;
            UndoSampleRate = OldRate;
            // A new document disables Undo; this one can go back to the document it replaced.
            EnableUndoItem(true);
        }
        SetupSelections(0, 0);
        ShowSelectionInStatus();
    }
    ShowError(Result.Error);
}

void TMainForm::PasteIntoSegment2Click(QObject*)
{
    Q_ASSERT(plat::IsMainThread());
    if (Busy || !FileLoaded)
        return;
    qint32 Start = 0;
    qint32 End = 0;
    SegmentUnderPointer(Start, End);
    EditStart = Start;
    EditEnd = End;
    if (!ReadClipboardImage(*this, true, true))
        return;
    if (!StartEdit(*this, StartOf(PasteSegmentKind, ProgressOperation::Pasting), false, [] { return new TPasteSegmentThread; },
                   [this](plat::TThread* S) { PasteIntoSegmentDone(S); }))
        EmptyClipboardStaging();
}

void TMainForm::PasteIntoSegmentDone(plat::TThread* Sender)
{
    const TEditResult Result = ResultOf(Sender);
    CompleteCommand([&] {
        if (Result.Outcome == TEditOutcome::Unchanged)
            return false;
        if (Result.Outcome == TEditOutcome::Damaged) {
            SampleDataLength = std::min(SampleDataLength, SoundLengthFromStore());
            KeepWithinSound(*this);
            UpdateView(SampleDataLength);
        }
        return true;
    });
    EmptyClipboardStaging();
    ShowError(Result.Error);
}

// ---- crop -------------------------------------------------------------------------------------------------

void TMainForm::CropRegion1Click(QObject*)
{
    Q_ASSERT(plat::IsMainThread());
    if (Busy || !FileLoaded)
        return;
    const bool Full = FullEditionMenus();
    if (Full && !SomethingSelected(*this))
        return;
    StopPlayback();
    const qint32 Start = FrameStart(Full ? Boundary(*this, 1) : SelStart);
    const qint32 End = FrameStart(Full ? Boundary(*this, 2) : SelEnd);
    // Keeping the whole sound changes nothing; keeping nothing would leave no document.
    if ((Full && End - Start == SampleDataLength) || End <= Start)
        return;
    PointsChanged = true;
    CurrentSegmentIndex = 1;
    EditStart = Start;
    EditEnd = End;
    TCommandStart Crop = StartOf(CropKind, ProgressOperation::Cropping, TUndoRange::KeptRange);
    Crop.LockWindow = true;
    StartEdit(*this, Crop, false, [] { return new TCropThread; }, [this](plat::TThread* S) { CropDone(S); });
}

void TMainForm::CropDone(plat::TThread* Sender)
{
    const TEditResult Result = ResultOf(Sender);
    const bool Changed = Result.Outcome != TEditOutcome::Unchanged;
    CompleteCommand([&] {
        if (!Changed)
            return false;
        SampleDataLength = SoundLengthFromStore();
        if (Result.Outcome == TEditOutcome::Damaged) {
            KeepWithinSound(*this);
        } else {
            const qint32 Start = EditStart;
            const qint32 End = EditEnd;
            RemapPoints([=](qint32 P) { return P > Start + 2 && P < End ? P - Start : -1; });
            SetupSelections(0, SampleDataLength);
        }
        LoopStart = 0;
        LoopEnd = quint32(SampleDataLength);
        DragActive = false;
        ZoomFactor = 1.0;
        ViewStart = 0;
        ViewEnd = quint32(SampleDataLength);
        ViewLength = SampleDataLength;
        PlaceLocatorButtons();
        return true;
    });
    if (Changed)
        PopUp11Click();
    PaintBars();
    ShowSelectionInStatus();
    ShowError(Result.Error);
}

// ---- undo and redo ------------------------------------------------------------------------------------

void TMainForm::mnuUndoClick(QObject*)
{
    Q_ASSERT(plat::IsMainThread());
    if (Busy || !UndoItemEnabled())
        return;
    RunningUndoKind = UndoKind;
    // The undo thread takes the sound's length from the store's size; a load leaves bytes beyond it.
    try {
        if (SampleStore->GetSize() > SampleDataLength)
            SampleStore->SetSize(SampleDataLength);
    } catch (...) {
        ShowError(plat::CurrentExceptionMessage());
        return;
    }
    const QString Caption = UndoItemCaption();
    StartEdit(*this, StartOf(0, ProgressOperation::Undoing), true, [Caption] { return new TUndoThread(Caption); },
              [this](plat::TThread* S) { UndoDone(S); });
}

void TMainForm::UndoDone(plat::TThread* Sender)
{
    const TEditResult Result = ResultOf(Sender);
    const quint8 Kind = RunningUndoKind;
    const TEditOutcome Outcome = Result.Outcome;
    CompleteCommand([&] {
        if (Outcome == TEditOutcome::Unchanged)
            return false;
        if (Outcome == TEditOutcome::Damaged) {
            KeepWithinSound(*this);
            UpdateView(SampleDataLength);
            return true;
        }
        LayoutChanged = Kind == WholeDocumentKind;
        if (Kind == WholeDocumentKind)
            std::swap(ChannelMode, UndoChannelMode);
        TakeSelectionFromList();
        // The locators come back from the snapshot; the ones replaced go into it for the redo.
        const quint32 L = LoopStart;
        const quint32 R = LoopEnd;
        UpdateView(SampleDataLength);
        LoopStart = UndoLoopStart;
        if (Kind != PointsOnlyKind)
            LoopEnd = UndoLoopEnd;
        UndoLoopStart = L;
        UndoLoopEnd = R;
        PlaceLocatorButtons();
        if (Kind == WholeDocumentKind && CoolViewPopup != nullptr) {
            for (QAction* Item : {CoolViewPopup->LeftChannel, CoolViewPopup->RightChannel})
                if (Item != nullptr)
                    Item->setEnabled(ChannelCount == 2);
        }
        return false;
    });
    // Point undos do not copy undo data: the item follows the snapshot, not UndoDataValid.
    EnableUndoItem(Outcome != TEditOutcome::Damaged && UndoKind != 0);
    if (Outcome == TEditOutcome::Done && Kind == WholeDocumentKind)
        PopUp11Click();
    PaintBars();
    // The loop, the format or the length may have come back: the tempo is that of the loop now.
    UpdateTempo();
    ShowSelectionInStatus();
    ShowError(Result.Error);
}

// ---- lock and unlock all ----------------------------------------------------------------------------------

void TMainForm::mnuLockAllClick(QObject*)
{
    if (Busy)
        return;
    const qint32 Segments = qint32(std::min<quint32>(SegmentListCount, MaxSlicePoints));
    for (qint32 i = 1; i <= Segments; ++i)
        for (qint32 j = 1; j <= SlicePointCount; ++j)
            if (SlicePoints[size_t(j)].Position == SegmentList[size_t(i)].Position)
                SlicePoints[size_t(j)].Locked = 1;
    WaveNeedsRedraw = true;
    RequestRepaint();
}

void TMainForm::mnuUnlockAllClick(QObject*)
{
    if (Busy)
        return;
    for (qint32 j = 1; j <= SlicePointCount; ++j)
        SlicePoints[size_t(j)].Locked = 0;
    WaveNeedsRedraw = true;
    RequestRepaint();
}

// ---- the Edit menu's enabling ----------------------------------------------------------------------------

void TMainForm::EditMenuPopup(QObject*)
{
    UpdateEditItems();
}

void TMainForm::UpdateEditItems()
{
    TCoolEditOstrelPopup* Menu = CoolEditOstrelPopup;
    if (Menu == nullptr)
        return;
    const bool Document = FileLoaded;
    const bool Idle = !Playing;
    const bool Wave = ClipboardHasWave();
    const bool Selection = SomethingSelected(*this);
    auto Enable = [](QAction* Item, bool Enabled) {
        if (Item != nullptr)
            Item->setEnabled(Enabled);
    };
    Enable(Menu->mnuPasteAllKeep, Document && Wave && Idle);
    Enable(Menu->mnuPasteNew, Document && Wave && Idle);
    Enable(Menu->PasteToNewItem, Wave && Idle);
    if (FullEditionMenus()) {
        for (QAction* Item : {Menu->Cut1, Menu->mnuCopyAll, Menu->CropRegion1, Menu->ClearItem})
            Enable(Item, Selection && Idle && Document);
    } else {
        Enable(Menu->CropRegion1, Document);
    }
}

// ---- the segment under the pointer -----------------------------------------------------------------------

void TMainForm::SegmentUnderPointer(qint32& Start, qint32& End)
{
    const qint32 Last = SegmentListEndEntry();
    TSlicePoint& First = SegmentList[0];
    TSlicePoint& EndEntry = SegmentList[size_t(Last)];
    First.Channel = EndEntry.Channel = SegmentChannel;
    const qint32 Offset = ChannelCount == 1 || LinkedChannels ? 0 : 4 - 2 * qint32(SegmentChannel);
    First.Position = Offset;
    EndEntry.Position = SampleDataLength - Offset;

    const int Width = WaveView != nullptr ? std::max(1, WaveView->width()) : 1;
    const double X = double(SegmentPickX) / Width * ViewLength + ViewStart;
    qint32 k = Last;
    while (k > 0 && (SegmentList[size_t(k)].Channel != SegmentChannel || SegmentList[size_t(k)].Position > X))
        --k;
    SelectedSegmentIndex = k + 1;
    CurrentSegmentIndex = k + 1;
    qint32 Next = k + 1;
    while (Next < Last && SegmentList[size_t(Next)].Channel != SegmentList[size_t(k)].Channel)
        ++Next;
    Start = SegmentList[size_t(k)].Position;
    End = SegmentList[size_t(std::min(Next, Last))].Position;
}
