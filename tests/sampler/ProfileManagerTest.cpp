// The profile manager: the SCSI bus scan on the simulated bus, storing and deleting profiles with
// the list positions they keep, loading a profile with its messages, and the wizard's one start.

#include "platform/aspi/SimulatedScsiBus.h"
#include "platform/midi/LoopbackMidi.h"
#include "platform/registry/Registry.h"
#include "sampler/SamplerDrivers.h"
#include "sampler/ui/ProfileList.h"
#include "sampler/ui/ProfileManagerDialog.h"
#include "sampler/ui/ProfileNameDialog.h"
#include "sampler/ui/SampleTransferDialog.h"
#include "sampler/ui/SamplerDialogRunner.h"
#include "tests/peers/scsi/BusyTarget.h"
#include "tests/peers/scsi/RecordingDisk.h"
#include "tests/peers/scsi/SpcInquiry.h"
#include "tests/peers/scsi/StandardTarget.h"
#include "tests/sampler/FakeSamplerHost.h"
#include "tests/sampler/ProfileRegistry.h"
#include "tests/support/ScopedEnvironment.h"
#include "tests/support/ScriptedMessages.h"
#include "tests/support/TestSupport.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>

#include <gtest/gtest.h>

#include <memory>

namespace {

using namespace ScsiPeers;

// Collects a combo box's item texts in order, so whole lists can be compared.
QStringList Items(const QComboBox* List)
{
    QStringList Texts;
    for (int I = 0; I < List->count(); ++I)
        Texts << List->itemText(I);
    return Texts;
}

// A target whose INQUIRY answer stops after the peripheral type: nothing of its names arrives.
class TShortInquiryTarget : public plat::TSimulatedScsiTarget {
public:
    // Ignores the command and its data and returns the same five bytes every time, so a scan reads
    // no names from this target.
    plat::TSimulatedScsiReply Execute(std::span<const quint8>, std::span<const quint8>, std::size_t) override
    {
        plat::TSimulatedScsiReply Reply;
        Reply.DataIn = {DirectAccessDevice, 0, 5, 2, 0};
        return Reply;
    }
};

// Reads a profile's raw bytes. An empty result means the key or the value is missing, which the
// store tests take as not stored.
QByteArray StoredValue(const QString& Name)
{
    plat::TRegistry Registry(plat::HKEY_LOCAL_MACHINE);
    if (!Registry.OpenKey(SamplerProfilesKey, false) || !Registry.ValueExists(Name))
        return {};
    return Registry.ReadBinaryData(Name);
}

class ProfileManagerTest : public ::testing::Test {
protected:
    // Tests replace the dialog runner. Clearing it keeps later tests from answering prompts with a
    // lambda that captured this fixture.
    void TearDown() override { SetSamplerDialogRunner({}); }

    // The form on the simulated bus, its first target scan finished.
    std::unique_ptr<TGeneralProfileManagerForm> MakeOnBus()
    {
        // Constructing the form starts the target scan; waiting for it lets the lists be read
        // complete.
        auto Form = std::make_unique<TGeneralProfileManagerForm>();
        EXPECT_TRUE(WaitUntil([&] { return !Form->ScanRunning(); }));
        return Form;
    }

    // Answers the name prompt with Name (OK) and records the name it was preset with.
    void AnswerNamePrompt(const QString& Name)
    {
        // The runner stands in for running the dialog modally. The reference dynamic_cast throws
        // std::bad_cast if any dialog other than the name prompt comes through. It records the
        // preset name, writes Name and returns Accepted as if OK were pressed.
        SetSamplerDialogRunner([this, Name](QDialog& Dialog) {
            auto& Prompt = dynamic_cast<TPreNameF&>(Dialog);
            PresetNames << Prompt.NameEdit->text();
            Prompt.NameEdit->setText(Name);
            return int(QDialog::Accepted);
        });
    }

    TFakeSamplerHost Host;
    QStringList PresetNames;
};

TEST_F(ProfileManagerTest, ListsEveryTargetOfTheSimulatedBusAndSendsTheDiskNothingButInquiry)
{
    // Selects the simulated SCSI bus for this test's scope only.
    TScopedEnvironment Scsi("QUORVEL_SCSI", QStringLiteral("sim"));
    // Targets sit at IDs 0, 2, 3 and 5. The scan still lists all eight IDs, showing the rest as No
    // Device Found.
    const int Adapter = plat::SimulatedScsiBus::AddAdapter(QStringLiteral("SIMULATED BUS ADAPTER"));
    auto Disk = std::make_shared<TRecordingDisk>();
    plat::SimulatedScsiBus::Attach(Adapter, 0, Disk);
    plat::SimulatedScsiBus::Attach(Adapter, 2, std::make_shared<TStandardTarget>(ProcessorDevice, "QUORVEL", "SAMPLER 3000", "2.10"));
    plat::SimulatedScsiBus::Attach(Adapter, 3, std::make_shared<TShortInquiryTarget>());
    plat::SimulatedScsiBus::Attach(Adapter, 5, std::make_shared<TBusyTarget>());

    auto Form = MakeOnBus();
    EXPECT_TRUE(Form->AspiBound());
    EXPECT_EQ(Form->HostAdapterCount(), 1);
    // The identifier is cut to 14 characters.
    EXPECT_EQ(Items(Form->cmbHaid), QStringList{"ID:0 SIMULATED BUS "});
    EXPECT_EQ(Items(Form->cmbDevice), (QStringList{
                                          "ID:0 ACME SCRATCH DISK 1.00 ",
                                          "ID:1 No Device Found",
                                          "ID:2 QUORVEL SAMPLER 3000 2.10 (*)",
                                          "ID:3    ",  // a short answer shows none of the names before it
                                          "ID:4 No Device Found",
                                          "ID:5 BUSYCO ALWAYS BUSY 0.1 (*)",
                                          "ID:6 No Device Found",
                                          "ID:7 No Device Found",
                                      }));
    // The disk records every operation it receives, and each must be INQUIRY, so the scan sends
    // the disk nothing else.
    for (quint8 Operation : Disk->ReceivedOperations())
        EXPECT_EQ(Operation, Inquiry);
}

TEST_F(ProfileManagerTest, AnAdapterChangeDuringAScanListsTheNewAdaptersTargets)
{
    TScopedEnvironment Scsi("QUORVEL_SCSI", QStringLiteral("sim"));
    const int First = plat::SimulatedScsiBus::AddAdapter(QStringLiteral("FIRST"));
    const int Second = plat::SimulatedScsiBus::AddAdapter(QStringLiteral("SECOND"));
    plat::SimulatedScsiBus::Attach(First, 1, std::make_shared<TStandardTarget>(ProcessorDevice, "ONE", "ON FIRST", "1"));
    plat::SimulatedScsiBus::Attach(Second, 4, std::make_shared<TStandardTarget>(ProcessorDevice, "TWO", "ON SECOND", "2"));

    TGeneralProfileManagerForm Form;
    // The first adapter's scan is still running when the selection moves to the second adapter.
    ASSERT_TRUE(Form.ScanRunning());
    Form.cmbHaid->setCurrentIndex(1);
    // After the change handler runs mid-scan, the finished lists must show the second adapter's
    // targets: ID 4 found and ID 1 empty.
    Form.cmbHaidChange();
    ASSERT_TRUE(WaitUntil([&] { return !Form.ScanRunning(); }));

    EXPECT_EQ(Items(Form.cmbHaid), (QStringList{"ID:0 FIRST", "ID:1 SECOND"}));
    const QStringList Targets = Items(Form.cmbDevice);
    ASSERT_EQ(Targets.size(), 8);
    EXPECT_EQ(Targets[4], "ID:4 TWO ON SECOND 2 (*)");
    EXPECT_EQ(Targets[1], "ID:1 No Device Found");
}

TEST_F(ProfileManagerTest, WithoutAScsiLayerTheListsSayNoAdaptorAndTheWizardRunsOnce)
{
    // With the wizard due and no QUORVEL_SCSI setting, no SCSI layer binds, and the wizard runs
    // once during construction.
    Host.WizardDue = true;
    TGeneralProfileManagerForm Form;
    EXPECT_FALSE(Form.AspiBound());
    EXPECT_EQ(Items(Form.cmbHaid), QStringList{NoHostAdaptorText});
    EXPECT_EQ(Items(Form.cmbDevice), QStringList{NoHostAdaptorText});
    EXPECT_EQ(Host.WizardRuns, 1);
    // The drivers are wired: every type has its driver.
    for (TSamplerClass* Driver : DriverTable)
        EXPECT_NE(Driver, nullptr);
}

TEST_F(ProfileManagerTest, TheWizardStartsAfterTheTargetScanAndNotWhenNoAdapterAnswers)
{
    TScopedEnvironment Scsi("QUORVEL_SCSI", QStringLiteral("sim"));
    Host.WizardDue = true;
    {
        // The simulated bus has no adapter yet. The layer binds but lists only NoHostAdaptorText,
        // and even after the posted events run the wizard never starts.
        TGeneralProfileManagerForm NoAdapter;
        // No target scan was started, so once everything posted has run nothing more comes.
        EXPECT_FALSE(NoAdapter.ScanRunning());
        DeliverPostedEvents();
        EXPECT_TRUE(NoAdapter.AspiBound());
        EXPECT_EQ(Items(NoAdapter.cmbHaid), QStringList{NoHostAdaptorText});
        EXPECT_EQ(Host.WizardRuns, 0);
    }
    plat::SimulatedScsiBus::AddAdapter(QStringLiteral("BUS"));
    // With one adapter, construction starts a scan, and the wizard waits for that scan to finish.
    TGeneralProfileManagerForm Form;
    EXPECT_EQ(Host.WizardRuns, 0);
    ASSERT_TRUE(WaitUntil([&] { return !Form.ScanRunning(); }));
    EXPECT_EQ(Host.WizardRuns, 1);
    // A second scan does not start it again.
    Form.TypeCombo->setCurrentIndex(1);
    Form.TypeComboChange();
    Form.cmbHaid->setCurrentIndex(0);
    ASSERT_TRUE(WaitUntil([&] { return !Form.ScanRunning(); }));
    EXPECT_EQ(Host.WizardRuns, 1);
}

TEST_F(ProfileManagerTest, StoreAndDeleteKeepTheListPositions)
{
    // A loopback MIDI port keeps the stores below from being refused for lack of ports.
    auto Port = std::make_shared<plat::LoopbackMidiPeer>(QStringLiteral("Port"));
    plat::AddLoopbackMidiPeer(Port);
    TGeneralProfileManagerForm Form;
    Form.FillList();
    // An empty store shows one placeholder item, and Delete on it changes nothing.
    EXPECT_EQ(Items(Form.ProfileCombo), QStringList{"No Presets Stored"});
    Form.DeleteButtonClick();  // nothing to delete
    EXPECT_EQ(Items(Form.ProfileCombo), QStringList{"No Presets Stored"});

    AnswerNamePrompt("Bass");
    Form.OffsetUpDown->setValue(-1);
    // Each store adds the name at the end and selects it. The prompt is preset with the name
    // selected at that moment, which is empty before any profile exists.
    Form.StoreButtonClick();
    AnswerNamePrompt("Drums");
    Form.OffsetUpDown->setValue(7);
    Form.StoreButtonClick();
    AnswerNamePrompt("Keys");
    Form.StoreButtonClick();
    EXPECT_EQ(PresetNames, (QStringList{"", "Bass", "Drums"}));  // empty while none is stored
    EXPECT_EQ(Items(Form.ProfileCombo), (QStringList{"Bass", "Drums", "Keys"}));
    EXPECT_EQ(Form.ProfileCombo->currentIndex(), 2);
    // -1 as a signed 32-bit little-endian value.
    EXPECT_EQ(StoredValue("Bass").mid(12), QByteArray::fromHex("ffffffff"));

    // Storing under an existing name overwrites it where it stands.
    Form.ProfileCombo->setCurrentIndex(0);
    AnswerNamePrompt("Bass");
    Form.OffsetUpDown->setValue(1024);
    Form.StoreButtonClick();
    EXPECT_EQ(Items(Form.ProfileCombo), (QStringList{"Bass", "Drums", "Keys"}));
    EXPECT_EQ(Form.ProfileCombo->currentIndex(), 0);
    EXPECT_EQ(StoredValue("Bass").mid(12), QByteArray::fromHex("00040000"));

    // Delete selects the entry before the deleted one and loads it.
    Form.ProfileCombo->setCurrentIndex(2);
    // Deleting Keys at index 2 selects Drums at index 1 and loads its offset of 7. Deleting at
    // index 0 leaves the selection at 0.
    Form.DeleteButtonClick();
    EXPECT_EQ(Items(Form.ProfileCombo), (QStringList{"Bass", "Drums"}));
    EXPECT_EQ(Form.ProfileCombo->currentIndex(), 1);
    EXPECT_EQ(Form.OffsetUpDown->value(), 7);
    Form.ProfileCombo->setCurrentIndex(0);
    Form.DeleteButtonClick();
    EXPECT_EQ(Items(Form.ProfileCombo), QStringList{"Drums"});
    EXPECT_EQ(Form.ProfileCombo->currentIndex(), 0);
    // Deleting the last profile brings the placeholder back.
    Form.DeleteButtonClick();
    EXPECT_EQ(Items(Form.ProfileCombo), QStringList{"No Presets Stored"});
    // Removed so later tests see no MIDI ports from this one.
    plat::RemoveLoopbackMidiPeer(Port);
}

TEST_F(ProfileManagerTest, WithoutThePortsItsTypeUsesNoMidiProfileIsStored)
{
    // With no loopback ports, both MIDI lists show only No devices found.
    TGeneralProfileManagerForm Form;
    Form.FillList();
    for (const QComboBox* List : {Form.cmbInput, Form.cmbOutput})
        EXPECT_EQ(Items(List), QStringList{"No devices found"});
    // Type 0 needs a MIDI input and output, type 2 a MIDI output only, and type 1 no MIDI; an
    // empty refusal means the store goes through.
    const struct {
        int Type;
        const char* Refusal;  // empty: stored
    } Rows[] = {
        {0, "No MIDI ports found: this protocol needs a MIDI output and a MIDI input. Connect a MIDI interface, or "
            "choose another protocol."},
        {2, "No MIDI ports found: this protocol needs a MIDI output. Connect a MIDI interface, or choose another protocol."},
        {1, ""},
    };
    ScriptedMessages Boxes;
    for (const auto& Row : Rows) {
        SCOPED_TRACE(Row.Type);
        Form.TypeCombo->setCurrentIndex(Row.Type);
        Form.TypeComboChange();
        PresetNames.clear();
        AnswerNamePrompt(QStringLiteral("Type %1").arg(Row.Type));
        // The refusal comes before any name prompt, so nothing is asked for and nothing is stored.
        if (*Row.Refusal != 0)
            Boxes.Expect(QString::fromLatin1(Row.Refusal), plat::mtError, plat::mbOK, plat::mrOk);
        Form.StoreButtonClick();
        Boxes.VerifyAllShown();
        const QByteArray Stored = StoredValue(QStringLiteral("Type %1").arg(Row.Type));
        if (*Row.Refusal != 0) {
            EXPECT_TRUE(PresetNames.isEmpty()) << "no name asked for";
            EXPECT_TRUE(Stored.isEmpty());
        } else {
            // No port chosen is stored as 255.
            EXPECT_EQ(Stored.left(2), QByteArray::fromHex("ffff"));
        }
    }
}

TEST_F(ProfileManagerTest, ShowingSelectsTheRememberedProfileOnlyWhenItExists)
{
    // Both profiles have the default type and differ only in offset, 5 and 6, so the offset shows
    // which one loaded.
    TSamplerProfile Profile;
    Profile.SampleNumberOffset = 5;
    StoreProfileValue("One", Profile.ToBytes());
    Profile.SampleNumberOffset = 6;
    StoreProfileValue("Two", Profile.ToBytes());
    TGeneralProfileManagerForm Form;
    ScriptedMessages Boxes;  // no loopback MIDI ports: type 0 names devices that are missing
    // ProfileIndex 1 selects Two, while 2 (past the last entry) and -1 fall back to index 0. Each
    // show loads the selection and, without ports, reports its devices out of range.
    for (const int Remembered : {1, 2, -1}) {
        Boxes.ExpectContaining("Device ID out of range;", plat::mrOk);
        ProfileIndex = Remembered;
        Form.show();
        EXPECT_EQ(Form.ProfileCombo->currentIndex(), Remembered == 1 ? 1 : 0) << Remembered;
        EXPECT_EQ(Form.OffsetUpDown->value(), Remembered == 1 ? 6 : 5);
        Form.hide();
    }
    ProfileIndex = 0;
}

TEST_F(ProfileManagerTest, LoadingAProfileFillsTheControlsOrSaysWhatIsWrong)
{
    auto In1 = std::make_shared<plat::LoopbackMidiPeer>(QStringLiteral("Port A"));
    auto In2 = std::make_shared<plat::LoopbackMidiPeer>(QStringLiteral("Port B"));
    plat::AddLoopbackMidiPeer(In1);
    plat::AddLoopbackMidiPeer(In2);
    // Good uses port 1 for both input and output. MissingInput names port 3 of two, WrongType has
    // type 8, Short is 15 bytes and Text is a string value.
    TSamplerProfile Good;
    Good.MidiInputDevice = 1;
    Good.MidiOutputDevice = 1;
    Good.MidiOutUsed = 1;
    Good.MidiChannel = 9;
    Good.OpenLoop = 1;
    Good.SampleNumberOffset = -20;
    StoreProfileValue("Good", Good.ToBytes());
    TSamplerProfile MissingInput = Good;
    MissingInput.MidiInputDevice = 3;
    StoreProfileValue("MissingInput", MissingInput.ToBytes());
    TSamplerProfile WrongType = Good;
    WrongType.SamplerType = 8;
    StoreProfileValue("WrongType", WrongType.ToBytes());
    StoreProfileValue("Short", Good.ToBytes().left(15));
    {
        plat::TRegistry Registry(plat::HKEY_LOCAL_MACHINE);
        ASSERT_TRUE(Registry.OpenKey(SamplerProfilesKey, false));
        Registry.WriteString("Text", "not a profile");
    }

    TGeneralProfileManagerForm Form;
    Form.FillList();
    ScriptedMessages Boxes;
    // Selects a profile by name and runs the handler that loads it.
    auto Load = [&](const QString& Name) {
        Form.ProfileCombo->setCurrentIndex(Form.ProfileCombo->findText(Name));
        Form.ProfileComboChange();
    };

    Load("Good");
    EXPECT_EQ(Form.cmbInput->currentIndex(), 1);
    EXPECT_EQ(Form.cmbOutput->currentIndex(), 1);
    EXPECT_EQ(Form.ChannelUpDown->value(), 9);
    EXPECT_TRUE(Form.OpenLoopBox->isChecked());
    EXPECT_EQ(Form.OffsetUpDown->value(), -20);
    EXPECT_TRUE(Form.cmbInput->isEnabled());
    // Good is of type 0, which uses MIDI only, so the adapter list is disabled.
    EXPECT_FALSE(Form.cmbHaid->isEnabled());

    // The profile manager's own text, not the transfer dialogs' one.
    Boxes.Expect(
        "Device ID out of range;\r\nCheck settings in preset manager - midi or SCSI device may have been removed",
        plat::mtError, plat::mbOK, plat::mrOk);
    // The missing input falls back to entry 0 in both the list and CurrentProfile, while the valid
    // output stays at 1.
    Load("MissingInput");
    EXPECT_EQ(Form.cmbInput->currentIndex(), 0);
    EXPECT_EQ(CurrentProfile.MidiInputDevice, 0);
    EXPECT_EQ(Form.cmbOutput->currentIndex(), 1);

    for (const char* Bad : {"WrongType", "Short", "Text"}) {
        Boxes.Expect("Error reading preset - may be corrupted!", plat::mtError, plat::mbOK, plat::mrOk);
        // A driver is set first, so the check proves that loading a corrupt profile clears it.
        CurrentDriver = DriverTable[0];
        Load(Bad);
        EXPECT_EQ(CurrentDriver, nullptr) << Bad;
    }
    Boxes.VerifyAllShown();
    plat::RemoveLoopbackMidiPeer(In1);
    plat::RemoveLoopbackMidiPeer(In2);
}

TEST_F(ProfileManagerTest, TypeChangesEnableThePortsTheSamplerUses)
{
    TGeneralProfileManagerForm Form;
    struct TCase {
        int Type;
        bool MidiIn, MidiOut, Scsi;
    };
    // Type 0 uses MIDI in and out, types 1 and 5 use SCSI only, and type 2 uses SCSI with MIDI
    // out. The channel spin and open-loop box are enabled and shown only for types without SCSI.
    for (const TCase& Case : {TCase{0, true, true, false}, TCase{1, false, false, true}, TCase{2, false, true, true},
                              TCase{5, false, false, true}}) {
        Form.TypeCombo->setCurrentIndex(Case.Type);
        Form.TypeComboChange();
        EXPECT_EQ(Form.cmbInput->isEnabled(), Case.MidiIn) << Case.Type;
        EXPECT_EQ(Form.cmbOutput->isEnabled(), Case.MidiOut) << Case.Type;
        EXPECT_EQ(Form.cmbHaid->isEnabled(), Case.Scsi) << Case.Type;
        EXPECT_EQ(Form.cmbDevice->isEnabled(), Case.Scsi) << Case.Type;
        EXPECT_EQ(Form.ChannelUpDown->isEnabled(), !Case.Scsi) << Case.Type;
        EXPECT_EQ(Form.OpenLoopBox->isVisibleTo(&Form), !Case.Scsi) << Case.Type;
    }
}

}  // namespace
