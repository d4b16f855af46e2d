// The Sampler Transfer dialog against a sampler written from the Sample Dump Standard, over loopback
// MIDI ports: a segment run numbered from the position and the profile's offset, an abort the sampler
// hears as CANCEL, receives that become the document only when whole, and the profile check.

#include "engine/DocumentState.h"
#include "engine/FileAndMemoryStream.h"
#include "engine/HeadlessDocumentWindow.h"
#include "platform/registry/Registry.h"
#include "sampler/SamplerDrivers.h"
#include "sampler/ui/SampleTransferDialog.h"
#include "tests/peers/sds/LoopbackSdsSampler.h"
#include "tests/sampler/FakeSamplerHost.h"
#include "tests/sampler/SampleWords.h"
#include "tests/support/ScriptedMessages.h"
#include "tests/support/TestSupport.h"

#include <QCheckBox>
#include <QComboBox>
#include <QPushButton>
#include <QSpinBox>
#include <QtEndian>

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <vector>

namespace {

using namespace std::chrono_literals;
using TMode = TSdsSampler::TReceiveMode;
using TFault = TSdsSampler::TSendFault;

// The loopback peer takes this zero-based channel, while StoreProfile writes it one higher into
// the profile, so the two sides meet on the same MIDI channel.
constexpr quint8 TransferChannel = 4;  // the profile's MIDI channel 5

// The document state lives in globals that outlive each test, so TearDown puts back every one the
// tests change: the stores, SMDIForm, TransferAbort and ProfileIndex.
class SampleTransferDialogTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The peer is kept so tests can read what the simulated sampler stored and which SDS
        // messages it heard.
        Peer = TLoopbackSdsSampler::Add(QStringLiteral("Sampler"), TransferChannel);
        Host.Drivers().Wire(&Host.SegmentReader());
        // A short settle time and a one-second reply limit keep each transfer quick while leaving
        // the loopback peer time to answer.
        Host.Drivers().SDST->SettleTime = 20ms;
        Host.Drivers().SDST->ReplyTimeout = 1000ms;
        // Both stores are raw pointers held in globals. TearDown deletes them only after the form
        // is gone.
        SampleStore = new TFileAndMemoryStream(true, 0, QString());
        UndoStore = new TFileAndMemoryStream(true, 0, QString());
        // Undo is on so a whole receive leaves a snapshot, which the receive test reads back
        // through UndoKind and UndoRangeEnd.
        Window.EnableUndo = true;
    }

    void TearDown() override
    {
        // The form goes first, so a transfer it still runs is ended before the stores it reads are
        // deleted. SMDIForm is then cleared so no global points at a destroyed form.
        Form.reset();
        SMDIForm = nullptr;
        delete SampleStore;
        delete UndoStore;
        ResetDocumentState();
        TransferAbort = false;
        ProfileIndex = 0;
    }

    // The profile is stored under "SDS" with create set on the key. The form reads it when shown,
    // so a profile stored while the form is already up needs a hide and show.
    static void StoreProfile(qint32 Offset, bool OpenLoop = false)
    {
        TSamplerProfile Profile;
        Profile.MidiChannel = TransferChannel + 1;
        Profile.SampleNumberOffset = Offset;
        Profile.OpenLoop = OpenLoop;
        plat::TRegistry Registry(plat::HKEY_LOCAL_MACHINE);
        ASSERT_TRUE(Registry.OpenKey(QString::fromUtf16(OstrelSamplerProfilesKey), true));
        Registry.WriteBinaryData("SDS", Profile.ToBytes());
    }

    // A mono 44.1 kHz document of Samples with the locators around the whole sound and the segment
    // boundaries at the given sample positions.
    void LoadDocument(const std::vector<qint16>& Samples, const std::vector<int>& Boundaries = {})
    {
        // Truncating and rewinding first means a second load starts from an empty store rather
        // than overwriting only part of it.
        SampleStore->SetSize(0);
        SampleStore->SetPosition(0);
        for (qint16 Sample : Samples) {
            char Le[2];
            // Samples are stored as 16-bit little-endian, so byte positions are twice sample
            // positions: 400 samples give SampleDataLength 800.
            qToLittleEndian(Sample, Le);
            SampleStore->WriteBuffer(Le, 2);
        }
        SampleDataLength = qint32(Samples.size() * 2);
        ChannelCount = 1;
        SampleRate = 44100;
        BitsPerSample = 16;
        LinkedChannels = false;
        FirstChannel = LastChannel = 1;
        LoopStart = 0;
        LoopEnd = quint32(SampleDataLength);
        // Entry 0 is a blank point, the boundaries fill entries 1..n in bytes, and entry n+1
        // closes the list at the data end. For {100, 200, 300} over 400 samples, the positions are
        // 200, 400, 600 and 800, with a count of 3.
        SegmentList[0] = TSlicePoint();
        SegmentListCount = quint32(Boundaries.size());
        for (std::size_t I = 0; I < Boundaries.size(); ++I) {
            SegmentList[I + 1] = TSlicePoint();
            SegmentList[I + 1].Position = Boundaries[I] * 2;
            SegmentList[I + 1].Channel = 1;
        }
        SegmentList[Boundaries.size() + 1] = TSlicePoint();
        SegmentList[Boundaries.size() + 1].Position = SampleDataLength;
        FileLoaded = true;
        // Host.Document is a path, yet a receive still names its result "Untitled.wav".
        Host.Document = "/music/Loop.take.wav";
    }

    // The whole store is read back so a test can compare the bytes from before a transfer with
    // those after it.
    QByteArray Document() const
    {
        SampleStore->SetPosition(0);
        QByteArray Bytes(SampleStore->GetSize(), '\0');
        SampleStore->ReadBuffer(Bytes.data(), Bytes.size());
        return Bytes;
    }

    void Open()
    {
        // The form is also published through the SMDIForm global, which the tests clear again
        // whenever they destroy a form.
        Form = std::make_unique<TSMDIForm>();
        SMDIForm = Form.get();
        Form->show();
    }

    // Polls until no transfer runs, for up to 20 s. It returns false on timeout, so callers wrap
    // it in ASSERT_TRUE to stop rather than check a half-finished state.
    bool WaitIdle(int Ms = 20000)
    {
        return WaitUntil([&] { return !Form->Transferring(); }, Ms);
    }

    THeadlessDocumentWindow Window;
    TFakeSamplerHost Host;
    std::shared_ptr<TLoopbackSdsSampler> Peer;
    std::unique_ptr<TSMDIForm> Form;
};

TEST_F(SampleTransferDialogTest, SegmentsAreNumberedFromThePositionPlusTheOffset)
{
    // Offset 10 and position 5 number the first segment 15. Three boundaries make four segments of
    // 100 samples, numbered 15 to 18.
    StoreProfile(10);
    const std::vector<qint16> Sound = FullScaleRamp(400, 251);
    LoadDocument(Sound, {100, 200, 300});
    Open();
    ASSERT_EQ(CurrentDriver, Host.Drivers().SDST.get());
    EXPECT_EQ(Form->ListButton->text(), "Wait For Send");
    Form->PositionUpDown->setValue(5);

    ScriptedMessages Boxes;
    Boxes.Expect("Transfer complete!", plat::mtInformation, plat::mbOK, plat::mrOk);
    Form->SendAllClick();
    // The request control is off while the send runs and must be back on afterwards.
    EXPECT_FALSE(Form->RequestButton->isEnabled());
    ASSERT_TRUE(WaitIdle());
    Boxes.VerifyAllShown();

    for (int Segment = 0; Segment < 4; ++Segment) {
        // Each stored sample must be whole and equal its 100-sample slice of the ramp.
        const TSdsSampler::TSample Got = Peer->Sampler.Sample(15 + Segment);
        ASSERT_TRUE(Got.Complete) << "sample " << 15 + Segment;
        EXPECT_EQ(Got.Data, std::vector<qint16>(Sound.begin() + 100 * Segment, Sound.begin() + 100 * (Segment + 1)));
    }
    // Number 19 stays empty, so the run stops at the segment count.
    EXPECT_TRUE(Peer->Sampler.Sample(19).Data.empty());
    // 0x01 is the SDS dump header: one per segment.
    EXPECT_EQ(Peer->Sampler.CountHeard(0x01), 4);
    EXPECT_TRUE(Form->RequestButton->isEnabled());
    // The host's busy flag ends cleared, and one finished run saves the template once.
    EXPECT_EQ(Host.BusyChanges.back(), false);
    EXPECT_EQ(Host.TemplateSaves, 1);
}

// A send the user chose open loop listens to nothing: it ends with "Transfer complete!" once every
// packet has left the port, and claims no answer it never listened for.
TEST_F(SampleTransferDialogTest, AnOpenLoopSendEndsWithTransferCompleteOnceEveryPacketHasGone)
{
    StoreProfile(0, true);
    Peer->Sampler.Mode = TMode::OpenLoop;
    const std::vector<qint16> Sound = FullScaleRamp(100, 251);
    LoadDocument(Sound);
    Open();

    ScriptedMessages Boxes;
    Boxes.Expect("Transfer complete!", plat::mtInformation, plat::mbOK, plat::mrOk);
    Form->SendRegionClick();
    ASSERT_TRUE(WaitIdle());
    Boxes.VerifyAllShown();
    // With offset 0 and position 0 the region lands at number 0, and it arrives complete although
    // nothing was acknowledged.
    EXPECT_EQ(Peer->Sampler.Sample(0).Data, Sound);
}

TEST_F(SampleTransferDialogTest, AnAbortIsHeardAsCancelAndReportedWithoutSuccess)
{
    StoreProfile(0);
    // The slowed peer and 4800 samples give a send long enough to abort in the middle.
    Peer->Sampler.Mode = TMode::Wait200ms;
    LoadDocument(FullScaleRamp(120 * 40, 251));
    Open();

    ScriptedMessages Boxes;
    Boxes.Expect("Operation aborted!", plat::mtInformation, plat::mbOK, plat::mrOk);
    Form->SendRegionClick();
    // Waiting for two data packets (0x02) puts the abort inside the data phase rather than before
    // the send has begun.
    ASSERT_TRUE(WaitUntil([&] { return Peer->Sampler.CountHeard(0x02) >= 2; }));
    Form->AbortClick();
    // The controls come back only when the send has ended.
    EXPECT_FALSE(Form->RequestButton->isEnabled());
    ASSERT_TRUE(WaitIdle());
    Boxes.VerifyAllShown();
    // 0x7D is the SDS CANCEL message.
    EXPECT_TRUE(Peer->Sampler.WaitFor([&] { return Peer->Sampler.CountHeard(0x7D) >= 1; }, 2000));
    EXPECT_TRUE(Form->SendRegionButton->isEnabled());
    EXPECT_FALSE(Form->AbortButton->isEnabled());
}

TEST_F(SampleTransferDialogTest, ASendStillRunningWhenTheDialogGoesIsAbortedFirst)
{
    StoreProfile(0);
    // A silent peer never answers, so the send is still waiting when the form is destroyed.
    Peer->Sampler.Mode = TMode::Silent;
    LoadDocument(FullScaleRamp(1000, 251));
    Open();
    Form->SendRegionClick();
    ASSERT_TRUE(WaitUntil([&] { return Peer->Sampler.CountHeard(0x01) >= 1; }));
    // Destroying the form must itself abort the send, because the peer is expected to hear CANCEL
    // afterwards.
    Form.reset();
    SMDIForm = nullptr;
    EXPECT_TRUE(Peer->Sampler.WaitFor([&] { return Peer->Sampler.CountHeard(0x7D) >= 1; }, 2000));
}

TEST_F(SampleTransferDialogTest, AFailedReceiveLeavesTheDocumentAsItWas)
{
    StoreProfile(0);
    // The document is 300 samples, 600 bytes; sample 7 on the sampler is shorter and has a
    // different period, so any partial adoption would show.
    LoadDocument(FullScaleRamp(300, 251), {150});
    const QByteArray Before = Document();
    Peer->Sampler.Store(7, FullScaleRamp(100, 251), 22676);
    Open();
    Form->PositionUpDown->setValue(7);
    // Each fault runs as its own request on the same form. Every check is repeated, so the first
    // failure must leave nothing behind that changes the second.
    for (const TFault Fault : {TFault::ZeroPeriod, TFault::ShortHeader}) {
        Peer->Sampler.Fault = Fault;
        ScriptedMessages Boxes;
        // Any box text is accepted; only that one box appears and is dismissed matters.
        Boxes.ExpectContaining("", plat::mrOk);
        Form->RequestClick();
        ASSERT_TRUE(WaitIdle());
        Boxes.VerifyAllShown();
        // A failed receive keeps the dialog open, whereas a whole one closes it.
        EXPECT_TRUE(Form->isVisible());
        EXPECT_EQ(Document(), Before);
        EXPECT_EQ(SampleDataLength, 600);
        EXPECT_EQ(SampleRate, 44100u);
        EXPECT_TRUE(Host.ReceivedNames.isEmpty());
    }
}

TEST_F(SampleTransferDialogTest, AWholeReceiveBecomesTheDocumentWithItsRateRounded)
{
    StoreProfile(3);
    LoadDocument(FullScaleRamp(300, 251));
    const std::vector<qint16> Sample = FullScaleRamp(250, 251);
    // A period of 22679 ns is about 44,093 Hz, which must be stored as 44100.
    Peer->Sampler.Store(12, Sample, 22679);  // 44,093 Hz
    Open();
    // Position 9 plus the profile's offset 3 requests sample 12.
    Form->PositionUpDown->setValue(9);
    Form->RequestClick();
    ASSERT_TRUE(WaitIdle());
    EXPECT_FALSE(Form->isVisible());
    // 250 samples become 500 bytes. Only those first 500 bytes are compared, since the document's
    // length comes from SampleDataLength.
    EXPECT_EQ(SampleDataLength, 500);
    EXPECT_EQ(ChannelCount, 1);
    EXPECT_EQ(SampleRate, 44100u);
    EXPECT_EQ(Host.WaveRate, 44100u);
    EXPECT_EQ(Host.ReceivedNames, QStringList{"Untitled.wav"});
    QByteArray Expected;
    for (qint16 Value : Sample) {
        char Le[2];
        qToLittleEndian(Value, Le);
        Expected.append(Le, 2);
    }
    EXPECT_EQ(Document().left(500), Expected);
    // The document before the receive is the undo snapshot.
    EXPECT_EQ(UndoKind, 11);
    // 600 is the byte length of the document that the receive replaced.
    EXPECT_EQ(UndoRangeEnd, 600u);
}

TEST_F(SampleTransferDialogTest, WaitForSendTakesADumpStartedOnTheSampler)
{
    StoreProfile(0);
    const std::vector<qint16> Sample = FullScaleRamp(130, 251);
    Peer->Sampler.Store(4, Sample, 45351);  // 22,050 Hz
    Open();
    // For an SDS profile the list button reads "Wait For Send" and starts listening without asking
    // for anything.
    Form->ListClick();
    EXPECT_FALSE(Form->ListButton->isEnabled());
    // The dump starts only once the form's input is connected, so no packet goes out before
    // someone listens.
    ASSERT_TRUE(WaitUntil([&] { return Peer->ConnectedInputs() > 0; }));
    Peer->Sampler.StartDump(4);
    ASSERT_TRUE(WaitIdle());
    EXPECT_EQ(Peer->Sampler.CountHeard(0x03), 0) << "no dump request is sent";
    // 130 samples give 260 bytes, and the period of 45351 ns gives 22050 Hz.
    EXPECT_EQ(SampleDataLength, 260);
    EXPECT_EQ(SampleRate, 22050u);
    EXPECT_EQ(Host.ReceivedNames, QStringList{"Untitled.wav"});
}

TEST_F(SampleTransferDialogTest, EveryTransferNeedsAStoredProfileAndANumberInRange)
{
    // No profile is stored yet, so each of the four actions must stop at the same error.
    LoadDocument(FullScaleRamp(100, 251));
    Open();
    ScriptedMessages Boxes;
    for (auto Click : {&TSMDIForm::SendRegionClick, &TSMDIForm::SendAllClick, &TSMDIForm::RequestClick,
                       &TSMDIForm::ListClick}) {
        Boxes.Expect("No presets found - use the preset manager to add a preset.", plat::mtError, plat::mbOK, plat::mrOk);
        (Form.get()->*Click)();
    }
    Boxes.VerifyAllShown();

    // Offset -20 with position 5 gives -15, below the 14-bit range 0 to 16383 of SDS sample
    // numbers.
    StoreProfile(-20);
    // Hiding and showing the form makes it read the newly stored profile.
    Form->hide();
    Form->show();
    Form->PositionUpDown->setValue(5);
    for (auto Click : {&TSMDIForm::SendRegionClick, &TSMDIForm::RequestClick, &TSMDIForm::ListClick}) {
        Boxes.Expect("Sample number -15 is out of range (0 to 16383)!", plat::mrOk);
        (Form.get()->*Click)();
    }
    Boxes.VerifyAllShown();
    // No refused action may put anything on the port or leave a transfer running.
    EXPECT_EQ(Peer->Sampler.Heard().size(), 0u);
    EXPECT_FALSE(Form->Transferring());
}

}  // namespace
