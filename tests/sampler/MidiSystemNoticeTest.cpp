// A machine without a MIDI system: the first MIDI function the user opens says so, once; nothing
// else does (the other dialogs, the driver's failed open), and a sampler reached without MIDI never
// hears of it.

#include "sampler/MidiSystemNotice.h"
#include "sampler/ui/BatchTransferDialog.h"
#include "sampler/ui/SampleTransferDialog.h"
#include "tests/sampler/SamplerDialogFixture.h"
#include "tests/support/ScopedEnvironment.h"
#include "tests/support/ScriptedMessages.h"
#include "tests/support/TestSupport.h"

#include <QComboBox>

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <utility>

namespace {

const QString Notice = QStringLiteral("No MIDI system found: neither a JACK server nor the ALSA sequencer answers.");
const QString PortsText = QStringLiteral("Error opening midi devices!");

class MidiSystemNoticeTest : public SamplerDialogTest {
protected:
    void SetUp() override
    {
        SamplerDialogTest::SetUp();
        // As the platform gives it: once, to whoever asks first.
        SetMidiSystemNoticeSource([this] {
            ++Asked;
            return std::exchange(Due, false) ? Notice : QString();
        });
        Transfer = std::make_unique<TSMDIForm>();
        SMDIForm = Transfer.get();
    }

    void TearDown() override
    {
        SetMidiSystemNoticeSource({});
        SMDIForm = nullptr;
        Transfer.reset();
        ProfileIndex = 0;
        SamplerDialogTest::TearDown();
    }

    static void Reopen(QDialog& Dialog)
    {
        Dialog.hide();
        Dialog.show();
    }

    TScopedEnvironment NoMidi{"QUORVEL_MIDI", QStringLiteral("none")};
    bool Due = true;
    int Asked = 0;
    std::unique_ptr<TSMDIForm> Transfer;
    TBatchTrans Batch;
};

TEST_F(MidiSystemNoticeTest, TheFirstMidiFunctionOpenedSaysSoAndNothingElseDoes)
{
    StoreProfile(QStringLiteral("SDS"), 0);
    const std::pair<const char*, std::function<void()>> Firsts[] = {
        {"the transfer dialog", [&] { Reopen(*Transfer); }},
        {"the batch dialog", [&] { Reopen(Batch); }},
        {"the profile manager", [&] { Reopen(*ProfileManager); }},
    };
    for (const auto& [Name, OpenFirst] : Firsts) {
        SCOPED_TRACE(Name);
        Due = true;
        ScriptedMessages Boxes;
        // The profile names ports this machine does not have.
        Boxes.Expect(Notice, plat::mtWarning, plat::mbOK, plat::mrOk).ExpectContaining("Device ID out of range", plat::mrOk);
        OpenFirst();
        Boxes.VerifyAllShown();
        for (QDialog* Dialog : std::initializer_list<QDialog*>{Transfer.get(), &Batch, ProfileManager.get()}) {
            Boxes.ExpectContaining("Device ID out of range", plat::mrOk);
            Reopen(*Dialog);
        }
        Batch.hide();
        ProfileManager->hide();
        Boxes.Expect(PortsText, plat::mtError, plat::mbOK, plat::mrOk);
        Transfer->RequestClick();
        ASSERT_TRUE(WaitUntil([&] { return !Transfer->Transferring(); }));
        Boxes.VerifyAllShown();
        Transfer->hide();
    }
}

TEST_F(MidiSystemNoticeTest, ASamplerReachedWithoutMidiHearsNothingUntilAMidiTypeIsChosen)
{
    StoreProfile(QStringLiteral("SMDI"), 1);
    ScriptedMessages Boxes;
    for (QDialog* Dialog : std::initializer_list<QDialog*>{Transfer.get(), &Batch, ProfileManager.get()})
        Reopen(*Dialog);
    EXPECT_EQ(Asked, 0);
    // The user turns the profile into one for a sampler that needs a MIDI output.
    Boxes.Expect(Notice, plat::mtWarning, plat::mbOK, plat::mrOk);
    ProfileManager->TypeCombo->setCurrentIndex(2);
    ProfileManager->TypeComboChange();
    Boxes.VerifyAllShown();
}

}  // namespace
