// The configuration wizard: the pages each sampler protocol leads through and back, the profile name
// rule, what Finish applies and stores (on fresh settings too), that Cancel and Skip apply no more than
// they should, devices that are gone, and the cut edition's pages.

#include "tests/shell/ShellFixture.h"

#include "platform/aspi/SimulatedScsiBus.h"
#include "platform/midi/LoopbackMidi.h"
#include "platform/registry/Registry.h"
#include "sampler/MidiSystemNotice.h"
#include "sampler/SamplerProfile.h"
#include "sampler/ui/ProfileManagerDialog.h"
#include "shell/ClipboardImage.h"
#include "shell/HostDialogRunner.h"
#include "shell/OstrelWizard.h"
#include "tests/peers/scsi/SpcInquiry.h"
#include "tests/peers/scsi/StandardTarget.h"
#include "tests/support/ScopedEnvironment.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>

namespace {

// Two MIDI ports, "Alpha" and "Beta", for the life of the object.
class TwoMidiPorts {
public:
    TwoMidiPorts()
    {
        for (const char* Name : {"Alpha", "Beta"}) {
            FPeers.push_back(std::make_shared<plat::LoopbackMidiPeer>(QString::fromLatin1(Name)));
            plat::AddLoopbackMidiPeer(FPeers.back());
        }
    }
    ~TwoMidiPorts()
    {
        for (const auto& Peer : FPeers)
            plat::RemoveLoopbackMidiPeer(Peer);
    }

private:
    std::vector<std::shared_ptr<plat::LoopbackMidiPeer>> FPeers;
};

// What a user does on the pages while walking forward with Next up to the last page: the protocol
// chosen, the second SCSI device and the second MIDI output where there are two, channel 5 and open loop where they are
// enabled, offset -1, sysex id 3 and the name "Mine".
struct TWalk {
    QStringList Titles;           // every page entered, in order
    bool MidiInputEnabled = false;  // as the MIDI page showed it (when it was entered)
    QString SecondCaption;
};

// Walks forward from the current page, acting on each page as it is entered, and stops on the page
// whose NextPage is null without clicking Next, so the caller decides whether to Finish or Cancel.
// If Next stays disabled, the same page is entered again and again until the 20-step cap. Titles
// then repeats that page's title and the walk ends there.
TWalk WalkToTheEnd(TOstrelWizard& W, int Protocol)
{
    TWalk Walk;
    // A null CurrentPage also ends the walk; the cap of 20 keeps a page that never advances from
    // looping forever.
    for (int Step = 0; Step < 20 && W.CurrentPage() != nullptr; ++Step) {
        TelWizardPage* Page = W.CurrentPage();
        Walk.Titles << Page->Title;
        // Step 1 is the page reached by the first Next, so this records the caption of the second
        // page.
        if (Step == 1)
            Walk.SecondCaption = W.windowTitle();
        if (Page == W.ProtocolPage)
            W.ProtocolCombo->setCurrentIndex(Protocol);
        if (Page == W.ScsiPage && W.cmbDevice->count() > 1)
            W.cmbDevice->setCurrentIndex(1);
        if (Page == W.MidiPage) {
            Walk.MidiInputEnabled = W.cmbInput->isEnabled();
            if (W.cmbOutput->count() > 1)
                W.cmbOutput->setCurrentIndex(1);
            if (W.ChannelUpDown->isEnabled())
                W.ChannelUpDown->setValue(5);
            if (W.OpenLoopBox->isEnabled())
                W.OpenLoopBox->setChecked(true);
        }
        if (Page == W.MiscPage) {
            W.OffsetUpDown->setValue(-1);
            W.SysexIdUpDown->setValue(3);
        }
        if (Page == W.NamePage)
            W.ProfileNameEdit->setText(QStringLiteral("Mine"));
        // Breaking before the click leaves the last page current, so Next still reads "&Finish"
        // for the caller.
        if (Page->NextPage() == nullptr)
            break;
        W.BNext->click();
    }
    return Walk;
}

// Clicks Back while it is enabled and records the page landed on each time, so the starting page's
// title is never in the list and the first page's title is always last.
QStringList WalkBack(TOstrelWizard& W)
{
    QStringList Titles;
    for (int Step = 0; Step < 20 && W.BBack->isEnabled(); ++Step) {
        W.BBack->click();
        Titles << W.CurrentPage()->Title;
    }
    return Titles;
}

// Installs a runner that shows the wizard and lets Play act on it; counts the runs.
void PlayWizard(int& Runs, std::function<void(TOstrelWizard&)> Play)
{
    // Runs is captured by reference and must outlive the runner; the fixture's TearDown clears the
    // runner, so it is never called after the test's locals are gone. What the lambda returns is
    // what Execute reports.
    SetHostDialogRunner([&Runs, Play](QDialog& Dialog) {
        auto* W = dynamic_cast<TOstrelWizard*>(&Dialog);
        if (W == nullptr) {
            // Any other dialog, such as a message box, fails the test and is treated as not
            // finished.
            ADD_FAILURE() << "another dialog than the wizard: " << Dialog.windowTitle().toStdString();
            return false;
        }
        ++Runs;
        W->show();
        Play(*W);
        // The result is read after Play, so only a Finish clicked inside Play counts as accepted.
        const bool Finished = W->result() == QDialog::Accepted;
        W->hide();
        return Finished;
    });
}

// Chooses the profiles key by comparing the edition's address. It opens the key without creating
// it, so reading never leaves a key behind, and it gives an empty array when the key cannot be
// opened.
QByteArray StoredProfile(const TEdition& Edition, const QString& Name)
{
    plat::TRegistry Key(plat::HKEY_LOCAL_MACHINE);
    const QString Path = QString::fromUtf16(&Edition == &CorvaneEdition ? CorvaneSamplerProfilesKey
                                                                         : OstrelSamplerProfilesKey);
    return Key.OpenKey(QStringLiteral("\\") + Path, false) ? Key.ReadBinaryData(Name) : QByteArray();
}

// Uses the same key choice as StoredProfile; it only checks for the key and never creates it.
bool ProfilesKeyExists(const TEdition& Edition)
{
    plat::TRegistry Key(plat::HKEY_LOCAL_MACHINE);
    return Key.KeyExists(QStringLiteral("\\") +
                         QString::fromUtf16(&Edition == &CorvaneEdition ? CorvaneSamplerProfilesKey
                                                                         : OstrelSamplerProfilesKey));
}

// The titles before the sampler pages on every protocol path of the full edition; the cut edition
// has no VST or CD page, as its own test lists.
const QStringList FrontPages{"Welcome", "Audio Device Selection", "VST Path", "CD ripper path", "Sampler Profile",
                             "Protocol Selection"};

}  // namespace

class ConfigurationWizardTest : public ShellTest {
public:
    // The runner is cleared before the base teardown, so later dialogs are not sent to a lambda
    // that holds this test's stack references.
    void TearDown() override
    {
        SetHostDialogRunner({});
        ShellTest::TearDown();
    }
};

// One protocol's expected path: its combo index, the pages between "Protocol Selection" and
// "Profile Name", whether the MIDI input list is enabled, and the finished profile bytes.
struct ProtocolPath {
    const char* Name;
    int Protocol;
    QStringList SamplerPages;  // after "Protocol Selection", up to "Profile Name"
    bool MidiInputEnabled;
    QByteArray Profile;        // the 16 bytes GetResults gives
};

// Makes gtest print the case name instead of the raw bytes of the struct.
void PrintTo(const ProtocolPath& Path, std::ostream* Out)
{
    *Out << Path.Name;
}

class WizardProtocolPathTest : public ConfigurationWizardTest, public ::testing::WithParamInterface<ProtocolPath> {};

TEST_P(WizardProtocolPathTest, NextFollowsTheProtocolBackRetracesItAndFinishGivesTheProfile)
{
    const ProtocolPath& Path = GetParam();
    TwoMidiPorts Ports;
    TWalk Walk;
    QStringList Back;
    int Runs = 0;
    PlayWizard(Runs, [&](TOstrelWizard& W) {
        Walk = WalkToTheEnd(W, Path.Protocol);
        EXPECT_EQ(W.BNext->text(), "&Finish");
        Back = WalkBack(W);
        // Forward again to the end, then Finish.
        WalkToTheEnd(W, Path.Protocol);
        W.BNext->click();
    });
    // Two SCSI device strings, so WalkToTheEnd's choice of index 1 picks the second one; a single
    // adapter is listed.
    TOstrelWizard Wizard(nullptr, {"ID:0 No Device Found", "ID:1 YAMAHA A3000"}, {"Adapter 0"}, QString(), QString());
    EXPECT_TRUE(Wizard.Execute());
    ASSERT_EQ(Runs, 1);

    // For SampleDump this makes 10 titles: 6 front pages, "MIDI devices", "Miscellaneous Sampler
    // Options", "Profile Name" and "Configuration Complete".
    const QStringList Expected = FrontPages + Path.SamplerPages + QStringList{"Profile Name", "Configuration Complete"};
    EXPECT_EQ(Walk.Titles, Expected);
    EXPECT_EQ(Walk.SecondCaption, "Configuration Wizard - Audio Device Selection");
    EXPECT_EQ(Walk.MidiInputEnabled, Path.MidiInputEnabled);
    // WalkBack starts on the last page, so the expected back path is the forward path reversed
    // with its first entry, "Configuration Complete", removed. For SampleDump that leaves 9
    // titles, from "Profile Name" down to "Welcome".
    QStringList Retraced = Expected;
    std::reverse(Retraced.begin(), Retraced.end());
    Retraced.removeFirst();
    EXPECT_EQ(Back, Retraced);

    const TWizardResults Results = Wizard.GetResults();
    EXPECT_TRUE(Results.Finished);
    EXPECT_TRUE(Results.ProfileMade);
    EXPECT_EQ(Results.ProfileName, "Mine");
    EXPECT_EQ(Results.Profile.ToBytes(), Path.Profile);
}

// Protocol values are ProtocolCombo indices. Only index 0 leaves the MIDI input list enabled.
// QByteArray::fromHex skips the spaces in the hex strings.
INSTANTIATE_TEST_SUITE_P(
    Protocols, WizardProtocolPathTest,
    ::testing::Values(
        ProtocolPath{"SampleDump", 0, {"MIDI devices", "Miscellaneous Sampler Options"}, true,
                     QByteArray::fromHex("00010000030501000100 0000 ffffffff")},
        ProtocolPath{"Smdi", 1, {"SCSI devices", "Miscellaneous Sampler Options"}, false,
                     QByteArray::fromHex("00000001030100010001 0000 ffffffff")},
        ProtocolPath{"YamahaA3000", 2, {"SCSI devices", "MIDI devices", "Miscellaneous Sampler Options"}, false,
                     QByteArray::fromHex("00010001030100010102 0000 ffffffff")}),
    [](const auto& Info) { return std::string(Info.param.Name); });

// The walk jumps to MiscPage with ShowPage. A click on Next while the name is empty must leave
// NamePage current. Because the wizard is never finished, Execute returns false and no profile is
// made.
TEST_F(ConfigurationWizardTest, AnEmptyProfileNameKeepsNextDisabled)
{
    int Runs = 0;
    PlayWizard(Runs, [](TOstrelWizard& W) {
        W.ShowPage(W.MiscPage);
        W.BNext->click();
        ASSERT_EQ(W.CurrentPage(), W.NamePage);
        EXPECT_FALSE(W.BNext->isEnabled());
        W.BNext->click();
        EXPECT_EQ(W.CurrentPage(), W.NamePage);
        W.ProfileNameEdit->setText(QStringLiteral("S"));
        EXPECT_TRUE(W.BNext->isEnabled());
        W.ProfileNameEdit->clear();
        EXPECT_FALSE(W.BNext->isEnabled());
    });
    TOstrelWizard Wizard(nullptr, {}, {}, QString(), QString());
    EXPECT_FALSE(Wizard.Execute());
    EXPECT_EQ(Runs, 1);
    EXPECT_FALSE(Wizard.GetResults().ProfileMade);
}

// The profiles key is deleted first, so Finish has to create it and not just write into an
// existing one.
TEST_F(ConfigurationWizardTest, FinishOnFreshSettingsAppliesTheDevicesAndFoldersAndStoresTheProfile)
{
    ASSERT_TRUE(Start());
    {
        plat::TRegistry Key(plat::HKEY_LOCAL_MACHINE);
        Key.DeleteKey(QStringLiteral("\\") + QString::fromUtf16(OstrelSamplerProfilesKey));
    }
    ASSERT_FALSE(ProfilesKeyExists(OstrelEdition)) << "fresh settings have no profiles key";
    const QString VSTFolder = TestDir() + QStringLiteral("/vst");
    int Runs = 0;
    PlayWizard(Runs, [&](TOstrelWizard& W) {
        W.BNext->click();
        // Combo index 1 arrives as WaveDeviceID 0. The devices-gone test shows that index 0
        // ("Sound Mapper") gives -1.
        W.ComboWave->setCurrentIndex(1);
        W.InputCombo->setCurrentIndex(1);
        W.BNext->click();
        W.VSTPathEdit->setText(VSTFolder);
        W.BNext->click();
        W.CDPathEdit->setText(QStringLiteral("/tmp/rips/"));
        W.BNext->click();
        // Protocol 1 takes the SCSI path. The click after the walk is Finish.
        WalkToTheEnd(W, 1);
        W.BNext->click();
    });
    MainForm->ShowWiz();
    ASSERT_EQ(Runs, 1);
    EXPECT_EQ(StoredProfile(OstrelEdition, "Mine"), QByteArray::fromHex("ffff0000030100010001 0000 ffffffff"))
        << "no MIDI ports: the MIDI bytes say nothing was chosen; the SCSI lists hold the one item without an adapter";
    // Both lists were set to index 1, so both ids come out as 0.
    EXPECT_EQ(MainForm->WaveDeviceID, 0);
    EXPECT_EQ(MainForm->WaveInputDeviceID, 0);
    EXPECT_EQ(MainForm->VSTPath, VSTFolder);
    EXPECT_EQ(MainForm->CDExtractPath, "/tmp/rips/");
}

// Writes fail only once they are armed, just before Finish, so the walk itself is unaffected. The
// faults are reset right after ShowWiz so later tests can write again.
TEST_F(ConfigurationWizardTest, AProfileTheRegistryRefusesIsReported)
{
    TwoMidiPorts Ports;
    ASSERT_TRUE(Start());
    int Runs = 0;
    PlayWizard(Runs, [](TOstrelWizard& W) {
        WalkToTheEnd(W, 0);
        plat::RegistryFaults::FailWritesFrom(1);
        W.BNext->click();
    });
    // The error box must be scripted before ShowWiz, because Finish shows it while the wizard is
    // running.
    ScriptedMessages Boxes;
    Boxes.Expect("The sampler profile \"Mine\" could not be stored!", plat::mtError, plat::mbOK, plat::mrOk);
    MainForm->ShowWiz();
    plat::RegistryFaults::Reset();
    EXPECT_EQ(Runs, 1);
    // A refused write leaves no profile behind under the name.
    EXPECT_TRUE(StoredProfile(OstrelEdition, "Mine").isEmpty());
}

struct CancelCase {
    const char* Name;
    std::function<void(TOstrelWizard&)> Play;
};

void PrintTo(const CancelCase& Case, std::ostream* Out)
{
    *Out << Case.Name;
}

class WizardCancelTest : public ConfigurationWizardTest, public ::testing::WithParamInterface<CancelCase> {};

// Old folders are set first, and the wizard's pages change the output device and VST folder before
// Cancel. None of these changes may reach the main form, and no profile may be stored.
TEST_P(WizardCancelTest, CancelChangesNothing)
{
    ASSERT_TRUE(Start());
    MainForm->VSTPath = QStringLiteral("/old/vst");
    MainForm->CDExtractPath = QStringLiteral("/old/cd/");
    // Saved because the wizard picks a different output index, so Cancel must leave this value as
    // it was.
    const qint32 Output = MainForm->WaveDeviceID;
    int Runs = 0;
    // Play is copied out of the parameter, so the runner does not depend on GetParam at call time.
    PlayWizard(Runs, [Play = GetParam().Play](TOstrelWizard& W) {
        W.BNext->click();
        W.ComboWave->setCurrentIndex(1);
        W.BNext->click();
        W.VSTPathEdit->setText(QStringLiteral("/new/vst"));
        Play(W);
        // Both ways must end on the complete page, so Cancel is tested from the same place as
        // Finish.
        ASSERT_EQ(W.CurrentPage(), W.CompletePage);
        W.BCancel->click();
        EXPECT_EQ(W.result(), QDialog::Rejected);
    });
    MainForm->ShowWiz();
    EXPECT_EQ(Runs, 1);
    EXPECT_EQ(MainForm->VSTPath, "/old/vst");
    EXPECT_EQ(MainForm->CDExtractPath, "/old/cd/");
    EXPECT_EQ(MainForm->WaveDeviceID, Output);
    EXPECT_TRUE(StoredProfile(OstrelEdition, "Mine").isEmpty());
}

INSTANTIATE_TEST_SUITE_P(
    Ways, WizardCancelTest,
    ::testing::Values(CancelCase{"OnTheLastPage", [](TOstrelWizard& W) { WalkToTheEnd(W, 1); }},
                      CancelCase{"AfterSkip",
                                 [](TOstrelWizard& W) {
                                     // Skip from the sampler profile page jumps straight to the
                                     // complete page.
                                     W.ShowPage(W.SamplerProfilePage);
                                     W.SkipButton->click();
                                 }}),
    [](const auto& Info) { return std::string(Info.param.Name); });

TEST_F(ConfigurationWizardTest, SkipThenFinishAppliesDevicesAndFoldersButNoProfileAndBackLeadsToTheSkippedPage)
{
    ASSERT_TRUE(Start());
    int Runs = 0;
    PlayWizard(Runs, [](TOstrelWizard& W) {
        // Picks output index 1, then names a profile through a full walk, so the later Skip has
        // something to drop.
        W.ShowPage(W.AudioPage);
        W.ComboWave->setCurrentIndex(1);
        // A profile named on an earlier pass is dropped by Skip.
        WalkToTheEnd(W, 0);
        W.ShowPage(W.SamplerProfilePage);
        W.SkipButton->click();
        EXPECT_EQ(W.CurrentPage(), W.CompletePage);
        EXPECT_EQ(W.BNext->text(), "&Finish");
        // Back after Skip returns to the page Skip was pressed on, not to the last sampler page.
        W.BBack->click();
        EXPECT_EQ(W.CurrentPage(), W.SamplerProfilePage);
        W.SkipButton->click();
        // Skip again, then Finish.
        W.BNext->click();
    });
    // Set before ShowWiz, so the folder page shows this value and Finish writes it back unchanged.
    MainForm->VSTPath = QStringLiteral("/kept/vst");
    MainForm->ShowWiz();
    EXPECT_EQ(Runs, 1);
    EXPECT_EQ(MainForm->VSTPath, "/kept/vst") << "finished: the folder as the page showed it";
    EXPECT_EQ(MainForm->WaveDeviceID, 0);
    // Skip drops the named profile, so not even the profiles key is created.
    EXPECT_FALSE(ProfilesKeyExists(OstrelEdition));
}

// Without MIDI ports the lists say so and a protocol that uses MIDI goes no further than the MIDI page;
// with ports the same page goes on.
TEST_F(ConfigurationWizardTest, WithoutMidiPortsNoMidiProfileCanBeFinished)
{
    // A TwoMidiPorts object lives only for its own iteration, so the first pass sees no ports.
    for (const bool WithPorts : {false, true}) {
        std::unique_ptr<TwoMidiPorts> Ports = WithPorts ? std::make_unique<TwoMidiPorts>() : nullptr;
        // Both protocols use the MIDI page: 0 as SampleDump and 2 as YamahaA3000.
        for (const int Protocol : {0, 2}) {
            SCOPED_TRACE(testing::Message() << "protocol " << Protocol << (WithPorts ? " with ports" : " without ports"));
            int Runs = 0;
            PlayWizard(Runs, [&](TOstrelWizard& W) {
                const TWalk Walk = WalkToTheEnd(W, Protocol);
                EXPECT_TRUE(Walk.Titles.contains("MIDI devices"));
                if (WithPorts) {
                    EXPECT_EQ(W.CurrentPage(), W.CompletePage);
                    EXPECT_EQ(W.cmbInput->itemText(0), "Alpha");
                    W.BNext->click();
                    return;
                }
                // Without ports, Next stays disabled, so the walk stops on the MIDI page.
                ASSERT_EQ(W.CurrentPage(), W.MidiPage);
                EXPECT_FALSE(W.BNext->isEnabled());
                EXPECT_TRUE(W.NoMidiPortsLabel->isVisible());
                for (const QComboBox* List : {W.cmbInput, W.cmbOutput}) {
                    ASSERT_EQ(List->count(), 1);
                    EXPECT_EQ(List->itemText(0), "No devices found");
                }
                W.BNext->click();
                EXPECT_EQ(W.CurrentPage(), W.MidiPage);
                // Cancel, so Execute returns false and no profile is made in the portless pass.
                W.BCancel->click();
            });
            TOstrelWizard Wizard(nullptr, {"ID:1 YAMAHA A3000"}, {"Adapter 0"}, QString(), QString());
            EXPECT_EQ(Wizard.Execute(), WithPorts);
            ASSERT_EQ(Runs, 1);
            EXPECT_EQ(Wizard.GetResults().ProfileMade, WithPorts);
        }
    }
}

TEST_F(ConfigurationWizardTest, TheMidiPageTellsOnceThatThereIsNoMidiSystem)
{
    TScopedEnvironment NoMidi("QUORVEL_MIDI", QStringLiteral("none"));
    const QString Notice = QStringLiteral("No MIDI system found: neither a JACK server nor the ALSA sequencer answers.");
    bool Due = true;
    // std::exchange returns true only on the first call and clears Due, so the source gives the
    // notice once and an empty string after that.
    SetMidiSystemNoticeSource([&] { return std::exchange(Due, false) ? Notice : QString(); });
    ScriptedMessages Boxes;
    int Runs = 0;
    PlayWizard(Runs, [&](TOstrelWizard& W) {
        // A protocol without MIDI never shows the MIDI page.
        EXPECT_FALSE(WalkToTheEnd(W, 1).Titles.contains("MIDI devices"));
        WalkBack(W);
        Boxes.Expect(Notice, plat::mtWarning, plat::mbOK, plat::mrOk);
        WalkToTheEnd(W, 0);
        ASSERT_EQ(W.CurrentPage(), W.MidiPage);
        Boxes.VerifyAllShown();
        // Leaving and re-entering the MIDI page must not show the notice again; the source now
        // returns an empty string.
        W.BBack->click();
        W.BNext->click();
        EXPECT_EQ(W.CurrentPage(), W.MidiPage);
        W.BCancel->click();
    });
    TOstrelWizard Wizard(nullptr, {"ID:1 SAMPLER"}, {"Adapter 0"}, QString(), QString());
    EXPECT_FALSE(Wizard.Execute());
    EXPECT_EQ(Runs, 1);
    // Clears the source so later tests see no notice.
    SetMidiSystemNoticeSource({});
}

// The stored ids name devices that do not exist. Output 7 and input -5 fall back to index 0
// ("Sound Mapper") and come out as -1. MIDI input 9 falls back to the first port, Alpha, while
// output 1 still names Beta and stays chosen.
TEST_F(ConfigurationWizardTest, DevicesThatAreGoneChooseTheDefaultDeviceAndTheFirstPort)
{
    TwoMidiPorts Ports;
    int Runs = 0;
    TWizardResults Results;
    PlayWizard(Runs, [](TOstrelWizard& W) {
        EXPECT_EQ(W.ComboWave->currentIndex(), 0);
        EXPECT_EQ(W.InputCombo->currentIndex(), 0);
        EXPECT_EQ(W.ComboWave->itemText(0), "Sound Mapper");
        EXPECT_EQ(W.cmbInput->currentText(), "Alpha");
        EXPECT_EQ(W.cmbOutput->currentText(), "Beta") << "a port that is there stays chosen";
        W.ShowPage(W.CompletePage);
        W.BNext->click();
    });
    TOstrelWizard Wizard(nullptr, {}, {}, QString(), QString());
    // Set between construction and Execute; the pages read them when the wizard runs.
    Wizard.WaveOutputID = 7;
    Wizard.WaveInputID = -5;
    Wizard.MidiInputID = 9;
    Wizard.MidiOutputID = 1;
    EXPECT_TRUE(Wizard.Execute());
    Results = Wizard.GetResults();
    EXPECT_TRUE(Results.Finished);
    EXPECT_EQ(Results.WaveOutputID, -1);
    EXPECT_EQ(Results.WaveInputID, -1);
}

TEST_F(ConfigurationWizardTest, TheVSTFolderIsGuessedOnlyWhenNoneIsSet)
{
    const QString Listed = TestDir() + QStringLiteral("/listed");
    ASSERT_TRUE(QDir().mkpath(Listed));
    // The first entry of the colon-separated list does not exist, so the guess skips it and takes
    // the second.
    TScopedEnvironment Path("VST_PATH", TestDir() + QStringLiteral("/missing:") + Listed);
    TScopedEnvironment Home("HOME", TestDir());
    EXPECT_EQ(GuessVSTFolder(), Listed) << "the first folder of $VST_PATH that exists";

    plat::TRegistry Key(plat::HKEY_LOCAL_MACHINE);
    ASSERT_TRUE(Key.OpenKey(QStringLiteral("\\Software\\VST"), true));
    // Once the settings key holds a plugins path, it wins over VST_PATH.
    Key.WriteString(QStringLiteral("VSTPluginsPath"), QStringLiteral("/from/settings"));
    EXPECT_EQ(GuessVSTFolder(), "/from/settings");

    int Runs = 0;
    QStringList Shown;
    // The runner returns false, so each Execute only records what the VST edit showed.
    PlayWizard(Runs, [&](TOstrelWizard& W) { Shown << W.VSTPathEdit->text(); });
    TOstrelWizard Empty(nullptr, {}, {}, QString(), QString());
    Empty.Execute();
    // The last constructor argument is the VST folder; when it is set, it is shown instead of the
    // guess.
    TOstrelWizard Set(nullptr, {}, {}, QString(), QStringLiteral("/mine"));
    Set.Execute();
    EXPECT_EQ(Shown, (QStringList{"/from/settings", "/mine"}));
}

TEST_F(ConfigurationWizardTest, TheCutEditionHasNoInputListAndNoFolderPagesAndAppliesOutputAndProfileOnly)
{
    // The input id is set to -1 first, so a changed input selection would be visible.
    ASSERT_TRUE(Start(CorvaneEdition));
    MainForm->WaveInputDeviceID = -1;
    int Runs = 0;
    TWalk Walk;
    PlayWizard(Runs, [&](TOstrelWizard& W) {
        EXPECT_EQ(W.VSTPage, nullptr);
        EXPECT_EQ(W.CDPage, nullptr);
        W.BNext->click();
        EXPECT_TRUE(W.InputCombo->isHidden());
        EXPECT_FALSE(W.ComboWave->isHidden());
        W.ComboWave->setCurrentIndex(1);
        // The input list is hidden but still set to index 1; WaveInputDeviceID must stay -1
        // because the cut edition applies no input.
        W.InputCombo->setCurrentIndex(1);
        // Goes back to Welcome, so the walk records titles from the start.
        W.ShowPage(W.WelcomePage);
        Walk = WalkToTheEnd(W, 1);
        W.BNext->click();
    });
    MainForm->ShowWiz();
    ASSERT_EQ(Runs, 1);
    EXPECT_EQ(Walk.Titles, (QStringList{"Welcome", "Audio Device Selection", "Sampler Profile", "Protocol Selection",
                                        "SCSI devices", "Miscellaneous Sampler Options", "Profile Name",
                                        "Configuration Complete"}));
    EXPECT_EQ(MainForm->WaveDeviceID, 0);
    EXPECT_EQ(MainForm->WaveInputDeviceID, -1);
    // The cut edition stores the profile under its own key, and the full edition's key stays
    // absent.
    EXPECT_EQ(StoredProfile(CorvaneEdition, "Mine").size(), SamplerProfileSize);
    EXPECT_FALSE(ProfilesKeyExists(OstrelEdition));
}

TEST_F(ConfigurationWizardTest, TheHelpMenuRunsTheWizard)
{
    ASSERT_TRUE(Start());
    int Runs = 0;
    PlayWizard(Runs, [](TOstrelWizard& W) { EXPECT_EQ(W.windowTitle(), "Configuration Wizard - Welcome"); });
    MainForm->ConfigWizardItemClick();
    EXPECT_EQ(Runs, 1);
}

// One runner serves both kinds of dialog. Each file dialog is accepted with Chosen selected. The
// wizard's own run calls both browse handlers directly and then returns false.
TEST_F(ConfigurationWizardTest, BrowseFillsTheFolderEditsAndTheExtractionFolderEndsWithASeparator)
{
    const QString Chosen = TestDir() + QStringLiteral("/chosen");
    ASSERT_TRUE(QDir().mkpath(Chosen));
    QStringList Titles;
    bool EnabledWhileBrowsing = true;
    TOstrelWizard* Shown = nullptr;
    SetHostDialogRunner([&](QDialog& Dialog) {
        if (auto* Browser = qobject_cast<QFileDialog*>(&Dialog)) {
            Titles << Dialog.windowTitle();
            // Only the first dialog, the VST one, records whether the wizard was enabled. Shown is
            // already set because the file dialogs open from inside the wizard's run.
            if (Titles.size() == 1)
                EnabledWhileBrowsing = Shown->isEnabled();
            Browser->setDirectory(TestDir());
            Browser->selectFile(Chosen);
            return true;
        }
        Shown = dynamic_cast<TOstrelWizard*>(&Dialog);
        Shown->show();
        Shown->VSTBrowseClick();
        Shown->CDBrowseClick();
        return false;
    });
    TOstrelWizard Wizard(nullptr, {}, {}, QString(), QString());
    Wizard.Execute();
    EXPECT_EQ(Titles, (QStringList{"Select VST path:", "Select extraction path:"}));
    EXPECT_FALSE(EnabledWhileBrowsing) << "the wizard takes no input while the VST folder is browsed";
    EXPECT_TRUE(Wizard.isEnabled());
    EXPECT_EQ(Wizard.VSTPathEdit->text(), Chosen);
    // Only the extraction folder gets a trailing '/'; the VST folder is stored as chosen.
    EXPECT_EQ(Wizard.CDPathEdit->text(), Chosen + QLatin1Char('/'));
}

class WizardAtStartTest : public ConfigurationWizardTest, public ::testing::WithParamInterface<const TEdition*> {};

TEST_P(WizardAtStartTest, AFirstStartOnFreshSettingsShowsTheWizardAndTheNextStartOpensTheFile)
{
    const TEdition& Edition = *GetParam();
    const bool FullEdition = &Edition == &OstrelEdition;
    const QString File = TestDir() + QStringLiteral("/first.wav");
    // Writes a small wave file of a header plus 2000 data bytes, for the start to open.
    ASSERT_TRUE(WriteFileBytes(File, WaveImageHeader(1, 22050, 16, 2000) + QByteArray(2000, '\x10')));
    int Runs = 0;
    QStringList Adapters;
    QStringList Devices;
    PlayWizard(Runs, [&](TOstrelWizard& W) {
        for (int I = 0; I < W.cmbHaid->count(); ++I)
            Adapters << W.cmbHaid->itemText(I);
        for (int I = 0; I < W.cmbDevice->count(); ++I)
            Devices << W.cmbDevice->itemText(I);
        W.ShowPage(W.CompletePage);
        W.BNext->click();
    });
    StartAndShow(Edition, {File});
    // Only the full edition runs the wizard on a first start.
    EXPECT_EQ(Runs, FullEdition ? 1 : 0);
    if (FullEdition) {
        EXPECT_EQ(Adapters, QStringList{"No host adaptor found"}) << "the profile manager's lists";
        EXPECT_EQ(Devices, QStringList{"No host adaptor found"});
        EXPECT_FALSE(FileLoaded) << "the first start is the wizard's";
    } else {
        EXPECT_TRUE(WaitUntil([&] { return FileLoaded && MainForm->DocumentName == File && !MainForm->IsBusy(); }))
            << "without the wizard at start the first start opens the file";
    }
    // Closing the main form, destroying the forms and resetting the shell state stand in for
    // ending the process, so the next start reads only what was stored.
    ASSERT_TRUE(CloseMainForm());
    DestroyApplicationForms();
    ResetShellState();
    // Both editions store the flag as "false" after the first start, whether or not the wizard
    // ran.
    EXPECT_EQ(Value("ShowWizardOnStartup"), "false");

    StartAndShow(Edition, {File});
    EXPECT_TRUE(WaitUntil([&] { return FileLoaded && MainForm->DocumentName == File && !MainForm->IsBusy(); }));
    // Runs was not reset, so an equal count means the second start did not run the wizard.
    EXPECT_EQ(Runs, FullEdition ? 1 : 0) << "the wizard runs by itself only once";
    ASSERT_TRUE(CloseMainForm());
}

// Each case is named after the edition's product.
INSTANTIATE_TEST_SUITE_P(Editions, WizardAtStartTest, ::testing::Values(&OstrelEdition, &CorvaneEdition),
                         [](const auto& Info) { return Info.param->Product().toStdString(); });

TEST_F(ConfigurationWizardTest, WithASCSILayerTheFirstStartRunsTheWizardOnceTheTargetScanHasEnded)
{
    TScopedEnvironment Scsi("QUORVEL_SCSI", QStringLiteral("sim"));
    const int Adapter = plat::SimulatedScsiBus::AddAdapter(QStringLiteral("SIM ADAPTER"));
    // One processor target at id 2 on the simulated adapter.
    plat::SimulatedScsiBus::Attach(Adapter, 2, std::make_shared<ScsiPeers::TStandardTarget>(
                                                   ScsiPeers::ProcessorDevice, "QUORVEL", "SAMPLER 3000", "2.10"));
    int Runs = 0;
    QStringList Devices;
    PlayWizard(Runs, [&](TOstrelWizard& W) {
        for (int I = 0; I < W.cmbDevice->count(); ++I)
            Devices << W.cmbDevice->itemText(I);
        // Protocol 1 is the SCSI-only path: after the SCSI page come Misc, the name page and then
        // the complete page. The last Next is Finish.
        W.ShowPage(W.ProtocolPage);
        W.ProtocolCombo->setCurrentIndex(1);
        W.BNext->click();
        // Index 2 is target 2, as the list holds one entry per target id.
        W.cmbDevice->setCurrentIndex(2);
        W.BNext->click();
        W.BNext->click();
        W.ProfileNameEdit->setText(QStringLiteral("Bus"));
        W.BNext->click();
        W.BNext->click();
    });
    StartAndShow();
    // The wizard runs only after the target scan ends, so the test waits instead of checking right
    // after the start.
    ASSERT_TRUE(WaitUntil([&] { return Runs == 1; }));
    ASSERT_EQ(Devices.size(), 8) << "every target of the adapter, not the scan's placeholder";
    EXPECT_EQ(Devices[2], "ID:2 QUORVEL SAMPLER 3000 2.10 (*)");
    const QByteArray Stored = StoredProfile(OstrelEdition, "Bus");
    ASSERT_EQ(Stored.size(), SamplerProfileSize);
    EXPECT_EQ(Stored.mid(2, 2), QByteArray::fromHex("0002")) << "adapter 0, target 2";
    EXPECT_EQ(Stored.mid(7, 3), QByteArray::fromHex("010001")) << "SCSI, no MIDI, type 1";
    // With the scan ended and everything posted run, nothing is left that could start it again.
    ASSERT_NE(GeneralProfileManagerForm, nullptr);
    ASSERT_FALSE(GeneralProfileManagerForm->ScanRunning());
    // Runs every posted event. If the scan or the wizard were queued again, this would start it.
    DeliverPostedEvents();
    EXPECT_FALSE(GeneralProfileManagerForm->ScanRunning());
    EXPECT_EQ(Runs, 1);
}
