/*
 * Moves sounds between the open document and a sampler chosen by profile. Sending and receiving
 * both ready the link with BeginSamplerOperation first and then continue on the main thread. A
 * send hands a snapshot of the document's settings to a TSMDISend worker that ends in SendEnd; a
 * receive writes into a staging store that ReceiveDone commits to SampleStore only when the sample
 * arrived whole. FTransferring, set and cleared together with the controls, keeps the dialog from
 * closing and from starting a second transfer. A received sample becomes the document when the
 * dialog closes, through SampleReceived and FormClose.
 */
#include "sampler/ui/SampleTransferDialog.h"

#include "engine/DocumentState.h"
#include "engine/WaveSmoother.h"
#include "platform/messages/MessageService.h"
#include "platform/rtl/SysUtils.h"
#include "platform/threads/MainThread.h"
#include "sampler/ReceiveStaging.h"
#include "sampler/ReceiveUndoCopy.h"
#include "sampler/SampleDumpLink.h"
#include "sampler/SampleDumpTexts.h"
#include "sampler/SamplerDrivers.h"
#include "sampler/SamplerOperation.h"
#include "sampler/StatusPanel.h"
#include "sampler/ui/KeymapSettingsDialog.h"
#include "sampler/ui/ProfileChange.h"
#include "sampler/ui/ProfileList.h"
#include "sampler/ui/ProfileManagerDialog.h"
#include "sampler/ui/SampleRequestDialog.h"
#include "sampler/ui/SamplerDialogRunner.h"
#include "sampler/ui/SamplerHost.h"
#include "sampler/ui/SegmentSender.h"

#include <QCheckBox>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QShowEvent>
#include <QSignalBlocker>
#include <QSpinBox>
#include <QVBoxLayout>

#include <cmath>

TSMDIForm* SMDIForm = nullptr;
// Set by AbortClick and cleared before and after each send; SendEnd counts a set flag as a failed
// send.
std::atomic<bool> TransferAbort{false};
// The profile selected when the dialog last hid or closed; FormShow selects it again.
qint32 ProfileIndex = 0;
char MapNameLetter = 'a';
// Set when a received sample has been committed to the document; FormClose uses it and clears it
// to open the received document, and FormShow clears it.
bool SampleReceived = false;

namespace {

// Used both as the dialog's help property and for the Help button.
constexpr int TransferHelpContext = 36;
// Added to the sample number when the driver is to wait for a dump started on the sampler:
// position 5 with offset 0 is passed as 100005.
constexpr qint32 WaitForDumpBase = 100000;
// The largest sample number the Sample Dump Standard's 14-bit field holds.
constexpr qint32 HighestSdsNumber = 16383;
// A received sample whose rate lies outside this range is not taken as a sound.
constexpr quint32 LowestRate = 1000;
constexpr quint32 HighestRate = 768000;

// How long the destructor waits for a running transfer to end after aborting it.
constexpr qint64 ClosingWaitMs = 15000;

const QString UntitledName = QStringLiteral("Untitled.wav");

// Runs Call on the main thread: at once there, else posted (dropped when Receiver has gone).
void OnMainThread(const QObject* Receiver, std::function<void()> Call)
{
    if (plat::IsMainThread())
        Call();
    else
        plat::PostToMainThread(Receiver, std::move(Call));
}

// The rate a received sample is given: to the nearest 10 Hz, and 44,000 to 44,200 Hz as 44,100.
quint32 RoundedRate(quint32 Rate)
{
    // Rounds to the nearest 10 Hz, then snaps the band around 44.1 kHz: 22,047 becomes 22,050, and
    // 44,098 and 44,180 both become 44,100.
    Rate = quint32(std::lround(Rate / 10.0)) * 10;
    return Rate >= 44000 && Rate <= 44200 ? 44100 : Rate;
}

}  // namespace

TSMDIForm::TSMDIForm(QWidget* Parent)
    : QDialog(Parent, Qt::Dialog | Qt::WindowStaysOnTopHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint)
{
    setObjectName(QStringLiteral("SMDIForm"));
    setWindowTitle(QStringLiteral("Sampler Transfer"));
    setProperty("HelpContext", TransferHelpContext);

    auto MakeButton = [this](const QString& Caption, const QString& Hint = {}) {
        auto* Button = new QPushButton(Caption, this);
        Button->setToolTip(Hint);
        // No button is an auto default, so Enter reaches only the OK button.
        Button->setAutoDefault(false);
        return Button;
    };
    auto MakeBox = [this](const QString& Caption, const QString& Hint = {}) {
        auto* Box = new QCheckBox(Caption, this);
        Box->setToolTip(Hint);
        Box->setChecked(true);
        return Box;
    };
    ProfileCombo = new QComboBox(this);
    ProfileCombo->setToolTip(QStringLiteral("Select sampler profile"));
    EditButton = MakeButton(QStringLiteral("Edit"));
    PositionUpDown = new QSpinBox(this);
    PositionUpDown->setRange(0, 32767);
    PositionUpDown->setValue(0);
    PositionUpDown->setToolTip(QStringLiteral("Select sample position to send / receive sample to / from"));
    SendRegionButton = MakeButton(QStringLiteral("Send region"));
    SendAllButton = MakeButton(QStringLiteral("Send all in loop"), QStringLiteral("Send all segments one by one"));
    SetMappingButton = MakeButton(QStringLiteral("Set mapping"));
    ChannelCombo = new QComboBox(this);
    ChannelCombo->setToolTip(QStringLiteral("Select channel to send"));
    ChannelCombo->addItems({QStringLiteral("Left"), QStringLiteral("Right")});
    // Shown by FormShow only for a stereo document whose channels are not linked.
    ChannelCombo->hide();
    DontPromptBox = MakeBox(QStringLiteral("Don't prompt "));
    // Hidden, yet its checked state still goes into each send job.
    DontPromptBox->hide();
    AutoMapBox = MakeBox(QStringLiteral("Auto map"));
    // ProfileComboChange enables it for sampler types 2 and above.
    AutoMapBox->setEnabled(false);
    SaveTemplateBox = MakeBox(QStringLiteral("Save midi template"));
    ListButton = MakeButton(QStringLiteral("List samples"), QStringLiteral("List samples in sampler (SMIDI only!)"));
    RequestButton = MakeButton(QStringLiteral("Request"), QStringLiteral("Send SMIDI dump request"));
    RoundRateBox = MakeBox(QStringLiteral("Round sample rate"), QStringLiteral("Adjust playback rate to nearest 100"));
    OKButton = MakeButton(QStringLiteral("OK"));
    OKButton->setDefault(true);
    AbortButton = MakeButton(QStringLiteral("Abort dump"), QStringLiteral("Abort current transfer"));
    AbortButton->setEnabled(false);
    HelpButton = MakeButton(QStringLiteral("Help"));

    auto* Grid = new QGridLayout;
    Grid->addWidget(ProfileCombo, 0, 0, 1, 2);
    Grid->addWidget(EditButton, 0, 2);
    Grid->addWidget(new QLabel(QStringLiteral("Position:"), this), 1, 0);
    Grid->addWidget(PositionUpDown, 1, 1);
    Grid->addWidget(ChannelCombo, 1, 2);
    Grid->addWidget(SendRegionButton, 2, 0);
    Grid->addWidget(SendAllButton, 2, 1);
    Grid->addWidget(SetMappingButton, 2, 2);
    Grid->addWidget(DontPromptBox, 3, 0);
    Grid->addWidget(AutoMapBox, 3, 1);
    Grid->addWidget(SaveTemplateBox, 3, 2);
    Grid->addWidget(ListButton, 4, 0);
    Grid->addWidget(RequestButton, 4, 1);
    Grid->addWidget(RoundRateBox, 4, 2);
    auto* Buttons = new QHBoxLayout;
    for (QPushButton* Button : {OKButton, AbortButton, HelpButton})
        Buttons->addWidget(Button);
    auto* Layout = new QVBoxLayout(this);
    Layout->addLayout(Grid);
    Layout->addLayout(Buttons);

    // activated fires only on a choice by the user; code that changes the selection calls
    // ProfileComboChange itself.
    connect(ProfileCombo, &QComboBox::activated, this, [this] { ProfileComboChange(); });
    connect(EditButton, &QPushButton::clicked, this, [this] { EditClick(); });
    connect(SendRegionButton, &QPushButton::clicked, this, [this] { SendRegionClick(); });
    connect(SendAllButton, &QPushButton::clicked, this, [this] { SendAllClick(); });
    connect(SetMappingButton, &QPushButton::clicked, this, [this] { SetMappingClick(); });
    connect(ListButton, &QPushButton::clicked, this, [this] { ListClick(); });
    connect(RequestButton, &QPushButton::clicked, this, [this] { RequestClick(); });
    // OK goes through accept and then done, which does nothing while a transfer runs.
    connect(OKButton, &QPushButton::clicked, this, [this] { accept(); });
    connect(AbortButton, &QPushButton::clicked, this, [this] { AbortClick(); });
    connect(HelpButton, &QPushButton::clicked, this, [this] { HelpClick(); });
}

// A transfer still running (the program ends meanwhile) is aborted and waited for, so that nothing
// ends it into a dialog that is gone.
TSMDIForm::~TSMDIForm()
{
    // Without a transfer running there is nothing to wait for.
    if (!FTransferring)
        return;
    // FClosing is set first, so no box is shown and ReceiveDone commits nothing while the dialog
    // is being destroyed.
    FClosing = true;
    AbortClick();
    QElapsedTimer Waited;
    Waited.start();
    // Runs posted main-thread calls and events so the transfer's end (SendEnd or ReceiveDone) can
    // clear FTransferring; gives up after ClosingWaitMs.
    while (FTransferring && Waited.elapsed() < ClosingWaitMs) {
        plat::ProcessMainThreadCalls();
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    }
}

// A failure without a text has been told by the driver in a box of its own (the Akai driver): no
// second, empty box. Ports that do not open and a sample that is not 16-bit are errors; every other
// outcome is told as information.
void TSMDIForm::Inform(const QString& Text)
{
    if (FClosing || Text.isEmpty())
        return;
    // Error or information is chosen by comparing the text exactly with the two known texts.
    const bool Error = Text == QLatin1String(TSampleDumpLink::PortsText) || Text == QLatin1String(sds::FormatText);
    plat::MessageDlg(Text, Error ? plat::mtError : plat::mtInformation, plat::mbOK);
}

// ---- profiles and controls -------------------------------------------------------------------------------

void TSMDIForm::FillList()
{
    if (SamplerHost != nullptr)
        FillProfileList(*ProfileCombo, SamplerHost->ProfilesKey());
}

void TSMDIForm::SelectProfile(int Index)
{
    SelectProfileIndex(*ProfileCombo, Index);
    ProfileComboChange();
}

void TSMDIForm::ProfileComboChange()
{
    // Does nothing with no host, with no profiles stored, or with no profile selected.
    if (SamplerHost == nullptr || NoPresetsStored(*ProfileCombo) || ProfileCombo->currentIndex() < 0)
        return;
    ChooseListedProfile(*ProfileCombo);

    AutoMapBox->setEnabled(CurrentProfile.SamplerType >= 2);
    // For type 0 the list button waits for a dump started on the sampler, as ListClick does.
    ListButton->setText(CurrentProfile.SamplerType == 0 ? QStringLiteral("Wait For Send") : QStringLiteral("List Samples"));
}

void TSMDIForm::EnableTransferControls()
{
    // FTransferring changes only here and in DisableTransferControls, apart from ReceiveDone
    // clearing it before it accepts.
    FTransferring = false;
    for (QWidget* Control : std::initializer_list<QWidget*>{ProfileCombo, ListButton, RequestButton, OKButton, EditButton,
                                                            SetMappingButton, PositionUpDown})
        Control->setEnabled(true);
    // The send buttons need a loaded file; the other controls are always enabled again.
    SendRegionButton->setEnabled(FileLoaded);
    SendAllButton->setEnabled(FileLoaded);
    AbortButton->setEnabled(false);
}

void TSMDIForm::DisableTransferControls()
{
    FTransferring = true;
    for (QWidget* Control : std::initializer_list<QWidget*>{ProfileCombo, ListButton, RequestButton, OKButton, EditButton,
                                                            SetMappingButton, PositionUpDown, SendRegionButton,
                                                            SendAllButton})
        Control->setEnabled(false);
    AbortButton->setEnabled(true);
}

void TSMDIForm::showEvent(QShowEvent* Event)
{
    QDialog::showEvent(Event);
    // A spontaneous show, such as a restore from minimised, keeps the state; the non-spontaneous
    // show in ListClick runs FormShow again.
    if (!Event->spontaneous())
        FormShow();
}

void TSMDIForm::FormShow()
{
    SampleReceived = false;
    SelectProfileIndex(*ProfileCombo, 0);
    if (FileLoaded && SamplerHost != nullptr)
        SamplerHost->ReleaseWaveOutput();
    if (SamplerHost != nullptr)
        SamplerHost->StatusPanel().SetText(InactiveText);
    const bool ByChannel = FileLoaded && ChannelCount == 2 && !LinkedChannels;
    ChannelCombo->setVisible(ByChannel);
    if (ByChannel)
        ChannelCombo->setCurrentIndex(std::clamp(int(FirstChannel) - 1, 0, 1));
    EnableTransferControls();
    FillList();
    // The list is refilled first, then the remembered profile is selected and loaded.
    SelectProfileIndex(*ProfileCombo, ProfileIndex);
    ProfileComboChange();
}

// A number below 0, or beyond what the Sample Dump Standard carries, is refused before anything
// starts.
bool TSMDIForm::NumberAllowed(qint32 First, qint32 Count)
{
    // Last is the final number a send uses; a count of 0 counts as 1. For type 0, a first number
    // of 16380 with 5 numbers gives Last 16384, which is refused and shown in the box. Other types
    // need only First >= 0.
    const qint32 Last = First + std::max(0, Count - 1);
    if (First >= 0 && (CurrentProfile.SamplerType != 0 || Last <= HighestSdsNumber))
        return true;
    plat::MessageDlg(QStringLiteral("Sample number %1 is out of range (0 to %2)!")
                         .arg(First < 0 ? First : Last)
                         .arg(HighestSdsNumber),
                     plat::mtError, plat::mbOK);
    return false;
}

// ---- sending ------------------------------------------------------------------------------------------------

void TSMDIForm::SendRegionClick()
{
    // A region uses one sample number; all in loop uses one per loop point plus one.
    StartSend(true);
}

void TSMDIForm::SendAllClick()
{
    StartSend(false);
}

void TSMDIForm::StartSend(bool WholeRegion)
{
    // Nothing starts during a transfer, without a host or store, or when the profile check fails.
    if (FTransferring || SamplerHost == nullptr || !TransferProfileCheck(*ProfileCombo) || SampleStore == nullptr)
        return;
    // The sampler's number is the position plus the profile's offset: position 3 with offset -1
    // sends to number 2.
    const qint32 First = PositionUpDown->value() + CurrentProfile.SampleNumberOffset;
    if (!NumberAllowed(First, WholeRegion ? 1 : CountLoopPoints() + 1))
        return;
    TWaveSmoother& Reader = SamplerHost->SegmentReader();
    // Segments are read without smoothing, so the sampler receives the document's samples
    // unaltered.
    Reader.SmoothPercent = 0;
    Reader.SmoothingOn = false;

    TSamplerClass* Driver = CurrentDriver;
    Driver->SetReceiveStream(SampleStore);
    DisableTransferControls();
    // The link's completion may arrive off the main thread; OnMainThread moves the rest onto it.
    BeginSamplerOperation(*Driver, [this, Driver, WholeRegion] {
        OnMainThread(this, [this, Driver, WholeRegion] {
            QString Text;
            // A link that failed ends here: its text is told and the controls come back.
            if (SamplerOperationFailed(*Driver, Text)) {
                Inform(Text);
                EnableTransferControls();
                return;
            }
            // Once the link is ready only Abort is usable, and the host is marked busy until
            // SendEnd.
            AbortButton->setEnabled(true);
            OKButton->setEnabled(false);
            SamplerHost->SetBusy(true);

            // The job takes every setting the worker needs now, so changes to the dialog or
            // document during the send do not reach it.
            TSegmentSendJob Job;
            Job.Driver = Driver;
            Job.WholeRegion = WholeRegion;
            Job.Position = PositionUpDown->value();
            Job.Offset = CurrentProfile.SampleNumberOffset;
            Job.SamplerType = CurrentProfile.SamplerType;
            Job.RightChannel = ChannelCombo->currentIndex() == 1;
            Job.DontPrompt = DontPromptBox->isChecked();
            Job.AutoMap = AutoMapBox->isChecked();
            Job.AutoMapEnabled = AutoMapBox->isEnabled();
            Job.MapRefused = KeymapSettingsDialog != nullptr && KeymapSettingsDialog->MappingRefused();
            Job.WhiteKeysOnly = SamplerHost->KeymapSettings().WhiteKeysOnly;
            Job.BaseNote = MapBaseNote;
            Job.NoteStep = MapNoteStep;
            Job.MapName = SamplerHost->KeymapSettings().Name;
            Job.DocumentName = SamplerHost->DocumentName();
            Job.LoopStart = LoopStart;
            Job.LoopEnd = LoopEnd;
            Job.SampleDataLength = SampleDataLength;
            Job.ChannelCount = ChannelCount;
            Job.SampleRate = SampleRate;
            Job.BitsPerSample = BitsPerSample;
            Job.LinkedChannels = LinkedChannels;
            Job.FirstChannel = FirstChannel;
            Job.LastChannel = LastChannel;
            // The slice points are copied into a shared array, and the count is capped at
            // MaxSlicePoints to stay within it.
            Job.SegmentList = std::make_shared<const TSlicePointArray>(SegmentList);
            Job.SegmentListCount = std::min<quint32>(SegmentListCount, MaxSlicePoints);

            // Cleared before the worker starts so that an earlier abort does not end this send.
            TransferAbort = false;
            auto* Sender = new TSMDISend(std::move(Job));
            Sender->Priority = plat::tpNormal;
            Sender->FreeOnTerminate = true;
            // SendEnd receives the worker that ended and reads its outcome from it.
            Sender->OnTerminate = [this](plat::TThread* Ended) { SendEnd(static_cast<TSMDISend*>(Ended)); };
            if (DocWindow != nullptr)
                DocWindow->CurrentThread = Sender;
            // The driver is told its send thread here and untold in SendEnd.
            Driver->SetSendThread(Sender);
            Sender->Start();
        });
    });
}

void TSMDIForm::SendEnd(TSMDISend* Sender)
{
    TSamplerClass* Driver = CurrentDriver;
    // The document's current thread is cleared only when it is still this sender.
    if (DocWindow != nullptr && DocWindow->CurrentThread == Sender)
        DocWindow->CurrentThread = nullptr;
    if (Driver != nullptr)
        Driver->SetSendThread(nullptr);
    SamplerHost->SetBusy(false);

    QString Text;
    const bool DriverFailed = Driver != nullptr && SamplerOperationFailed(*Driver, Text);
    // A refusal, a fatal exception, an abort, a missing driver or a driver failure each makes the
    // send count as failed.
    const bool Failed = !Sender->Refusal().isEmpty() || !Sender->FatalException().isEmpty() || TransferAbort
                        || Driver == nullptr || DriverFailed;
    // The MIDI timing template is saved only after a segment send that failed in no way.
    if (SaveTemplateBox->isChecked() && Sender->SegmentModeRan() && !Failed)
        SamplerHost->SaveMidiTimingTemplate();
    // One message per outcome. A driver that failed without a text (the Akai driver) has told the
    // user in a box of its own.
    if (!Sender->Refusal().isEmpty())
        Text = Sender->Refusal();
    else if (Text.isEmpty() && !Sender->FatalException().isEmpty())
        Text = Sender->FatalException();
    else if (Failed && Text.isEmpty() && !DriverFailed)
        Text = OperationAbortedText;
    // A send that nothing confirmed is not called complete.
    QString Notice;
    if (!Failed)
        Driver->GetNoticeText(Notice);
    Inform(Failed ? Text : Notice.isEmpty() ? QStringLiteral("Transfer complete!") : Notice);
    SamplerHost->StatusPanel().SetText(InactiveText);
    // Cleared again so that an abort during this send does not count against the next one.
    TransferAbort = false;
    EnableTransferControls();
}

// ---- receiving ----------------------------------------------------------------------------------------------

// The undo snapshot of the sound a whole sample replaces. True when a worker now copies the sound:
// ReceiveDone runs again when the copy has ended. False when no snapshot is due or the copy is ready
// to be taken. Throws when the copy ended short: its store error, or an abort.
bool TSMDIForm::TakeUndoSnapshot(quint8 Channels, quint32 Rate, qint32 Length)
{
    if (!FUndoCopy) {
        // When no snapshot is due, the sample is committed at once.
        if (!TReceiveUndoCopy::Due())
            return false;
        FUndoCopy = std::make_unique<TReceiveUndoCopy>(SamplerHost->StatusPanel());
        // The copy calls ReceiveDone again with the same values; ReceiveDone then finds FUndoCopy
        // and asks Copied.
        FUndoCopy->Start([this, Channels, Rate, Length] { ReceiveDone(Channels, Rate, Length); });
        return true;
    }
    if (!FUndoCopy->Copied())
        throw plat::Exception(FUndoCopy->Failure().isEmpty() ? OperationAbortedText : FUndoCopy->Failure());
    return false;
}

void TSMDIForm::RequestClick()
{
    if (FTransferring || !TransferProfileCheck(*ProfileCombo))
        return;
    // A request asks for the position plus the offset, after the range check.
    const qint32 Number = PositionUpDown->value() + CurrentProfile.SampleNumberOffset;
    if (NumberAllowed(Number, 1))
        StartReceive(Number);
}

void TSMDIForm::ListClick()
{
    if (FTransferring || !TransferProfileCheck(*ProfileCombo))
        return;
    // Types other than 0 list through the request dialog; the driver's abort flag is cleared
    // before that listing starts.
    if (CurrentProfile.SamplerType != 0) {
        CurrentDriver->ClearAbort();
        if (SReqForm == nullptr)
            return;
        // This dialog steps aside while the request dialog is up, and comes back (its show step runs
        // again) before the chosen sample is received. Only the window is hidden: QDialog's hide
        // would end the modal run this dialog is shown in.
        QWidget::setVisible(false);
        const std::optional<qint32> Number = SReqForm->RequestSample();
        // Showing the dialog again runs FormShow, which reloads the remembered profile before the
        // receive starts.
        QWidget::setVisible(true);
        // The request dialog made the link ready for its listing: the chosen sample is received at once.
        if (Number && SampleStore != nullptr) {
            DisableTransferControls();
            BeginReceive(*CurrentDriver, *Number);
        }
        return;
    }
    // The driver waits for a dump started on the sampler.
    const qint32 Number = PositionUpDown->value() + CurrentProfile.SampleNumberOffset;
    if (NumberAllowed(Number, 1))
        StartReceive(Number + WaitForDumpBase);
}

void TSMDIForm::StartReceive(qint32 Number)
{
    // With no host, store or driver, nothing starts and the controls stay as they were.
    if (SamplerHost == nullptr || SampleStore == nullptr || CurrentDriver == nullptr)
        return;
    TSamplerClass* Driver = CurrentDriver;
    // Controls go off before the link starts, so a second click cannot start another transfer
    // meanwhile.
    DisableTransferControls();
    BeginSamplerOperation(*Driver, [this, Driver, Number] {
        OnMainThread(this, [this, Driver, Number] {
            QString Text;
            if (SamplerOperationFailed(*Driver, Text)) {
                Inform(Text);
                EnableTransferControls();
                return;
            }
            BeginReceive(*Driver, Number);
        });
    });
}

void TSMDIForm::BeginReceive(TSamplerClass& Driver, qint32 Number)
{
    SamplerHost->SetBusy(true);
    AbortButton->setEnabled(true);
    OKButton->setEnabled(false);
    // Staging that cannot begin is reported as an error, and the dialog returns to its idle state
    // without starting the driver.
    try {
        FStaging = std::make_unique<TReceiveStaging>();
        FStaging->Begin(*SampleStore);
    } catch (...) {
        FStaging.reset();
        SamplerHost->SetBusy(false);
        plat::MessageDlg(plat::CurrentExceptionMessage(), plat::mtError, plat::mbOK);
        EnableTransferControls();
        return;
    }
    // The driver writes into the staging store, not into SampleStore, so a failed receive leaves
    // the document untouched.
    Driver.SetReceiveStream(FStaging->Store());
    // The driver's completion may arrive off the main thread; ReceiveDone runs on the main thread.
    Driver.ReceiveSample(Number, [this](quint8 Channels, quint32 Rate, qint32 Length) {
        OnMainThread(this, [this, Channels, Rate, Length] { ReceiveDone(Channels, Rate, Length); });
    });
}

void TSMDIForm::ReceiveDone(quint8 Channels, quint32 Rate, qint32 Length)
{
    TSamplerClass* Driver = CurrentDriver;
    QString Text;
    // A missing driver counts as a failure with no text.
    const bool Failed = Driver == nullptr || SamplerOperationFailed(*Driver, Text);
    TFileAndMemoryStream* Received = FStaging ? FStaging->Store() : nullptr;

    // The sample becomes the document only when it arrived whole and makes sense as a sound.
    bool Whole = !FClosing && !Failed && Length > 0 && Received != nullptr && (Channels == 1 || Channels == 2)
                 && Rate >= LowestRate && Rate <= HighestRate && Length % (2 * Channels) == 0;
    if (Whole) {
        try {
            // The staging store must hold at least Length bytes.
            Whole = Received->GetSize() >= Length;
            if (Whole && TakeUndoSnapshot(Channels, Rate, Length))
                return;
            if (Whole) {
                // The sample is committed first, and then the undo copy takes the same length.
                FStaging->CommitTo(*SampleStore, Length);
                if (FUndoCopy)
                    FUndoCopy->Take(Length);
            }
        } catch (...) {
            // Any exception from the store or the snapshot leaves the document unchanged, and its
            // message becomes the text told.
            Whole = false;
            Text = plat::CurrentExceptionMessage();
        }
    }
    // Staging and the undo copy are dropped on every path that gets here, and the driver writes to
    // SampleStore again.
    FUndoCopy.reset();
    FStaging.reset();
    if (Driver != nullptr)
        Driver->SetReceiveStream(SampleStore);

    if (RoundRateBox->isChecked())
        Rate = RoundedRate(Rate);
    SamplerHost->SetBusy(false);
    AbortButton->setEnabled(false);
    OKButton->setEnabled(true);
    // A failure with a text is told as it is; a sample that arrived but was not taken is told as
    // incomplete. A Length of 0 gives no box.
    if (Failed && !Text.isEmpty())
        Inform(Text);
    else if (!Whole && Length != 0)
        Inform(Text.isEmpty() ? QStringLiteral("The received sample is incomplete: the document is unchanged.") : Text);

    if (!Whole) {
        EnableTransferControls();
        return;
    }
    // The document becomes the received 16-bit sample, looped over its whole length; 44,100 Hz
    // stereo gives 176,400 bytes per second.
    SampleDataLength = Length;
    LoopStart = 0;
    LoopEnd = quint32(Length);
    ChannelCount = Channels;
    SampleRate = Rate;
    BytesPerSecond = Rate * 2 * Channels;
    BitsPerSample = 16;
    SampleReceived = true;
    SamplerHost->SetWaveFormat(Rate, Channels, 16);
    // Cleared before accept, as done refuses to close while FTransferring is set.
    FTransferring = false;
    accept();
}

QString TSMDIForm::ReceivedDocumentName()
{
    // A type 0 dump carries no name the dialog reads, so it becomes "Untitled.wav".
    if (CurrentProfile.SamplerType == 0 || CurrentDriver == nullptr)
        return UntitledName;
    QString Name;
    CurrentDriver->GetSampleName(Name);
    // The sampler's name becomes a file name: no folder separators, no control characters.
    QString Clean;
    // Takes out slashes and control characters and then trims: "Kick/01\n" becomes "Kick01.wav",
    // and a name with nothing left becomes "Untitled.wav".
    for (const QChar Char : Name)
        if (Char != QLatin1Char('/') && Char.category() != QChar::Other_Control)
            Clean += Char;
    Clean = Clean.trimmed();
    return Clean.isEmpty() ? UntitledName : Clean + QStringLiteral(".wav");
}

// ---- other buttons and closing -----------------------------------------------------------------------------

void TSMDIForm::AbortClick()
{
    // The flag is set for SendEnd in any case, whichever of the two is stopped.
    TransferAbort = true;
    // The undo copy runs after the driver has ended: only the copy stops.
    if (FUndoCopy)
        FUndoCopy->Stop();
    else if (CurrentDriver != nullptr)
        CurrentDriver->Abort();
    if (SamplerHost != nullptr)
        SamplerHost->StatusPanel().SetText(InactiveText);
}

void TSMDIForm::EditClick()
{
    if (GeneralProfileManagerForm == nullptr)
        return;
    // The manager receives the selected index; the list is then refilled and the selected profile
    // reloaded, so edits and deletions show here.
    int Index = ProfileCombo->currentIndex();
    GeneralProfileManagerForm->DisplayPresets(&Index);
    FillList();
    ProfileComboChange();
}

void TSMDIForm::SetMappingClick()
{
    if (KeymapSettingsDialog == nullptr || SamplerHost == nullptr)
        return;
    KeymapSettingsDialog->SetKeymap(SamplerHost->KeymapSettings(), 0);
    // The keymap settings are written back only when the keymap dialog closes with OK.
    if (RunSamplerDialog(*KeymapSettingsDialog) == QDialog::Accepted)
        KeymapSettingsDialog->GetKeymap(SamplerHost->KeymapSettings());
}

void TSMDIForm::HelpClick()
{
    if (SamplerHost != nullptr)
        SamplerHost->ShowHelp(TransferHelpContext);
}

void TSMDIForm::keyPressEvent(QKeyEvent* Event)
{
    // Escape does not close the dialog; it aborts when a transfer can be aborted and is otherwise
    // ignored.
    if (Event->key() == Qt::Key_Escape) {
        if (AbortButton->isEnabled())
            AbortClick();
        return;
    }
    QDialog::keyPressEvent(Event);
}

void TSMDIForm::hideEvent(QHideEvent* Event)
{
    // Saved on every hide, including the one in ListClick, so FormShow selects the same profile on
    // the way back.
    ProfileIndex = ProfileCombo->currentIndex();
    if (DocWindow != nullptr)
        DocWindow->RequestRepaint();
    QDialog::hideEvent(Event);
}

void TSMDIForm::FormClose()
{
    // The controls are left enabled for the next show.
    EnableTransferControls();
    ProfileIndex = ProfileCombo->currentIndex();
    // The received document is started only once per received sample, after the dialog has stored
    // its settings.
    if (!SampleReceived || SamplerHost == nullptr)
        return;
    SampleReceived = false;
    SamplerHost->StartReceivedDocument(ReceivedDocumentName());
}

void TSMDIForm::done(int Result)
{
    // The dialog stays while a transfer runs: the operation must end first.
    if (FTransferring)
        return;
    FormClose();
    QDialog::done(Result);
}
