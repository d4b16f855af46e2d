// The Sampler menu's dialogs in both programs: they open filled, and the profile manager's item is
// off when the configuration key could not be opened at start.

#include "platform/midi/LoopbackMidi.h"
#include "sampler/SamplerProfile.h"
#include "sampler/ui/ProfileManagerDialog.h"
#include "sampler/ui/SampleTransferDialog.h"
#include "sampler/ui/SamplerDialogRunner.h"
#include "shell/SamplerMenu.h"
#include "tests/shell/ShellFixture.h"

#include <QComboBox>
#include <QLabel>
#include <QPushButton>

namespace {

// Collects every item text of the combo box in index order, so a test can compare the whole list
// at once; a combo box with no items gives an empty list.
QStringList Items(const QComboBox* List)
{
    QStringList Texts;
    for (int I = 0; I < List->count(); ++I)
        Texts << List->itemText(I);
    return Texts;
}

class SamplerDialogsTest : public ShellTest, public ::testing::WithParamInterface<const TEdition*> {
protected:
    // Clears the dialog runner before the base teardown, because each test installs a lambda that
    // captures its own locals by reference and must not stay installed after the test ends.
    void TearDown() override
    {
        SetSamplerDialogRunner({});
        ShellTest::TearDown();
    }

    // A SCSI profile, so that loading it needs no MIDI port.
    static void StoreScsiProfile(const QString& Key, const QString& Name)
    {
        // SamplerType 1 is also the index the profile manager's type list is expected to show for
        // this profile.
        TSamplerProfile Profile;
        Profile.SamplerType = 1;
        Profile.ScsiUsed = 1;
        // OpenKey with true creates the key when it is missing; if it cannot be opened, the ASSERT
        // returns from this helper before anything is written.
        plat::TRegistry Registry(plat::HKEY_LOCAL_MACHINE);
        ASSERT_TRUE(Registry.OpenKey(Key, true));
        Registry.WriteBinaryData(Name, Profile.ToBytes());
    }
};

TEST_P(SamplerDialogsTest, ProfileManagerOpensFilledFromTheSamplerMenu)
{
    // Each edition reads its profiles from its own key, so the profile is stored under the key of
    // the edition this test runs for.
    const bool Full = GetParam() == &OstrelEdition;
    StoreScsiProfile(QString::fromUtf16(Full ? OstrelSamplerProfilesKey : CorvaneSamplerProfilesKey), "Studio");
    // The profile is stored before Start, so it is already present whenever the program reads the
    // profile key.
    ASSERT_TRUE(Start(*GetParam()));
    QStringList Profiles, Types, Adapters;
    bool Shown = false;
    // The runner takes the place of the dialog's modal run: it shows the dialog, records what the
    // dialog holds while it is visible, hides it and reports Accepted, so trigger returns without
    // anyone closing the dialog.
    SetSamplerDialogRunner([&](QDialog& Dialog) {
        Dialog.show();
        // Visible alone is not enough: the dialog handed to the runner must also be the global
        // profile manager form that the later reads inspect.
        Shown = Dialog.isVisible() && &Dialog == GeneralProfileManagerForm;
        Profiles = Items(GeneralProfileManagerForm->ProfileCombo);
        Types = Items(GeneralProfileManagerForm->TypeCombo);
        Adapters = Items(GeneralProfileManagerForm->cmbHaid);
        Dialog.hide();
        return int(QDialog::Accepted);
    });
    // The item must be enabled here, because the last test shows that it is disabled when the
    // configuration key cannot be opened.
    ASSERT_TRUE(CoolGeneralSamplerPopup->Transmit1->isEnabled());
    CoolGeneralSamplerPopup->Transmit1->trigger();
    EXPECT_TRUE(Shown);
    EXPECT_EQ(Profiles, QStringList{"Studio"});
    EXPECT_EQ(Types, SamplerTypeNames());
    // With no host adaptor in the test environment, the adaptor list holds only its placeholder
    // entry.
    EXPECT_EQ(Adapters, QStringList{"No host adaptor found"});
    EXPECT_EQ(GeneralProfileManagerForm->TypeCombo->currentIndex(), 1);
}

TEST_P(SamplerDialogsTest, SamplerTransferOpensFilledFromTheSamplerMenu)
{
    const bool Full = GetParam() == &OstrelEdition;
    // A loopback MIDI peer named "Sampler" gives the transfer dialog a port to list; it is removed
    // again at the end of the test.
    auto Port = std::make_shared<plat::LoopbackMidiPeer>(QStringLiteral("Sampler"));
    plat::AddLoopbackMidiPeer(Port);
    {
        // A default profile, with none of the SCSI fields that StoreScsiProfile sets.
        TSamplerProfile Profile;
        plat::TRegistry Registry(plat::HKEY_LOCAL_MACHINE);
        ASSERT_TRUE(Registry.OpenKey(QString::fromUtf16(Full ? OstrelSamplerProfilesKey : CorvaneSamplerProfilesKey), true));
        Registry.WriteBinaryData("Module", Profile.ToBytes());
    }
    ASSERT_TRUE(Start(*GetParam()));
    QStringList Profiles;
    QString ListCaption;
    // Each flag starts at the opposite of its expected value, so the checks fail if the runner
    // never runs.
    bool Shown = false, SendEnabled = true, RequestEnabled = false;
    SetSamplerDialogRunner([&](QDialog& Dialog) {
        Dialog.show();
        Shown = Dialog.isVisible() && &Dialog == SMDIForm;
        Profiles = Items(SMDIForm->ProfileCombo);
        ListCaption = SMDIForm->ListButton->text();
        SendEnabled = SMDIForm->SendRegionButton->isEnabled();
        RequestEnabled = SMDIForm->RequestButton->isEnabled();
        Dialog.hide();
        return int(QDialog::Accepted);
    });
    CoolGeneralSamplerPopup->SMIDITransfer1->trigger();
    EXPECT_TRUE(Shown);
    EXPECT_EQ(Profiles, QStringList{"Module"});
    EXPECT_EQ(ListCaption, "Wait For Send");
    EXPECT_FALSE(SendEnabled) << "no document is loaded";
    EXPECT_TRUE(RequestEnabled);
    EXPECT_EQ(MainForm->StatusPanel(1)->text(), "Inactive");
    plat::RemoveLoopbackMidiPeer(Port);
}

TEST_P(SamplerDialogsTest, ProfileManagerItemIsOffWhenTheConfigurationKeyCannotBeOpened)
{
    // Only the next key open fails, which is the read of the configuration key at start; the
    // single message it raises is answered with OK.
    plat::RegistryFaults::FailNextOpen();
    ScriptedMessages Boxes;
    Boxes.Expect("An error occured when accessing the registry!", plat::mrOk);
    ASSERT_TRUE(Start(*GetParam()));
    EXPECT_FALSE(CoolGeneralSamplerPopup->Transmit1->isEnabled());
    // Only the profile manager's item depends on the configuration key; the transfer item stays
    // usable.
    EXPECT_TRUE(CoolGeneralSamplerPopup->SMIDITransfer1->isEnabled());
}

// Each test runs once for each edition, and the test name carries the product name.
INSTANTIATE_TEST_SUITE_P(BothPrograms, SamplerDialogsTest, ::testing::Values(&OstrelEdition, &CorvaneEdition),
                         [](const auto& Info) { return Info.param->Product().toStdString(); });

}  // namespace
