/*
 * Runs the sampler profile manager: lists of stored profiles, protocols, MIDI ports, SCSI adapters
 * and targets, read from and written to CurrentProfile and the registry. Construction runs
 * FormCreate, which binds the SCSI layer, lists the adapters synchronously and starts an
 * asynchronous target scan of the chosen adapter. The scan sends one INQUIRY at a time; each
 * answer reaches the main thread through ScanStep, which sends the next until target 7, then
 * selects the profile's target and may show the wizard. Showing the form refills the profile list
 * and loads the selected profile; each close records the chosen output port in DidValue.
 */
#include "sampler/ui/ProfileManagerDialog.h"

#include "platform/aspi/AspiRequests.h"
#include "platform/messages/MessageService.h"
#include "platform/midi/MidiInput.h"
#include "platform/midi/MidiOutput.h"
#include "platform/registry/Registry.h"
#include "platform/threads/MainThread.h"
#include "sampler/MidiSystemNotice.h"
#include "sampler/ProfileChoice.h"
#include "sampler/SamplerDrivers.h"
#include "sampler/ui/ProfileDeviceList.h"
#include "sampler/ui/ProfileList.h"
#include "sampler/ui/ProfileNameDialog.h"
#include "sampler/ui/SampleTransferDialog.h"
#include "sampler/ui/SamplerDialogRunner.h"
#include "sampler/ui/SamplerHost.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QShowEvent>
#include <QSignalBlocker>
#include <QSpinBox>
#include <QVBoxLayout>

#include <array>
#include <chrono>
#include <condition_variable>
#include <mutex>

TGeneralProfileManagerForm* GeneralProfileManagerForm = nullptr;
// Set to the chosen MIDI output index on every close, and on output or device activation while a
// SCSI protocol is chosen with the SCSI layer bound.
qint32 DidValue = 0;

const QString NoHostAdaptorText = QStringLiteral("No host adaptor found");

namespace {

constexpr int ProfileManagerHelpContext = 51;
constexpr int InquiryLength = 96;
// Highest id tried, both for adapters in ScanAdapters and for targets in the scan, so at most
// eight of each are listed.
constexpr int LastTarget = 7;
constexpr int AdapterIdentifierLength = 14;

const QString PresetCorruptText = QStringLiteral("Error reading preset - may be corrupted!");
// Loading a profile whose MIDI ports are missing: the profile manager's own wording, not the transfer
// dialogs' one.
const QString ManagerDeviceRangeText = QStringLiteral(
    "Device ID out of range;\r\nCheck settings in preset manager - midi or SCSI device may have been removed");

// Text of Length bytes of an answer from Offset, without its trailing blanks; the bytes the target did
// not return count as absent.
QString AnswerText(const QByteArray& Answer, int Offset, int Length)
{
    // mid clips at the answer's end, so a partly returned field keeps only its returned bytes;
    // e.g. with 20 bytes returned, Offset 16 and Length 16 give 4 bytes.
    if (Offset >= Answer.size())
        return {};
    QByteArray Field = Answer.mid(Offset, Length);
    // Text ends at the first zero byte before trailing blanks are stripped: AB, two blanks, a zero
    // and CD give AB.
    const int Zero = static_cast<int>(Field.indexOf('\0'));
    if (Zero >= 0)
        Field.truncate(Zero);
    while (!Field.isEmpty() && Field.back() == ' ')
        Field.chop(1);
    return QString::fromLatin1(Field);
}

void SelectItem(QComboBox* List, int Index)
{
    // Signals are blocked so a selection made in code reaches no listener; an out-of-range Index
    // selects the first item, and an empty list is left alone.
    const QSignalBlocker Quiet(List);
    if (Index >= 0 && Index < List->count())
        List->setCurrentIndex(Index);
    else if (List->count() > 0)
        List->setCurrentIndex(0);
}

}  // namespace

// The one INQUIRY of the target scan in flight. The layer owns the block from its send until its post
// procedure has run; the destructor of the form waits for that before the block goes.
struct TGeneralProfileManagerForm::TTargetScan {
    plat::TAspiExecuteBlock Block;
    // Receive buffer for the answer; zeroed before each send so a short answer leaves no bytes of
    // the previous target.
    std::array<quint8, InquiryLength> Inquiry{};
    std::mutex Lock;
    std::condition_variable Ended;
    bool InFlight = false;  // guarded by Lock
};

TGeneralProfileManagerForm::TGeneralProfileManagerForm(QWidget* Parent)
    : QDialog(Parent)
    , FScan(std::make_unique<TTargetScan>())
{
    setObjectName(QStringLiteral("GeneralProfileManagerForm"));
    setWindowTitle(QStringLiteral("Sampler profile manager"));
    setProperty("HelpContext", ProfileManagerHelpContext);

    auto MakeList = [this](const QString& Hint) {
        auto* List = new QComboBox(this);
        List->setToolTip(Hint);
        return List;
    };
    ProfileCombo = MakeList(QStringLiteral("Select saved profile"));
    TypeCombo = MakeList(QStringLiteral("Select sampler type"));
    // Item order follows the sampler type numbers: a profile's SamplerType is used as the item
    // index, and the current index is stored back.
    TypeCombo->addItems(SamplerTypeNames());
    cmbInput = MakeList(QStringLiteral("Midi input device"));
    cmbOutput = MakeList(QStringLiteral("Midi output device"));
    cmbHaid = MakeList(QStringLiteral("SCSI Host Adaptor"));
    cmbDevice = MakeList(QStringLiteral("SCSI Sampler"));

    ChannelUpDown = new QSpinBox(this);
    ChannelUpDown->setRange(1, 16);
    if (auto* Text = ChannelUpDown->findChild<QLineEdit*>())
        Text->setReadOnly(true);
    OffsetUpDown = new QSpinBox(this);
    OffsetUpDown->setRange(MinSampleNumberOffset, MaxSampleNumberOffset);
    OffsetUpDown->setToolTip(QStringLiteral("Change offset of sample number"));
    SysexIdUpDown = new QSpinBox(this);
    SysexIdUpDown->setRange(1, 16);
    SysexIdUpDown->hide();
    auto* SysexLabel = new QLabel(QStringLiteral("Sysex ID:"), this);
    SysexLabel->hide();
    OpenLoopBox = new QCheckBox(QStringLiteral("Open loop"), this);

    StoreButton = new QPushButton(QStringLiteral("Store"), this);
    DeleteButton = new QPushButton(QStringLiteral("Delete"), this);
    OKButton = new QPushButton(QStringLiteral("OK"), this);
    OKButton->setDefault(true);
    HelpButton = new QPushButton(QStringLiteral("Help"), this);

    InputLabel = new QLabel(QStringLiteral("MIDI Input:"), this);
    OutputLabel = new QLabel(QStringLiteral("MIDI Output:"), this);
    ChannelLabel = new QLabel(QStringLiteral("Channel:"), this);
    AdapterLabel = new QLabel(QStringLiteral("SCSI  Adaptor:"), this);
    DeviceLabel = new QLabel(QStringLiteral("SCSI Device:"), this);

    auto* Grid = new QGridLayout;
    int Row = 0;
    auto AddRow = [&](QWidget* Label, QWidget* Control) {
        Grid->addWidget(Label, Row, 0);
        Grid->addWidget(Control, Row, 1);
        ++Row;
    };
    AddRow(new QLabel(QStringLiteral("Profile:"), this), ProfileCombo);
    AddRow(new QLabel(QStringLiteral("Protocol:"), this), TypeCombo);
    AddRow(InputLabel, cmbInput);
    AddRow(OutputLabel, cmbOutput);
    AddRow(ChannelLabel, ChannelUpDown);
    AddRow(new QLabel(QStringLiteral("Offset:"), this), OffsetUpDown);
    AddRow(SysexLabel, SysexIdUpDown);
    AddRow(AdapterLabel, cmbHaid);
    AddRow(DeviceLabel, cmbDevice);
    Grid->addWidget(OpenLoopBox, Row, 1);
    auto* Buttons = new QHBoxLayout;
    for (QPushButton* Button : {StoreButton, DeleteButton, OKButton, HelpButton})
        Buttons->addWidget(Button);
    auto* Layout = new QVBoxLayout(this);
    Layout->addLayout(Grid);
    Layout->addLayout(Buttons);

    connect(ProfileCombo, &QComboBox::activated, this, [this] { ProfileComboChange(); });
    connect(TypeCombo, &QComboBox::activated, this, [this] { TypeComboChange(); });
    connect(cmbHaid, &QComboBox::activated, this, [this] { cmbHaidChange(); });
    connect(cmbOutput, &QComboBox::activated, this, [this] { cmbOutputChange(); });
    connect(cmbDevice, &QComboBox::activated, this, [this] { cmbOutputChange(); });
    connect(StoreButton, &QPushButton::clicked, this, [this] { StoreButtonClick(); });
    connect(DeleteButton, &QPushButton::clicked, this, [this] { DeleteButtonClick(); });
    connect(OKButton, &QPushButton::clicked, this, [this] { OKButtonClick(); });
    connect(HelpButton, &QPushButton::clicked, this, [this] { HelpButtonClick(); });

    FormCreate();
}

TGeneralProfileManagerForm::~TGeneralProfileManagerForm()
{
    {
        // The post procedure of the INQUIRY in flight still reads the block.
        std::unique_lock Lock(FScan->Lock);
        // Waits at most the SCSI command timeout plus one second; with nothing in flight the
        // predicate already holds and it returns at once.
        FScan->Ended.wait_for(Lock, plat::AspiCommandTimeout() + std::chrono::seconds(1),
                              [this] { return !FScan->InFlight; });
    }
    if (FAspi.Bound() && SamplerHost != nullptr)
        SamplerHost->Drivers().SetScsiCommandProc(nullptr);
    plat::UnbindAspiLayer(FAspi);
}

QString TGeneralProfileManagerForm::ProfilesKey() const
{
    return SamplerHost != nullptr ? SamplerHost->ProfilesKey() : QString::fromUtf16(OstrelSamplerProfilesKey);
}

void TGeneralProfileManagerForm::FormCreate()
{
    Q_ASSERT(plat::IsMainThread());
    Q_ASSERT(SamplerHost != nullptr);
    FWizardStarted = false;
    FScanRunning = false;
    // 255 equals no adapter index in the list, so the next cmbHaidChange is not skipped as a
    // repeat of the adapter scanned.
    FScannedAdapter = 255;
    SamplerHost->ClearHaidSetting();
    CurrentProfile.MidiInputDevice = 0;
    CurrentProfile.MidiOutputDevice = 0;
    CurrentProfile.ScsiHostAdapter = 0;
    CurrentProfile.ScsiTarget = 0;

    SamplerHost->Drivers().Wire(&SamplerHost->SegmentReader());

    FillMidiLists();
    SelectItem(TypeCombo, 0);
    ChannelUpDown->setValue(std::clamp(SamplerHost->MidiChannelSetting(), 1, 16));

    cmbHaid->addItem(NoHostAdaptorText);
    cmbDevice->addItem(NoHostAdaptorText);
    FAspi = plat::BindAspiLayer();
    if (FAspi.Bound()) {
        FAspi.GetASPI32SupportInfo();
        SamplerHost->Drivers().SetScsiCommandProc(FAspi.SendASPI32Command);
        cmbHaid->clear();
        cmbHaid->addItem(NoHostAdaptorText);
        ScanAdapters();
    } else {
        SelectItem(cmbHaid, 0);
        SelectItem(cmbDevice, 0);
        // Without the SCSI layer there is no target scan to wait for, so the wizard check runs
        // now; with the layer bound, ScanStep runs it when a scan finishes.
        StartWizardIfDue();
    }

    SelectItem(TypeCombo, 0);
    TypeComboChange();
    KeepMidiChoice();
}

void TGeneralProfileManagerForm::FillMidiLists()
{
    FillDeviceList(*cmbInput, TMidiInput::DeviceNames(), SamplerHost->MidiInput1().DeviceID());
    // A negative device id selects the first item in both lists: FillDeviceList falls back for the
    // input, std::max does it for the output.
    FillDeviceList(*cmbOutput, TMidiOutput::DeviceNames(), std::max(0, SamplerHost->MidiOutput1().DeviceID()));
}

// The adapters answer at once; the target scan of the first one starts when the first inquiry
// answered.
void TGeneralProfileManagerForm::ScanAdapters()
{
    FAdapterCount = 0;
    quint8 FirstStatus = 0xFF;
    for (int Id = 0; Id <= LastTarget; ++Id) {
        plat::TAspiHostAdapterInquiry Block;
        Block.AdapterId = quint8(Id);
        const quint8 Status = FAspi.SendASPI32Command(&Block);
        if (Id == 0)
            FirstStatus = Status;
        if (Status >= 8)
            break;
        if (Block.Status != plat::AspiStatusCompleted)
            continue;
        QByteArray Identifier(Block.Identifier.data(), int(Block.Identifier.size()));
        Identifier.truncate(AdapterIdentifierLength);
        const int Zero = static_cast<int>(Identifier.indexOf('\0'));
        if (Zero >= 0)
            Identifier.truncate(Zero);
        cmbHaid->addItem(QStringLiteral("ID:%1 %2").arg(Id).arg(QString::fromLatin1(Identifier)));
        ++FAdapterCount;
    }
    // With no adapter listed the placeholder stays and no scan starts; otherwise the placeholder
    // is removed and the first listed adapter is scanned.
    if (FirstStatus >= 8 || FAdapterCount == 0)
        return;
    cmbHaid->removeItem(0);
    SelectItem(cmbHaid, 0);
    cmbHaidChange();
}

void TGeneralProfileManagerForm::StartTargetScan()
{
    // A scan asked for while one runs is queued, since the form has a single scan block; ScanStep
    // starts it when the running scan ends, and repeated requests collapse into one.
    if (FScanRunning) {
        FRescanQueued = true;
        return;
    }
    FScanRunning = true;
    FRescanQueued = false;
    {
        const QSignalBlocker Quiet(cmbDevice);
        cmbDevice->clear();
        cmbDevice->addItem(NoDevicesFoundText);
    }
    SendInquiry(0);
}

void TGeneralProfileManagerForm::SendInquiry(int Target)
{
    TTargetScan& Scan = *FScan;
    plat::TAspiExecuteBlock& Block = Scan.Block;
    Scan.Inquiry.fill(0);
    Block.Reset();
    Block.AdapterId = quint8(FScannedAdapter);
    // Data flows from target to host, and the layer calls PostProc when the command ends, so
    // SendASPI32Command returns without waiting for the answer.
    Block.Flags = plat::AspiFlagDataIn | plat::AspiFlagPosting;
    Block.Target = quint8(Target);
    Block.DataLength = InquiryLength;
    Block.Data = std::span<quint8>(Scan.Inquiry);
    plat::SetInquiryCdb(Block, InquiryLength);
    // Layer's worker: the answer goes to the main thread before the form may let the block go.
    Block.PostProc = [this, Target, &Scan] {
        const int Returned = static_cast<int>(std::min<quint32>(Scan.Block.Transferred, InquiryLength));
        const QByteArray Answer(reinterpret_cast<const char*>(Scan.Inquiry.data()), Returned);
        const quint8 Status = Scan.Block.Status;
        // ScanStep runs later on the main thread with copies, so the next INQUIRY is never sent
        // from the worker.
        plat::PostToMainThread(this, [this, Target, Status, Answer] { ScanStep(Target, Status, Answer); });
        std::lock_guard Lock(Scan.Lock);
        Scan.InFlight = false;
        Scan.Ended.notify_all();
    };
    {
        // Set before sending, since the post procedure may clear it before SendASPI32Command
        // returns.
        std::lock_guard Lock(Scan.Lock);
        Scan.InFlight = true;
    }
    FAspi.SendASPI32Command(&Block);
}

void TGeneralProfileManagerForm::ScanStep(int Target, quint8 Status, const QByteArray& Answer)
{
    QString Line = QStringLiteral("ID:%1 ").arg(Target);
    if (Status == plat::AspiStatusCompleted) {
        // The low five bits of the first byte are the peripheral device type; a processor device
        // is marked with (*).
        const bool Processor = !Answer.isEmpty() && (quint8(Answer[0]) & 0x1F) == plat::ScsiPeripheralProcessor;
        // Vendor (8 bytes at 8), product (16 at 16) and revision (4 at 32) of the standard INQUIRY
        // answer.
        Line += AnswerText(Answer, 8, 8) + QLatin1Char(' ') + AnswerText(Answer, 16, 16) + QLatin1Char(' ')
                + AnswerText(Answer, 32, 4) + QLatin1Char(' ') + (Processor ? QStringLiteral("(*)") : QString());
    } else {
        Line += QStringLiteral("No Device Found");
    }
    {
        const QSignalBlocker Quiet(cmbDevice);
        cmbDevice->addItem(Line);
    }
    // Targets are asked one by one from 0 to 7, each after the previous answer arrived, so the
    // block is never sent twice at once.
    if (Target < LastTarget) {
        SendInquiry(Target + 1);
        return;
    }
    {
        const QSignalBlocker Quiet(cmbDevice);
        // Drops the placeholder, leaving one item per target, so the list index equals the target
        // id.
        cmbDevice->removeItem(0);
    }
    SelectItem(cmbDevice, CurrentProfile.ScsiTarget);
    FScanRunning = false;
    if (FRescanQueued) {
        StartTargetScan();
        return;
    }
    StartWizardIfDue();
}

void TGeneralProfileManagerForm::StartWizardIfDue()
{
    if (FWizardStarted || SamplerHost == nullptr || !SamplerHost->WizardDueAtStart())
        return;
    FWizardStarted = true;
    SamplerHost->ShowWiz();
}

void TGeneralProfileManagerForm::TypeComboChange()
{
    const QString Text = TypeCombo->currentText();
    // The protocol is judged by its displayed name: one containing SCSI uses the adapter and
    // device lists, and one also containing needs keeps the MIDI output; e.g. such a type enables
    // output but not input.
    const bool Scsi = Text.contains(QStringLiteral("SCSI"));
    const bool NeedsMidiOut = Scsi && Text.contains(QStringLiteral("needs"));
    const bool MidiIn = !Scsi;
    const bool MidiOut = !Scsi || NeedsMidiOut;
    cmbInput->setEnabled(MidiIn);
    InputLabel->setEnabled(MidiIn);
    cmbOutput->setEnabled(MidiOut);
    OutputLabel->setEnabled(MidiOut);
    cmbHaid->setEnabled(Scsi);
    AdapterLabel->setEnabled(Scsi);
    cmbDevice->setEnabled(Scsi);
    DeviceLabel->setEnabled(Scsi);
    ChannelUpDown->setEnabled(!Scsi);
    ChannelLabel->setEnabled(!Scsi);
    OpenLoopBox->setVisible(!Scsi);
    // The missing MIDI system is reported only while the form is on screen and the type uses an
    // output, so the call from FormCreate stays silent.
    if (isVisible() && MidiOut)
        ReportMissingMidiSystem();
    cmbHaidChange();
}

void TGeneralProfileManagerForm::cmbHaidChange()
{
    const int Index = cmbHaid->currentIndex();
    // Nothing is rescanned for the adapter already scanned, without the layer or without listed
    // adapters; the list index is the adapter id SendInquiry sends.
    if (Index < 0 || Index == FScannedAdapter || !FAspi.Bound() || FAdapterCount == 0)
        return;
    FScannedAdapter = Index;
    StartTargetScan();
}

void TGeneralProfileManagerForm::cmbOutputChange()
{
    if (TypeCombo->currentText().contains(QStringLiteral("SCSI")) && FAspi.Bound())
        DidValue = ChosenDevice(*cmbOutput);
    KeepMidiChoice();
}

void TGeneralProfileManagerForm::KeepMidiChoice()
{
    SamplerHost->KeepMidiChoice(ChosenDevice(*cmbInput), ChosenDevice(*cmbOutput), ChannelUpDown->value());
}

void TGeneralProfileManagerForm::FillList()
{
    FillProfileList(*ProfileCombo, ProfilesKey());
}

int TGeneralProfileManagerForm::DisplayPresets(int* Index)
{
    // Kept for FormShow, which selects the caller's index instead of ProfileIndex while SMDIForm
    // is visible; the result is RunSamplerDialog's.
    FCallerIndex = Index;
    return RunSamplerDialog(*this);
}

void TGeneralProfileManagerForm::showEvent(QShowEvent* Event)
{
    QDialog::showEvent(Event);
    if (!Event->spontaneous())
        FormShow();
}

void TGeneralProfileManagerForm::FormShow()
{
    FillList();
    DeleteButton->setEnabled(true);
    int Index = ProfileIndex;
    // The caller's index wins only when the transfer dialog is visible and a pointer was given.
    if (SMDIForm != nullptr && SMDIForm->isVisible() && FCallerIndex != nullptr)
        Index = *FCallerIndex;
    SelectProfileIndex(*ProfileCombo, Index);
    ProfileComboChange();
    if (cmbOutput->isEnabled())
        ReportMissingMidiSystem();
}

void TGeneralProfileManagerForm::ProfileComboChange()
{
    if (NoPresetsStored(*ProfileCombo) || ProfileCombo->currentIndex() < 0)
        return;
    TSamplerProfile Profile;
    switch (ReadSamplerProfile(ProfilesKey(), ProfileCombo->currentText(), Profile)) {
    // A missing profiles key changes nothing; an unreadable profile clears CurrentProfile and
    // CurrentDriver, so TransferProfileCheck refuses a transfer until another profile is read.
    case TProfileReadResult::KeyMissing:
        return;
    case TProfileReadResult::Unusable:
        CurrentProfile = TSamplerProfile{};
        CurrentDriver = nullptr;
        plat::MessageDlg(PresetCorruptText, plat::mtError, plat::mbOK);
        return;
    case TProfileReadResult::Read:
        break;
    }
    CurrentProfile = Profile;
    SelectItem(TypeCombo, CurrentProfile.SamplerType);
    // Adapter and target are selected before TypeComboChange so that its cmbHaidChange starts a
    // scan of the profile's adapter when it differs from the one scanned.
    if (CurrentProfile.ScsiUsed) {
        SelectItem(cmbHaid, CurrentProfile.ScsiHostAdapter);
        SelectItem(cmbDevice, CurrentProfile.ScsiTarget);
    }
    TypeComboChange();

    // Only the ports the sampler type uses must exist.
    const TSamplerTypeInfo& Type = SamplerTypes[CurrentProfile.SamplerType];
    // A stored port at or past the listed device count is missing; e.g. output 2 with outputs 0
    // and 1 listed is reported, and with the placeholder the count is 0, so index 0 is missing
    // too.
    const bool InputMissing = Type.UsesMidiInput && CurrentProfile.MidiInputDevice >= DeviceCount(*cmbInput);
    const bool OutputMissing = Type.UsesMidiOutput && CurrentProfile.MidiOutputDevice >= DeviceCount(*cmbOutput);
    if (InputMissing || OutputMissing) {
        plat::MessageDlg(ManagerDeviceRangeText, plat::mtError, plat::mbOK);
        if (InputMissing)
            CurrentProfile.MidiInputDevice = 0;
        if (OutputMissing)
            CurrentProfile.MidiOutputDevice = 0;
    }
    if (CurrentProfile.MidiOutUsed) {
        SelectItem(cmbInput, CurrentProfile.MidiInputDevice);
        SelectItem(cmbOutput, CurrentProfile.MidiOutputDevice);
    }
    // A scan started above has just reset the device list to its placeholder; ScanStep selects
    // CurrentProfile.ScsiTarget again when that scan ends.
    if (CurrentProfile.ScsiUsed) {
        SelectItem(cmbHaid, CurrentProfile.ScsiHostAdapter);
        SelectItem(cmbDevice, CurrentProfile.ScsiTarget);
    }
    OffsetUpDown->setValue(CurrentProfile.SampleNumberOffset);
    SysexIdUpDown->setValue(CurrentProfile.SysexDeviceId);
    OpenLoopBox->setChecked(CurrentProfile.OpenLoop != 0);
    ChannelUpDown->setValue(CurrentProfile.MidiChannel);
    KeepMidiChoice();
}

void TGeneralProfileManagerForm::StoreButtonClick()
{
    const TSamplerTypeInfo& Type = SamplerTypes[std::clamp(TypeCombo->currentIndex(), 0, SamplerTypeCount - 1)];
    // A profile is refused before its name is asked when a MIDI port its protocol uses has no
    // device chosen.
    if (!MidiPortsChosen(Type, *cmbInput, *cmbOutput)) {
        plat::MessageDlg(MissingMidiPortsText(Type) + QStringLiteral(" Connect a MIDI interface, or choose another protocol."),
                         plat::mtError, plat::mbOK);
        return;
    }
    TPreNameF Prompt(this);
    Prompt.NameEdit->setText(NoPresetsStored(*ProfileCombo) ? QString() : ProfileCombo->currentText());
    if (RunSamplerDialog(Prompt) == QDialog::Accepted && !Prompt.NameEdit->text().isEmpty()) {
        TSamplerProfile Profile;
        Profile.MidiInputDevice = ProfileIndexByte(ChosenDevice(*cmbInput));
        Profile.MidiOutputDevice = ProfileIndexByte(ChosenDevice(*cmbOutput));
        Profile.ScsiHostAdapter = ProfileIndexByte(cmbHaid->currentIndex());
        Profile.ScsiTarget = ProfileIndexByte(cmbDevice->currentIndex());
        Profile.SysexDeviceId = quint8(SysexIdUpDown->value());
        Profile.MidiChannel = quint8(ChannelUpDown->value());
        Profile.OpenLoop = OpenLoopBox->isChecked() ? 1 : 0;
        Profile.ScsiUsed = cmbHaid->isEnabled() ? 1 : 0;
        Profile.MidiOutUsed = cmbOutput->isEnabled() ? 1 : 0;
        Profile.SamplerType = quint8(TypeCombo->currentIndex());
        Profile.SampleNumberOffset = OffsetUpDown->value();

        // The names already listed go to WriP, and the index it returns is selected once the list
        // is refilled.
        QStringList Names;
        if (!NoPresetsStored(*ProfileCombo))
            for (int I = 0; I < ProfileCombo->count(); ++I)
                Names << ProfileCombo->itemText(I);
        const int Index = WriP(ProfilesKey(), Prompt.NameEdit->text(), Profile, Names);
        FillList();
        SelectProfileIndex(*ProfileCombo, Index);
        return;
    }
    FillList();
}

void TGeneralProfileManagerForm::DeleteButtonClick()
{
    if (NoPresetsStored(*ProfileCombo))
        return;
    const int Previous = ProfileCombo->currentIndex();
    plat::TRegistry Registry(plat::HKEY_LOCAL_MACHINE);
    if (!Registry.OpenKey(ProfilesKey(), false))
        return;
    Registry.DeleteValue(ProfileCombo->currentText());
    Registry.CloseKey();
    FillList();
    // The item before the deleted one is selected, e.g. deleting item 3 selects 2 and deleting
    // item 0 selects 0, and that profile is then loaded.
    SelectProfileIndex(*ProfileCombo, std::max(0, Previous - 1));
    ProfileComboChange();
}

void TGeneralProfileManagerForm::OKButtonClick()
{
    if (SMDIForm != nullptr && SMDIForm->isVisible())
        SMDIForm->SelectProfile(ProfileCombo->currentIndex());
    accept();
}

void TGeneralProfileManagerForm::HelpButtonClick()
{
    if (SamplerHost != nullptr)
        SamplerHost->ShowHelp(ProfileManagerHelpContext);
}

void TGeneralProfileManagerForm::FormClose()
{
    // DidValue gets the chosen output index, -1 when the list shows no devices.
    DidValue = ChosenDevice(*cmbOutput);
    KeepMidiChoice();
}

void TGeneralProfileManagerForm::done(int Result)
{
    // FormClose runs before QDialog::done so the choice is kept however the form closes.
    FormClose();
    QDialog::done(Result);
}
