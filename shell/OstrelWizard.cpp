/*
 * Runs the first-start configuration wizard on TelWizard: it picks wave devices, VST and CD
 * folders, and optionally builds a hardware sampler profile. The constructor creates every page
 * and links Next and Back between them. ProtocolChange relinks the pages around the SCSI and MIDI
 * pages whenever the protocol changes. FormShow resets the protocol to SDS and fills the device
 * lists from the current IDs. After the wizard closes, GetResults reads the widgets back into
 * TWizardResults, but only if Finish was pressed, and builds the profile only if the name page was
 * passed with Next.
 */
#include "shell/OstrelWizard.h"

#include "platform/files/Files.h"
#include "platform/midi/MidiInput.h"
#include "platform/midi/MidiOutput.h"
#include "platform/registry/Registry.h"
#include "platform/wavedev/WaveDevices.h"
#include "sampler/MidiSystemNotice.h"
#include "sampler/ui/ProfileDeviceList.h"
#include "shell/Edition.h"
#include "shell/FolderBrowser.h"
#include "shell/WaveDeviceList.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFont>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QVBoxLayout>

namespace {

constexpr int MidiChannelCount = 16;
constexpr int SysexIdCount = 16;
constexpr int SdsProtocol = 0;  // "Generic MIDI SDS"

// The default device first, then every device; the entry of Current when the system has it, else the
// default device's.
void FillWaveList(QComboBox* List, int Count, const std::function<QString(int)>& ProductName, qint32 Current)
{
    List->clear();
    List->addItems(DeviceListItems(Count, ProductName));
    List->setCurrentIndex(Count > 0 && Current >= plat::WAVE_MAPPER && Current < Count ? Current + 1 : 0);
}

QLabel* AddText(QVBoxLayout* Layout, const QString& Text)
{
    auto* Label = new QLabel(Text);
    Label->setWordWrap(true);
    Layout->addWidget(Label);
    return Label;
}

QSpinBox* MakeUpDown(int Min, int Max, int Position)
{
    auto* UpDown = new QSpinBox;
    // The range is set before the value because QSpinBox clamps setValue to its current range,
    // which starts at 0..99.
    UpDown->setRange(Min, Max);
    UpDown->setValue(Position);
    return UpDown;
}

}  // namespace

QString GuessVSTFolder()
{
    plat::TRegistry Key(plat::HKEY_LOCAL_MACHINE);
    // The registry folder is used only when it is stored as a string and is not empty.
    if (Key.OpenKeyReadOnly(QStringLiteral("\\Software\\VST"))) {
        const QString Folder = Key.GetDataType(QStringLiteral("VSTPluginsPath")) == plat::TRegDataType::rdString
                                   ? Key.ReadString(QStringLiteral("VSTPluginsPath"))
                                   : QString();
        if (!Folder.isEmpty())
            return Folder;
    }
    // Next come VST_PATH split on colons (empty pieces from "a::b" are dropped), then the home and
    // system folders in this order. The first existing folder wins, and the result is empty if
    // none exists.
    QStringList Candidates = qEnvironmentVariable("VST_PATH").split(u':', Qt::SkipEmptyParts);
    Candidates << QDir::homePath() + QStringLiteral("/.vst") << QStringLiteral("/usr/lib/vst")
               << QStringLiteral("/usr/lib/lxvst") << QStringLiteral("/usr/local/lib/vst");
    for (const QString& Folder : Candidates)
        if (plat::DirectoryExists(Folder))
            return Folder;
    return {};
}

// The VST and CD pages exist only for editions with those features. Otherwise VSTPage, CDPage and
// their edits stay null, and every later use checks for that.
TOstrelWizard::TOstrelWizard(QWidget* Owner, const QStringList& ScsiDevices, const QStringList& HostAdapters,
                             const QString& CDFolder, const QString& VSTFolder)
    : TelWizard(Owner)
    , FVSTFolder(VSTFolder)
    , FCDFolder(CDFolder)
{
    const TEdition& Edition = CurrentEdition();
    const QString Product = Edition.Product();
    setObjectName(QStringLiteral("OstrelWizard"));
    SetCaption(QStringLiteral("Configuration Wizard - %s"));

    // Welcome.
    WelcomePage = MakePage(QStringLiteral("WelcomePage"), QStringLiteral("Welcome"));
    {
        auto* Layout = new QVBoxLayout(WelcomePage);
        AddText(Layout, QStringLiteral("Welcome to the %1 configuration wizard.").arg(Product));
        AddText(Layout, QStringLiteral("The following pages set up your audio devices%1 and, if you wish, a "
                                       "profile for your hardware sampler.")
                            .arg(Edition.VSTPlugins ? QStringLiteral(", the VST plug-in folder, the CD extraction folder")
                                                    : QString()));
        Layout->addStretch(1);
    }

    // Audio devices.
    AudioPage = MakePage(QStringLiteral("AudioPage"), QStringLiteral("Audio Device Selection"));
    {
        auto* Form = new QFormLayout(AudioPage);
        ComboWave = new QComboBox;
        ComboWave->setObjectName(QStringLiteral("ComboWave"));
        InputCombo = new QComboBox;
        InputCombo->setObjectName(QStringLiteral("InputCombo"));
        InputLabel = new QLabel(QStringLiteral("Recording:"));
        Form->addRow(QStringLiteral("Playback:"), ComboWave);
        Form->addRow(InputLabel, InputCombo);
        InputLabel->setVisible(Edition.ChoosesWaveInput);
        InputCombo->setVisible(Edition.ChoosesWaveInput);
    }

    // Folders.
    const auto FolderPage = [this](const QString& Name, const QString& Title, const QString& Caption,
                                   const QString& Folder, QLineEdit*& Edit, void (TOstrelWizard::*Browse)()) {
        TelWizardPage* Page = MakePage(Name, Title);
        auto* Layout = new QVBoxLayout(Page);
        AddText(Layout, Caption);
        auto* Row = new QHBoxLayout;
        Edit = new QLineEdit(Folder);
        auto* Button = new QPushButton(QStringLiteral("Browse"));
        connect(Button, &QPushButton::clicked, this, [this, Browse] { (this->*Browse)(); });
        Row->addWidget(Edit, 1);
        Row->addWidget(Button);
        Layout->addLayout(Row);
        Layout->addStretch(1);
        return Page;
    };
    if (Edition.VSTPlugins)
        VSTPage = FolderPage(QStringLiteral("VSTPage"), QStringLiteral("VST Path"),
                             QStringLiteral("The folder that holds your VST plug-ins:"), VSTFolder, VSTPathEdit,
                             &TOstrelWizard::VSTBrowseClick);
    if (Edition.CDExtraction)
        CDPage = FolderPage(QStringLiteral("CDPage"), QStringLiteral("CD ripper path"),
                            QStringLiteral("The folder that extracted CD tracks are saved in:"), CDFolder, CDPathEdit,
                            &TOstrelWizard::CDBrowseClick);

    // Sampler profile.
    SamplerProfilePage = MakePage(QStringLiteral("SamplerProfilePage"), QStringLiteral("Sampler Profile"));
    {
        auto* Layout = new QVBoxLayout(SamplerProfilePage);
        AddText(Layout, QStringLiteral("The next pages make a profile for your hardware sampler. Press Next to "
                                       "make one, or Skip if you have no sampler."));
        SkipButton = new QPushButton(QStringLiteral("Skip"));
        SkipButton->setObjectName(QStringLiteral("SkipButton"));
        connect(SkipButton, &QPushButton::clicked, this, [this] { SkipClick(); });
        Layout->addWidget(SkipButton, 0, Qt::AlignLeft);
        Layout->addStretch(1);
    }

    ProtocolPage = MakePage(QStringLiteral("ProtocolPage"), QStringLiteral("Protocol Selection"));
    {
        auto* Form = new QFormLayout(ProtocolPage);
        ProtocolCombo = new QComboBox;
        ProtocolCombo->setObjectName(QStringLiteral("ProtocolCombo"));
        ProtocolCombo->addItems(SamplerTypeNames());
        Form->addRow(QStringLiteral("Protocol:"), ProtocolCombo);
        connect(ProtocolCombo, &QComboBox::currentIndexChanged, this, [this] { ProtocolChange(); });
    }

    ScsiPage = MakePage(QStringLiteral("ScsiPage"), QStringLiteral("SCSI devices"));
    {
        auto* Form = new QFormLayout(ScsiPage);
        cmbHaid = new QComboBox;
        cmbHaid->setObjectName(QStringLiteral("cmbHaid"));
        cmbDevice = new QComboBox;
        cmbDevice->setObjectName(QStringLiteral("cmbDevice"));
        FillDeviceList(*cmbHaid, HostAdapters, 0);
        FillDeviceList(*cmbDevice, ScsiDevices, 0);
        Form->addRow(QStringLiteral("SCSI  Adaptor:"), cmbHaid);
        Form->addRow(QStringLiteral("SCSI Device:"), cmbDevice);
    }

    MidiPage = MakePage(QStringLiteral("MidiPage"), QStringLiteral("MIDI devices"));
    {
        auto* Form = new QFormLayout(MidiPage);
        cmbInput = new QComboBox;
        cmbInput->setObjectName(QStringLiteral("cmbInput"));
        cmbOutput = new QComboBox;
        cmbOutput->setObjectName(QStringLiteral("cmbOutput"));
        MidiInputLabel = new QLabel(QStringLiteral("MIDI Input:"));
        ChannelLabel = new QLabel(QStringLiteral("Channel:"));
        ChannelUpDown = MakeUpDown(1, MidiChannelCount, 1);
        ChannelUpDown->setObjectName(QStringLiteral("ChannelUpDown"));
        OpenLoopBox = new QCheckBox(QStringLiteral("Open loop"));
        OpenLoopBox->setObjectName(QStringLiteral("OpenLoopBox"));
        Form->addRow(MidiInputLabel, cmbInput);
        Form->addRow(QStringLiteral("MIDI Output:"), cmbOutput);
        Form->addRow(ChannelLabel, ChannelUpDown);
        Form->addRow(QString(), OpenLoopBox);
        NoMidiPortsLabel = new QLabel;
        NoMidiPortsLabel->setObjectName(QStringLiteral("NoMidiPortsLabel"));
        NoMidiPortsLabel->setWordWrap(true);
        Form->addRow(NoMidiPortsLabel);
        // Next is allowed on the MIDI page only when the protocol's ports are chosen, and each
        // entry refreshes which controls apply.
        MidiPage->OnValidate = [this](QObject*, QString&) { return MidiPortsChosen(); };
        MidiPage->OnEnter = [this](QObject*) { MidiPageEnter(); };
    }

    MiscPage = MakePage(QStringLiteral("MiscPage"), QStringLiteral("Miscellaneous Sampler Options"));
    {
        auto* Form = new QFormLayout(MiscPage);
        OffsetUpDown = MakeUpDown(MinSampleNumberOffset, MaxSampleNumberOffset, 0);
        OffsetUpDown->setObjectName(QStringLiteral("OffsetUpDown"));
        SysexIdUpDown = MakeUpDown(1, SysexIdCount, 1);
        SysexIdUpDown->setObjectName(QStringLiteral("SysexIdUpDown"));
        Form->addRow(QStringLiteral("Offset:"), OffsetUpDown);
        Form->addRow(QStringLiteral("Sysex ID:"), SysexIdUpDown);
    }

    NamePage = MakePage(QStringLiteral("NamePage"), QStringLiteral("Profile Name"));
    {
        auto* Form = new QFormLayout(NamePage);
        ProfileNameEdit = new QLineEdit;
        ProfileNameEdit->setObjectName(QStringLiteral("ProfileNameEdit"));
        Form->addRow(QStringLiteral("Name:"), ProfileNameEdit);
        // Next needs a non-empty name, and textChanged reruns validation so the button follows
        // typing.
        NamePage->OnValidate = [this](QObject*, QString&) { return !ProfileNameEdit->text().isEmpty(); };
        // A profile counts as made only once the name page is left with Next.
        NamePage->OnNext = [this](QObject*) { FProfileMade = true; };
        connect(ProfileNameEdit, &QLineEdit::textChanged, this, [this] { ValidateCurrentPage(); });
    }

    CompletePage = MakePage(QStringLiteral("CompletePage"), QStringLiteral("Configuration Complete"));
    {
        auto* Layout = new QVBoxLayout(CompletePage);
        AddText(Layout, QStringLiteral("%1 has been successfully configured.").arg(Product));
        AddText(Layout, QStringLiteral("Press Finish to apply the settings."));
        Layout->addStretch(1);
    }

    // The forward chain; the protocol decides the links around the SCSI and MIDI pages.
    QList<TelWizardPage*> Chain{WelcomePage, AudioPage};
    // A missing folder page is left out of the chain, so with neither page Audio links straight to
    // SamplerProfile.
    for (TelWizardPage* Page : {VSTPage, CDPage})
        if (Page != nullptr)
            Chain << Page;
    Chain << SamplerProfilePage << ProtocolPage;
    // Each neighbouring pair is linked both ways; e.g. Welcome, Audio, VST, CD, SamplerProfile,
    // Protocol.
    for (qsizetype I = 0; I + 1 < Chain.size(); ++I) {
        Chain[I]->SetNextPage(Chain[I + 1]);
        Chain[I + 1]->SetBackPage(Chain[I]);
    }
    // Links outside the chain are fixed here. ProtocolPage's and ScsiPage's Next links depend on
    // the protocol and are set by ProtocolChange, which is called now so they are set from the
    // start.
    MidiPage->SetBackPage(ProtocolPage);
    MidiPage->SetNextPage(MiscPage);
    ScsiPage->SetBackPage(ProtocolPage);
    MiscPage->SetBackPage(MidiPage);
    MiscPage->SetNextPage(NamePage);
    NamePage->SetBackPage(MiscPage);
    NamePage->SetNextPage(CompletePage);
    CompletePage->SetBackPage(NamePage);
    ProtocolChange();

    // Only Finish applies anything.
    Pages->SetOnFinish([this](QObject*) { FFinished = true; });
}

TelWizardPage* TOstrelWizard::MakePage(const QString& Name, const QString& Title)
{
    auto* Page = new TelWizardPage;
    Page->setObjectName(Name);
    Page->Title = Title;
    // Adds the page to the wizard's page list, which the Next and Back links move through.
    Pages->Add(Page);
    return Page;
}

QString TOstrelWizard::ProtocolText() const
{
    return ProtocolCombo->currentText();
}

void TOstrelWizard::FormShow()
{
    TelWizard::FormShow();
    // The explicit ProtocolChange covers the case where the index was already SDS, since
    // setCurrentIndex then emits no change signal.
    ProtocolCombo->setCurrentIndex(SdsProtocol);
    ProtocolChange();
    // MidiInputID, MidiOutputID and the wave IDs preselect the devices already configured.
    FillDeviceList(*cmbInput, TMidiInput::DeviceNames(), MidiInputID);
    FillDeviceList(*cmbOutput, TMidiOutput::DeviceNames(), MidiOutputID);
    FillWaveList(ComboWave, plat::WaveOutGetNumDevs(), WaveOutputProductName, WaveOutputID);
    FillWaveList(InputCombo, plat::WaveInGetNumDevs(), WaveInputProductName, WaveInputID);
    // A folder passed in or typed is kept; a guess fills only an empty box.
    if (VSTPathEdit != nullptr && VSTPathEdit->text().isEmpty())
        VSTPathEdit->setText(GuessVSTFolder());
}

void TOstrelWizard::ProtocolChange()
{
    const QString Text = ProtocolText();
    // A protocol whose name contains both "SCSI" and "MIDI" runs Protocol, SCSI, MIDI, Misc; one
    // with only "SCSI" skips the MIDI page.
    ProtocolPage->SetNextPage(Text.contains(QStringLiteral("SCSI")) ? ScsiPage : MidiPage);
    ScsiPage->SetNextPage(Text.contains(QStringLiteral("MIDI")) ? MidiPage : MiscPage);
}

void TOstrelWizard::MidiPageEnter()
{
    const bool Sds = ProtocolCombo->currentIndex() == SdsProtocol;
    // The input, channel and open-loop controls apply only to the SDS protocol and are greyed out
    // for every other protocol.
    for (QWidget* Control : std::initializer_list<QWidget*>{MidiInputLabel, cmbInput, ChannelLabel, ChannelUpDown, OpenLoopBox})
        Control->setEnabled(Sds);
    NoMidiPortsLabel->setText(MissingMidiPortsText(ProtocolType())
                              + QStringLiteral(" Connect a MIDI interface, or go Back and choose another protocol."));
    NoMidiPortsLabel->setVisible(!MidiPortsChosen());
    ReportMissingMidiSystem();
}

const TSamplerTypeInfo& TOstrelWizard::ProtocolType() const
{
    // The clamp keeps an empty or out-of-range index (such as -1) inside SamplerTypes.
    return SamplerTypes[std::clamp(ProtocolCombo->currentIndex(), 0, SamplerTypeCount - 1)];
}

// The ports the protocol uses are there: the output always, the input for the Sample Dump Standard.
bool TOstrelWizard::MidiPortsChosen() const
{
    // The :: qualifier calls the free function with the same name, not this member.
    return ::MidiPortsChosen(ProtocolType(), *cmbInput, *cmbOutput);
}

void TOstrelWizard::SkipClick()
{
    // No profile, whatever was filled in before Back led here.
    FProfileMade = false;
    // Back from the completion page then returns to the profile page instead of the name page that
    // was skipped.
    CompletePage->SetBackPage(SamplerProfilePage);
    ShowPage(CompletePage);
}

void TOstrelWizard::VSTBrowseClick()
{
    // The wizard is disabled while the folder browser runs, so it takes no input until the browser
    // returns.
    setEnabled(false);
    QString Folder;
    if (BrowseForFolder(this, QStringLiteral("Select VST path:"), Folder))
        VSTPathEdit->setText(Folder);
    setEnabled(true);
}

void TOstrelWizard::CDBrowseClick()
{
    QString Folder;
    if (!BrowseForFolder(this, QStringLiteral("Select extraction path:"), Folder))
        return;
    // A trailing slash is added, e.g. "/home/u/cd" becomes "/home/u/cd/"; the VST path gets no
    // slash.
    if (!Folder.endsWith(u'/'))
        Folder += u'/';
    CDPathEdit->setText(Folder);
}

TWizardResults TOstrelWizard::GetResults() const
{
    TWizardResults Results;
    Results.Finished = FFinished;
    Results.ProfileMade = FProfileMade;
    if (!FFinished)
        return Results;
    // This undoes the one-entry shift of FillWaveList, and std::max keeps an empty list's -1 index
    // from going below WAVE_MAPPER.
    Results.WaveInputID = std::max(InputCombo->currentIndex() - 1, plat::WAVE_MAPPER);
    Results.WaveOutputID = std::max(ComboWave->currentIndex() - 1, plat::WAVE_MAPPER);
    // Without the folder page, the folder passed to the constructor is returned unchanged.
    Results.VSTFolder = VSTPathEdit != nullptr ? VSTPathEdit->text() : FVSTFolder;
    Results.CDFolder = CDPathEdit != nullptr ? CDPathEdit->text() : FCDFolder;
    // Device choices are returned even when no profile was made; the profile fields are filled
    // only after the name page was passed with Next.
    if (!FProfileMade)
        return Results;
    const QString Protocol = ProtocolText();
    Results.ProfileName = ProfileNameEdit->text();
    TSamplerProfile& Profile = Results.Profile;
    Profile.MidiInputDevice = ProfileIndexByte(ChosenDevice(*cmbInput));
    Profile.MidiOutputDevice = ProfileIndexByte(ChosenDevice(*cmbOutput));
    Profile.ScsiHostAdapter = ProfileIndexByte(ChosenDevice(*cmbHaid));
    Profile.ScsiTarget = ProfileIndexByte(ChosenDevice(*cmbDevice));
    Profile.SysexDeviceId = quint8(SysexIdUpDown->value());
    Profile.MidiChannel = quint8(ChannelUpDown->value());
    Profile.OpenLoop = OpenLoopBox->isChecked() ? 1 : 0;
    // SCSI and MIDI use are taken from the protocol's name, the same test ProtocolChange uses to
    // route the pages.
    Profile.ScsiUsed = Protocol.contains(QStringLiteral("SCSI")) ? 1 : 0;
    Profile.MidiOutUsed = Protocol.contains(QStringLiteral("MIDI")) ? 1 : 0;
    Profile.SamplerType = ProfileIndexByte(ProtocolCombo->currentIndex());
    Profile.Reserved = {0, 0};
    Profile.SampleNumberOffset = OffsetUpDown->value();
    return Results;
}
