// The transport: play the visible range, the selected segment, the selection, the loop region and the
// selection looped, through waveAudio1; Stop; the pending play continuation and the device's done
// notice. Main thread only: the done notice and the play-cursor tick arrive there.

#include "shell/Transport.h"

#include "engine/DocumentState.h"
#include "engine/WaveDevice.h"
#include "platform/rtl/SysUtils.h"
#include "platform/threads/MainThread.h"
#include "platform/ui/Hints.h"
#include "shell/Edition.h"
#include "shell/FileCommandSupport.h"
#include "shell/PlayCursor.h"
#include "shell/MainWindow.h"
#include "shell/ToolbarIcons.h"
#include "shell/ViewMenu.h"
#include "shell/WaveView.h"

#include <QToolBar>
#include <QToolButton>

#include <algorithm>
#include <array>

namespace {

// Monitor modes of the wave device: which channels are audible.
constexpr quint8 RightOnly = 1;
constexpr quint8 LeftOnly = 2;
constexpr quint8 BothChannels = 3;
constexpr quint16 StopInterval = 1;
constexpr int TransportHeight = 28;

std::array<QToolButton*, 5> TransportGroup(const TMainForm& F)
{
    return {F.PlayButton, F.SelectedButton, F.PlaySelectionButton, F.LocatorLoopButton, F.LoopButton};
}

bool IsDown(const QToolButton* Button)
{
    return Button != nullptr && Button->isChecked();
}

// Down releases every other button of the group.
void SetDown(TMainForm& F, QToolButton* Button, bool Down)
{
    if (Button == nullptr)
        return;
    if (Down)
        for (QToolButton* Other : TransportGroup(F))
            if (Other != nullptr && Other != Button)
                Other->setChecked(false);
    Button->setChecked(Down);
}

void Enable(QToolButton* Button)
{
    if (Button != nullptr)
        Button->setEnabled(true);
}

// A play may start: there is a device and a document, and no worker writes the store.
bool TransportReady(const TMainForm& F)
{
    return F.waveAudio1 != nullptr && FileLoaded && SampleDataLength > 0 && !F.Busy && F.CurrentThread == nullptr;
}

quint32 FrameAligned(quint32 Position)
{
    return ChannelCount == 2 ? Position / 4 * 4 : Position;
}

bool ViewItemChecked(QAction* TCoolViewPopup::*Item)
{
    return CoolViewPopup == nullptr || CoolViewPopup->*Item == nullptr || (CoolViewPopup->*Item)->isChecked();
}

// Both channels are heard when the view shows both: mono, linked channels with both shown, or a
// channel range over both.
bool BothChannelsShown()
{
    return ChannelCount != 2
           || (LinkedChannels && ViewItemChecked(&TCoolViewPopup::LeftChannel)
               && ViewItemChecked(&TCoolViewPopup::RightChannel))
           || FirstChannel != LastChannel;
}

quint8 ViewMonitorMode(const TMainForm& F)
{
    if (BothChannelsShown())
        return BothChannels;
    return F.ChannelMode == 1 ? LeftOnly : RightOnly;
}

quint8 LoopMonitorMode()
{
    if (BothChannelsShown())
        return BothChannels;
    return ViewItemChecked(&TCoolViewPopup::LeftChannel) ? LeftOnly : RightOnly;
}

quint8 SelectionMonitorMode(const TMainForm& F)
{
    if (ChannelCount != 2 || F.ChannelMode == 3)
        return BothChannels;
    return F.ChannelMode == 1 ? LeftOnly : RightOnly;
}

quint8 SegmentMonitorMode()
{
    if (ChannelCount != 2 || LinkedChannels)
        return BothChannels;
    return SegmentOneChannel ? LeftOnly : RightOnly;
}

// While the device plays: Pending becomes the continuation and playback stops (the done notice of the
// stopped playback runs it); true then. False when nothing plays.
bool QueueWhilePlaying(TMainForm& F, TNotifyEvent Pending)
{
    if (F.waveAudio1 == nullptr || !F.waveAudio1->Playing)
        return false;
    F.PendingPlay = std::move(Pending);
    F.StopButtonClick(&F);
    return true;
}

// A play that starts now replaces a continuation still waiting: the done notice of the playback it
// stopped is swallowed by the device's restart and would otherwise run that continuation at the end
// of this play.
void StartingPlay(TMainForm& F)
{
    F.PendingPlay = nullptr;
}

// A play once through of Start..Start + Length with the cursor over the visible range; the output is
// open and the monitor set.
void PlayRegionWithCursor(TMainForm& F, quint32 Start, qint32 Length)
{
    StartingPlay(F);
    HaltCursorTimer(F);
    F.PlayRegionLength = Length;
    PrepareCursor(F, 0);
    RunCursor(F);
    F.PlayRegionStart = Start;
    F.waveAudio1->PlayRegion(Start, Length, false);
}

// The loop of Start..End (frame aligned) with Button down and the monitor in Mode.
void StartLoop(TMainForm& F, QToolButton* Button, quint32 Start, quint32 End, quint8 Mode)
{
    SetDown(F, Button, true);
    F.LoopPlayStart = Start;
    F.LoopPlayEnd = End;
    const bool Open = TransportReady(F) && F.OpenDocumentOutput();
    if (!Open || !IsDown(Button) || End <= Start) {
        F.StopButtonClick(&F);
        return;
    }
    F.waveAudio1->SetMonitorChannel(Mode);
    StartingPlay(F);
    HaltCursorTimer(F);
    F.PlayRegionLength = static_cast<qint32>(End - Start);
    PrepareCursor(F, PlayCursorColumn(Start, F.WaveView != nullptr ? F.WaveView->width() : 0));
    F.PlayRegionStart = Start;
    F.LoopPlaying = true;
    RunCursor(F);
    F.waveAudio1->PlayRegion(Start, F.PlayRegionLength, true);
}

// The selection, frame aligned when it is looped; the whole sound when nothing is selected.
void SelectionRange(const TMainForm& F, bool Aligned, quint32& Start, quint32& End)
{
    const auto Length = static_cast<quint32>(SampleDataLength);
    if (F.SelStart >= 0 && F.SelStart < F.SelEnd) {
        Start = std::min(static_cast<quint32>(F.SelStart), Length);
        End = std::min(static_cast<quint32>(F.SelEnd), Length);
        if (Aligned) {
            Start = FrameAligned(Start);
            End = FrameAligned(End);
        }
    } else {
        Start = 0;
        End = Length;
    }
}

QToolButton* MakeTransportButton(TMainForm& F, QToolBar* Bar, const char* Name, const QString& Hint,
                                 TToolbarGlyph Glyph, bool InGroup, void (TMainForm::*Click)(QObject*))
{
    auto* Button = new QToolButton(&F);
    Button->setObjectName(QString::fromLatin1(Name));
    plat::SetHint(Button, Hint);
    Button->setIcon(ToolbarGlyph(Glyph));
    Button->setFixedHeight(TransportHeight);
    Button->setCheckable(InGroup);
    QObject::connect(Button, &QToolButton::clicked, &F, [&F, Button, InGroup, Click] {
        // The click has put the button down (or released it, when it was down); the group follows.
        if (InGroup && Button->isChecked())
            SetDown(F, Button, true);
        (F.*Click)(Button);
    });
    if (Bar != nullptr)
        Bar->addWidget(Button);
    return Button;
}

}  // namespace

void AddTransportButtons(TMainForm& F, QToolBar* Bar)
{
    F.PlayButton = MakeTransportButton(F, Bar, "PlayButton", QStringLiteral("Play|Click to play entire visible region"),
                                    TToolbarGlyph::Play, true, &TMainForm::PlayButtonClick);
    F.SelectedButton = MakeTransportButton(F, Bar, "SelectedButton", QStringLiteral("Selected|Click to play selected segment"),
                                    TToolbarGlyph::PlaySegment, true, &TMainForm::SelectedButtonClick);
    F.PlaySelectionButton =
        MakeTransportButton(F, Bar, "PlaySelectionButton", CurrentEdition().PlaySelectionHint.toString(),
                            TToolbarGlyph::PlaySelection, true, &TMainForm::PlaySelectionButtonClick);
    F.LocatorLoopButton =
        MakeTransportButton(F, Bar, "LocatorLoopButton", QStringLiteral("Loop|Click to loop region defined by locators"),
                            TToolbarGlyph::Loop, true, &TMainForm::LocatorLoopButtonClick);
    F.StopButton = MakeTransportButton(F, Bar, "StopButton", QStringLiteral("Stop|Click to stop sample playback"),
                                     TToolbarGlyph::Stop, false, &TMainForm::StopButtonClick);
    F.SetTransportCaptions();
}

void ConnectRunTimeTransportButtons(TMainForm& F)
{
    if (F.LoopButton != nullptr) {
        // Like the other transport buttons it stays enabled and refuses to play without a document.
        F.LoopButton->setEnabled(true);
        F.LoopButton->setIcon(ToolbarGlyph(TToolbarGlyph::LoopSelection));
        QToolButton* Button = F.LoopButton;
        QObject::connect(Button, &QToolButton::clicked, &F, [&F, Button] {
            if (Button->isChecked())
                SetDown(F, Button, true);
            F.LoopSelectionButtonClick(Button);
        });
    }
    if (F.RecordButton != nullptr) {
        F.RecordButton->setIcon(ToolbarGlyph(TToolbarGlyph::Record));
        QToolButton* Button = F.RecordButton;
        QObject::connect(Button, &QToolButton::clicked, &F, [&F, Button] { F.DoRecord(Button); });
    }
}

void TMainForm::SetTransportCaptions()
{
    const struct {
        QToolButton* Button;
        const char* Caption;
        int WidthWithText;
        int WidthWithout;
    } Captions[] = {
        {PlayButton, "All", 46, 28},
        {LocatorLoopButton, "Loop", 70, 48},
        {SelectedButton, "Selected", 70, 28},
        {StopButton, "Stop", 46, 30},
    };
    for (const auto& Row : Captions) {
        if (Row.Button == nullptr)
            continue;
        Row.Button->setText(ShowButtonText ? QString::fromLatin1(Row.Caption) : QString());
        Row.Button->setToolButtonStyle(ShowButtonText ? Qt::ToolButtonTextBesideIcon : Qt::ToolButtonIconOnly);
        // A caption beside the picture may need more room than the width given for it, and a narrow
        // window must not squeeze the button below its caption.
        if (ShowButtonText) {
            Row.Button->setMinimumWidth(std::max(Row.WidthWithText, Row.Button->sizeHint().width()));
            Row.Button->setMaximumWidth(QWIDGETSIZE_MAX);
        } else {
            Row.Button->setFixedWidth(Row.WidthWithout);
        }
    }
}

// ---- Stop and the done notice ---------------------------------------------------------------------------

void TMainForm::StopButtonClick(QObject*)
{
    Q_ASSERT(plat::IsMainThread());
    if (SuperTimer1 != nullptr)
        SuperTimer1->SetInterval(StopInterval);
    if (waveAudio1 != nullptr) {
        if (waveAudio1->Recording) {
            waveAudio1->StopRecording();
            waveAudio1->CloseInput();
            SetBusy(false);
        }
        if (waveAudio1->OutputOpen)
            waveAudio1->StopPlayback();
    }
    if (SuperTimer1 != nullptr)
        SuperTimer1->SetEnabled(false);
    Playing = false;
    if (FileLoaded) {
        Enable(PlayButton);
        Enable(LocatorLoopButton);
    }
    for (QToolButton* Button : TransportGroup(*this))
        if (Button != nullptr)
            Button->setChecked(false);
    LoopPlaying = false;
    RestoreCursorColumn(*this, 0);
    PlayCursorX = 0;
}

void TMainForm::waveAudio1Waveoutput(QObject*)
{
    Q_ASSERT(plat::IsMainThread());
    if (PendingPlay) {
        const TNotifyEvent Next = std::move(PendingPlay);
        PendingPlay = nullptr;
        Next(this);
        return;
    }
    StopButtonClick(this);
}

// ---- the play commands ------------------------------------------------------------------------------------

void TMainForm::PlayButtonClick(QObject*)
{
    const quint8 Mode = ViewMonitorMode(*this);
    if (!TransportReady(*this) || ViewLength <= 0 || !OpenDocumentOutput() || !IsDown(PlayButton) || LoopPlaying) {
        StopButtonClick(this);
        return;
    }
    waveAudio1->SetMonitorChannel(Mode);
    PlayRegionWithCursor(*this, static_cast<quint32>(ViewStart), ViewLength);
}

void TMainForm::SelectedButtonClick(QObject* Sender)
{
    if (!QueueWhilePlaying(*this, [this](QObject* S) { PlaySelection(S); }))
        PlaySelection(Sender);
}

void TMainForm::PlaySelection(QObject*)
{
    if (!TransportReady(*this)) {
        StopButtonClick(this);
        return;
    }
    if (waveAudio1->OutputOpen)
        waveAudio1->StopPlayback();
    OpenDocumentOutput();
    if (SuperTimer1 != nullptr)
        SuperTimer1->SetEnabled(false);
    for (QToolButton* Button : {PlayButton, SelectedButton, LocatorLoopButton})
        Enable(Button);
    SetDown(*this, PlayButton, false);
    SetDown(*this, LocatorLoopButton, false);
    LoopPlaying = false;
    if (SuperTimer1 != nullptr)
        SuperTimer1->SetInterval(CursorIdleInterval);
    PlaySegment();
}

void TMainForm::PlaySegment()
{
    if (SuperTimer1 != nullptr)
        SuperTimer1->SetEnabled(false);
    Playing = false;
    const quint8 Mode = SegmentMonitorMode();
    const auto Length = static_cast<quint32>(std::max(SampleDataLength, 0));
    const quint32 Start = FrameAligned(static_cast<quint32>(std::clamp<qint32>(SegmentStart, 0, SampleDataLength)));
    const quint32 End = FrameAligned(std::min(static_cast<quint32>(std::max(SegmentEnd, 0)), Length));
    if (!TransportReady(*this) || !waveAudio1->OutputOpen || End <= Start) {
        StopButtonClick(this);
        return;
    }
    waveAudio1->SetMonitorChannel(Mode);
    StartingPlay(*this);
    SetDown(*this, SelectedButton, true);
    waveAudio1->PlayRegion(Start, static_cast<qint32>(End - Start), false);
}

void TMainForm::PlaySelectionButtonClick(QObject* Sender)
{
    if (!QueueWhilePlaying(*this, [this](QObject* S) { CallPlaySelection(S); }))
        CallPlaySelection(Sender);
}

void TMainForm::CallPlaySelection(QObject*)
{
    const bool Open = TransportReady(*this) && OpenDocumentOutput();
    SetDown(*this, PlaySelectionButton, true);
    const quint8 Mode = SelectionMonitorMode(*this);
    if (!Open)
        SetDown(*this, PlayButton, false);
    quint32 Start = 0;
    quint32 End = 0;
    SelectionRange(*this, false, Start, End);
    if (!Open || !IsDown(PlaySelectionButton) || LoopPlaying || End <= Start) {
        StopButtonClick(this);
        return;
    }
    waveAudio1->SetMonitorChannel(Mode);
    PlayRegionWithCursor(*this, Start, static_cast<qint32>(End - Start));
}

void TMainForm::LocatorLoopButtonClick(QObject* Sender)
{
    if (!QueueWhilePlaying(*this, [this](QObject* S) { PlayLoop(S); }))
        PlayLoop(Sender);
}

void TMainForm::PlayLoop(QObject*)
{
    StartLoop(*this, LocatorLoopButton, FrameAligned(LoopStart), FrameAligned(LoopEnd), LoopMonitorMode());
}

void TMainForm::LoopSelectionButtonClick(QObject* Sender)
{
    if (!QueueWhilePlaying(*this, [this](QObject* S) { LoopSelectionButtonClick(S); }))
        CallLoopSelection(Sender);
}

void TMainForm::CallLoopSelection(QObject*)
{
    quint32 Start = 0;
    quint32 End = 0;
    SelectionRange(*this, true, Start, End);
    StartLoop(*this, LoopButton, Start, End, SelectionMonitorMode(*this));
}

// ---- the wave popup's "Play Sample" -----------------------------------------------------------------------

void TMainForm::PopUpPlayClick(QObject*)
{
    LoopPlaying = false;
    if (SuperTimer1 != nullptr) {
        SuperTimer1->SetEnabled(false);
        SuperTimer1->SetInterval(CursorIdleInterval);
    }
    Playing = false;
    if (!FileLoaded || WaveView == nullptr || WaveView->width() <= 0)
        return;
    const qint64 Picked = plat::Round64(double(SegmentPickX) / WaveView->width() * ViewLength + ViewStart);
    const qint32 EndEntry = SegmentListEndEntry();
    qint32 Index = 1;
    while (Index < EndEntry && SegmentList[size_t(Index)].Position < Picked)
        ++Index;
    CurrentSegmentIndex = Index;
    filecmd::SetItemEnabled(QStringLiteral("SaveSelectItem"), true);
    SegmentSelected = true;
    PaintBars();
    Enable(SelectedButton);
}
