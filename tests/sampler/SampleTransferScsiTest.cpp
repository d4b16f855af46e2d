// The Sampler Transfer dialog with the SCSI sampler types. What the segment sender hands a driver
// (numbers, names, keys and the keymap step, the question between samples, the blocks of a stereo
// sound), with a recording driver in the sampler's place; and receives from the simulated SMDI
// sampler on the bus.

#include "engine/DocumentState.h"
#include "engine/FileAndMemoryStream.h"
#include "engine/HeadlessDocumentWindow.h"
#include "platform/aspi/SimulatedScsiBus.h"
#include "platform/registry/Registry.h"
#include "sampler/SamplerDrivers.h"
#include "sampler/ui/KeymapSettingsDialog.h"
#include "sampler/ui/ProfileManagerDialog.h"
#include "sampler/ui/SampleTransferDialog.h"
#include "tests/peers/akai/AkaiSampler.h"
#include "tests/peers/smdi/SmdiSampler.h"
#include "tests/sampler/FakeSamplerHost.h"
#include "tests/sampler/SamplerDialogFixture.h"
#include "tests/support/ScopedEnvironment.h"
#include "tests/support/ScriptedMessages.h"
#include "tests/support/TestSupport.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QPushButton>
#include <QSpinBox>

#include <gtest/gtest.h>

#include <memory>
#include <mutex>
#include <vector>

namespace {

// Stands in for a sampler driver. It records the arguments of each send and keymap, then signals
// the completion event at once, so the sender moves on without any bus. The abort flag is what
// HasFailed reports and what produces the error text.
class TRecordingDriver : public TSamplerClass {
public:
    void SetCompletionEvent(std::shared_ptr<TCompletionEvent> Value) override { Event = std::move(Value); }
    // The link counts as ready at once, so sending begins straight away.
    void PrepareLink(TContinuation Continuation) override { Continuation(); }
    void SendSample(const TSendSampleArgs& Args) override
    {
        {
            // Sends is read under this same mutex by the test thread while a send may still be
            // recording.
            std::lock_guard Lock(Mutex);
            Sends.push_back(Args);
        }
        // The event is signalled only after the arguments are stored, so the sender never moves on
        // before the test can see them.
        Event->SetEvent();
    }
    void MapSamples(const TMapSamplesArgs& Args) override
    {
        Maps.push_back(Args);
        Event->SetEvent();
    }
    bool HasFailed() override { return Failed; }
    void Abort() override { Failed = true; }
    void ClearAbort() override { Failed = false; }
    void GetErrorText(QString& Text) override
    {
        // When no abort has happened, Text is left as the caller passed it.
        if (Failed)
            Text = QStringLiteral("Operation aborted!");
    }

    std::mutex Mutex;
    std::vector<TSendSampleArgs> Sends;
    std::vector<TMapSamplesArgs> Maps;
    std::shared_ptr<TCompletionEvent> Event;
    // Atomic, because the abort and the sender's check come from different threads without a lock.
    std::atomic<bool> Failed{false};
};

// The root, low and high key of one send, compared as a whole. The stream operator makes failures
// print as root/low..high.
struct TKeys {
    int Root, Low, High;
    friend bool operator==(const TKeys&, const TKeys&) = default;
};
std::ostream& operator<<(std::ostream& Out, const TKeys& Keys)
{
    return Out << Keys.Root << "/" << Keys.Low << ".." << Keys.High;
}

class SampleTransferScsiTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The adapter is added before the profile manager is built, so its scan finds the bus.
        plat::SimulatedScsiBus::AddAdapter(QStringLiteral("BUS"));
        Manager = std::make_unique<TGeneralProfileManagerForm>();
        GeneralProfileManagerForm = Manager.get();
        // Nothing may start until the manager's scan of the bus has ended.
        ASSERT_TRUE(WaitUntil([&] { return !Manager->ScanRunning(); }));
        SampleStore = new TFileAndMemoryStream(true, 0, QString());
        UndoStore = new TFileAndMemoryStream(true, 0, QString());
        // Sample names are derived from this path: "Breakbeat001", "Breakbeat 001" or "Breakbeat
        // Loop", depending on the type and case.
        Host.Document = QStringLiteral("/music/Breakbeat Loop.take.wav");
        // The keymap name is expected back in the map call's MapName.
        Host.Keymap.Name = QStringLiteral("Bank");
    }

    void TearDown() override
    {
        Form.reset();
        SMDIForm = nullptr;
        GeneralProfileManagerForm = nullptr;
        Manager.reset();
        delete SampleStore;
        delete UndoStore;
        ResetDocumentState();
        TransferAbort = false;
        // Tests change the keymap base note and step, so both go back to 48 and 0.
        MapBaseNote = 48;
        MapNoteStep = 0;
    }

    // A stored profile of Type for the sampler at target 2.
    static void StoreProfile(quint8 Type, qint32 Offset)
    {
        TSamplerProfile Profile;
        Profile.SamplerType = Type;
        Profile.ScsiUsed = 1;
        Profile.ScsiTarget = 2;
        Profile.SampleNumberOffset = Offset;
        plat::TRegistry Registry(plat::HKEY_LOCAL_MACHINE);
        ASSERT_TRUE(Registry.OpenKey(QString::fromUtf16(OstrelSamplerProfilesKey), true));
        Registry.WriteBinaryData("Sampler", Profile.ToBytes());
    }

    // The same, with the recording driver as the type's driver.
    void UseType(quint8 Type, qint32 Offset)
    {
        StoreProfile(Type, Offset);
        // With the recording driver in the type's slot, the form chooses it for this profile,
        // which OpenAndSend asserts.
        DriverTable[Type] = &Driver;
    }

    QByteArray Document() const
    {
        SampleStore->SetPosition(0);
        QByteArray Bytes(SampleStore->GetSize(), '\0');
        SampleStore->ReadBuffer(Bytes.data(), Bytes.size());
        return Bytes;
    }

    // Bytes of silence, segment boundaries at the given byte positions, the locators around it all.
    void LoadDocument(qint32 Bytes, quint16 Channels, bool Linked, const std::vector<std::pair<int, quint8>>& Points = {})
    {
        SampleStore->SetSize(Bytes);
        SampleDataLength = Bytes;
        ChannelCount = Channels;
        LinkedChannels = Linked;
        FirstChannel = 1;
        LastChannel = Channels;
        SampleRate = 96000;
        BitsPerSample = 16;
        LoopStart = 0;
        LoopEnd = quint32(Bytes);
        SegmentListCount = quint32(Points.size());
        for (std::size_t I = 0; I < Points.size(); ++I) {
            SegmentList[I + 1] = TSlicePoint();
            // Unlike the SDS test's helper, these positions are bytes, and each point names its
            // own channel.
            SegmentList[I + 1].Position = Points[I].first;
            SegmentList[I + 1].Channel = Points[I].second;
        }
        SegmentList[Points.size() + 1].Position = Bytes;
        FileLoaded = true;
    }

    // Sends the region or every segment from Position. A failed ASSERT here returns only from the
    // helper, so the calling test goes on.
    void OpenAndSend(bool WholeRegion, int Position)
    {
        Form = std::make_unique<TSMDIForm>();
        SMDIForm = Form.get();
        Form->show();
        ASSERT_EQ(CurrentDriver, &Driver);
        Form->PositionUpDown->setValue(Position);
        if (WholeRegion)
            Form->SendRegionClick();
        else
            Form->SendAllClick();
        ASSERT_TRUE(WaitUntil([&] { return !Form->Transferring(); }));
    }

    // The keys are listed in send order, so the expected vectors follow the segment order.
    std::vector<TKeys> SentKeys() const
    {
        std::vector<TKeys> Keys;
        for (const TSendSampleArgs& Args : Driver.Sends)
            Keys.push_back({Args.RootKey, Args.LowKey, Args.HighKey});
        return Keys;
    }

    // Declared first so the variable that selects the simulated SCSI layer is set before any other
    // member is built, and it stays set for the fixture's lifetime.
    TScopedEnvironment Scsi{"QUORVEL_SCSI", QStringLiteral("sim")};
    THeadlessDocumentWindow Window;
    TFakeSamplerHost Host;
    TRecordingDriver Driver;
    std::unique_ptr<TGeneralProfileManagerForm> Manager;
    std::unique_ptr<TSMDIForm> Form;
};

TEST_F(SampleTransferScsiTest, WhiteKeysStartAtTheBaseNoteAndTheKeymapCoversTheRun)
{
    // Type 5 with offset 10 and position 5 numbers the four 200-byte segments 15 to 18.
    UseType(5, 10);
    MapBaseNote = 48;
    Host.Keymap.WhiteKeysOnly = true;
    LoadDocument(800, 1, false, {{200, 1}, {400, 1}, {600, 1}});
    ScriptedMessages Boxes;
    Boxes.Expect("Transfer complete!", plat::mrOk);
    OpenAndSend(false, 5);

    ASSERT_EQ(Driver.Sends.size(), 4u);
    // Counting white keys up from 48 gives 48, 50, 52 and then 53, with each key its own one-key
    // range.
    EXPECT_EQ(SentKeys(), (std::vector<TKeys>{{48, 48, 48}, {50, 50, 50}, {52, 52, 52}, {53, 53, 53}}));
    for (int I = 0; I < 4; ++I) {
        const TSendSampleArgs& Args = Driver.Sends[I];
        EXPECT_EQ(Args.SampleNumber, 15 + I);
        EXPECT_EQ(Args.Ordinal, 1 + I);
        // The blocks are the byte segments 0, 200, 400 and 600 in turn.
        EXPECT_EQ(Args.BlockStart, quint32(200 * I));
        EXPECT_EQ(Args.BlockLength, 200u);
        EXPECT_EQ(Args.SampleRate, 96000u);
        EXPECT_FALSE(Args.WholeBlock);
    }
    EXPECT_EQ(Driver.Sends[0].SampleName, "Breakbeat001");  // cut to 9 characters for this type
    // One map covers the whole run: four samples from number 15.
    ASSERT_EQ(Driver.Maps.size(), 1u);
    EXPECT_EQ(Driver.Maps[0].Count, 4);
    EXPECT_EQ(Driver.Maps[0].FirstNumber, 15);
    EXPECT_EQ(Driver.Maps[0].MapName, "Bank");
    EXPECT_TRUE(Driver.Maps[0].WhiteKeysOnly);
}

TEST_F(SampleTransferScsiTest, TheKeymapWarningLeavesTheSamplesSentAndUnmapped)
{
    TKeymapSettingsDialog Keymap;
    KeymapSettingsDialog = &Keymap;
    // With the settings dialog's warning showing, the run still sends all three samples but skips
    // the keymap.
    Keymap.WarningLabel->show();
    UseType(5, 0);
    LoadDocument(600, 1, false, {{200, 1}, {400, 1}});
    ScriptedMessages Boxes;
    Boxes.Expect("Transfer complete!", plat::mrOk);
    OpenAndSend(false, 0);
    KeymapSettingsDialog = nullptr;
    EXPECT_EQ(Driver.Sends.size(), 3u);
    EXPECT_TRUE(Driver.Maps.empty());
}

TEST_F(SampleTransferScsiTest, KeysStepFromTheBaseNoteAndStayOnTheKeyboard)
{
    UseType(4, 0);
    // Base 120 with step 4 reaches the top of the keyboard by the third sample.
    MapBaseNote = 120;
    MapNoteStep = 4;
    LoadDocument(600, 1, false, {{200, 1}, {400, 1}});
    ScriptedMessages Boxes;
    Boxes.Expect("Transfer complete!", plat::mrOk);
    OpenAndSend(false, 0);
    // The zones are expected as 118..122 around 120, then 123..127 around 125, then the third
    // pinned at 127, the highest MIDI key.
    EXPECT_EQ(SentKeys(), (std::vector<TKeys>{{120, 118, 122}, {125, 123, 127}, {127, 127, 127}}));
    EXPECT_EQ(Driver.Sends[0].SampleName, "Breakbeat 001");
    EXPECT_TRUE(Driver.Maps.empty()) << "this type maps nothing";
}

TEST_F(SampleTransferScsiTest, NoToTheQuestionEndsTheRunWithoutAKeymap)
{
    UseType(5, 0);
    LoadDocument(600, 1, false, {{200, 1}, {400, 1}});
    ScriptedMessages Boxes;
    // With prompting on, the question comes between samples: yes after the first, no after the
    // second, so exactly two are sent.
    Boxes.Expect("Send next sample?", plat::mtConfirmation, plat::mbYesNo, plat::mrYes);
    Boxes.Expect("Send next sample?", plat::mtConfirmation, plat::mbYesNo, plat::mrNo);
    Boxes.Expect("Operation aborted!", plat::mrOk);
    Form = std::make_unique<TSMDIForm>();
    SMDIForm = Form.get();
    Form->show();
    Form->DontPromptBox->setChecked(false);
    Form->SendAllClick();
    ASSERT_TRUE(WaitUntil([&] { return !Form->Transferring(); }));
    Boxes.VerifyAllShown();
    EXPECT_EQ(Driver.Sends.size(), 2u);
    EXPECT_TRUE(Driver.Maps.empty());
    // An ended run saves no template, where a finished run saves one.
    EXPECT_EQ(Host.TemplateSaves, 0);
}

TEST_F(SampleTransferScsiTest, AStereoSoundSendsTheChosenChannelOrBothFrames)
{
    UseType(1, 0);
    ScriptedMessages Boxes;
    // Linked: whole frames from a frame start, the length of one channel.
    LoadDocument(1000, 2, true);
    // Locator byte 6 lies in the 4-byte frame starting at 4. From there to byte 1000 are 249
    // frames, 498 bytes of one channel.
    LoopStart = 6;
    Boxes.Expect("Transfer complete!", plat::mrOk);
    OpenAndSend(true, 0);
    ASSERT_EQ(Driver.Sends.size(), 1u);
    EXPECT_EQ(Driver.Sends[0].BlockStart, 4u);
    EXPECT_EQ(Driver.Sends[0].BlockLength, 498u);
    EXPECT_EQ(Driver.Sends[0].ChannelsToSend, 2);
    EXPECT_EQ(Driver.Sends[0].SampleName, "Breakbeat Loop");

    // Separate channels, the right one chosen.
    Form.reset();
    LoadDocument(1000, 2, false);
    // With separate channels and only the right one chosen, the block begins at byte 2, its offset
    // in the first frame. Its length is 250 frames of 2 bytes.
    FirstChannel = LastChannel = 2;
    Boxes.Expect("Transfer complete!", plat::mrOk);
    OpenAndSend(true, 0);
    ASSERT_EQ(Driver.Sends.size(), 2u);
    EXPECT_TRUE(Form->ChannelCombo->isVisibleTo(Form.get()));
    EXPECT_EQ(Driver.Sends[1].BlockStart, 2u);
    EXPECT_EQ(Driver.Sends[1].BlockLength, 500u);
    EXPECT_EQ(Driver.Sends[1].ChannelsToSend, 1);

    // A region shorter than one frame is refused, not sent as a huge block.
    Form.reset();
    LoadDocument(1000, 2, false);
    // Bytes 101 to 103 lie inside the frame starting at 100, so no whole frame is chosen.
    LoopStart = 101;
    LoopEnd = 103;
    Boxes.Expect("The region is too short to send!", plat::mrOk);
    OpenAndSend(true, 0);
    // The refusal leaves the count at the two earlier sends.
    EXPECT_EQ(Driver.Sends.size(), 2u);
    Boxes.VerifyAllShown();
}

// One channel of a stereo sound whose channels are handled separately reaches an SMDI sampler whole:
// every frame of the region (from the frame the left locator lies in to the last whole frame before
// the right one) gives one sample, for odd and even frame counts, in one sample or in segments.
TEST_F(SampleTransferScsiTest, EveryFrameOfTheChosenChannelReachesTheSampler)
{
    // The sampler is attached before the profile is stored; each case below then attaches a fresh
    // one.
    auto Sampler = std::make_shared<ScsiPeers::TSmdiSampler>();
    plat::SimulatedScsiBus::Attach(0, 2, Sampler);
    StoreProfile(1, 0);
    const struct {
        int Frames;
        bool Right;
        bool Segments;  // a boundary of the chosen channel after three frames
        std::vector<int> Words;
    } Cases[] = {
        {7, false, false, {7}}, {7, true, false, {7}},       {8, false, false, {8}},
        {8, true, false, {8}},  {9, false, true, {3, 6}},   {10, true, true, {3, 7}},
    };
    for (const auto& C : Cases) {
        SCOPED_TRACE(testing::Message() << C.Frames << (C.Right ? " right" : " left") << (C.Segments ? " segments" : ""));
        // Frame i holds i on the left and 1000 + i on the right; two frames before the region, two after.
        const int Frames = C.Frames + 4;
        QByteArray Sound;
        for (int I = 0; I < Frames; ++I)
            for (const int Value : {I, 1000 + I})
                Sound.append(char(Value & 0xFF)).append(char(Value >> 8));
        // Each case places one point per channel, in different frames. Only the chosen channel's
        // point may split the run, or there would be three samples instead of two.
        LoadDocument(qint32(Sound.size()), 2, false,
                     C.Segments ? std::vector<std::pair<int, quint8>>{{4 * 5 + (C.Right ? 2 : 0), quint8(C.Right ? 1 : 2)},
                                                                      {4 * 6 + (C.Right ? 0 : 2), quint8(C.Right ? 2 : 1)}}
                                : std::vector<std::pair<int, quint8>>{});
        SampleStore->SetPosition(0);
        SampleStore->WriteBuffer(Sound.constData(), qint32(Sound.size()));
        // Byte 9 lies in frame 2. LoopEnd is the last byte of frame 2 + Frames, so frames 2 to 1 +
        // Frames are the region: for 7 frames, bytes 9 to 39 give frames 2 to 8.
        LoopStart = 4 * 2 + 1;
        LoopEnd = quint32(4 * (2 + C.Frames) + 3);
        FirstChannel = LastChannel = C.Right ? 2 : 1;
        // A fresh sampler per case means Samples() holds only this case's sends.
        Sampler = std::make_shared<ScsiPeers::TSmdiSampler>();
        plat::SimulatedScsiBus::Attach(0, 2, Sampler);

        Form = std::make_unique<TSMDIForm>();
        SMDIForm = Form.get();
        Form->show();
        // The channel combo follows FirstChannel and LastChannel.
        ASSERT_EQ(Form->ChannelCombo->currentIndex(), C.Right ? 1 : 0);
        ScriptedMessages Boxes;
        Boxes.Expect("Transfer complete!", plat::mrOk);
        if (C.Segments)
            Form->SendAllClick();
        else
            Form->SendRegionClick();
        ASSERT_TRUE(WaitUntil([&] { return !Form->Transferring(); }, 20000));
        Boxes.VerifyAllShown();

        const auto Stored = Sampler->Samples();
        ASSERT_EQ(Stored.size(), C.Words.size());
        // Frame keeps counting across samples, so the second sample must begin exactly where the
        // first ended. For 9 frames that is frames 2 to 4 and then 5 to 10.
        int Frame = 2;
        for (std::size_t N = 0; N < C.Words.size(); ++N) {
            ASSERT_EQ(Stored.count(quint32(N)), 1u);
            const ScsiPeers::TSmdiStoredSample& Sample = Stored.at(quint32(N));
            EXPECT_EQ(Sample.Channels, 1);
            ASSERT_EQ(Sample.Words, quint32(C.Words[N])) << N;
            for (int W = 0; W < C.Words[N]; ++W, ++Frame) {
                // The SMDI sampler holds big-endian words, unlike the little-endian document.
                const int Value = quint8(Sample.Data[2 * W]) << 8 | quint8(Sample.Data[2 * W + 1]);
                EXPECT_EQ(Value, (C.Right ? 1000 : 0) + Frame) << "sample " << N << " word " << W;
            }
        }
        Form.reset();
        SMDIForm = nullptr;
    }
}

// After Abort the sender waits for the driver however long it takes to end (the Akai driver ends a send
// only after the sample's last data): no second operation can start on a busy driver.
TEST_F(SampleTransferScsiTest, AfterAnAbortTheControlsComeBackOnlyWhenTheDriverHasEnded)
{
    // Takes the send and ends it only when the test lets it.
    class TBusyDriver : public TRecordingDriver {
    public:
        // Unlike the base class, this never signals the event, so the send stays open until the
        // test signals it.
        void SendSample(const TSendSampleArgs& Args) override
        {
            std::lock_guard Lock(Mutex);
            Sends.push_back(Args);
        }
    };
    TBusyDriver Busy;
    StoreProfile(5, 0);
    DriverTable[5] = &Busy;
    LoadDocument(1000, 1, false);
    Form = std::make_unique<TSMDIForm>();
    SMDIForm = Form.get();
    Form->show();
    ScriptedMessages Boxes;
    Boxes.Expect("Operation aborted!", plat::mrOk);
    Form->SendRegionClick();
    ASSERT_TRUE(WaitUntil([&] {
        std::lock_guard Lock(Busy.Mutex);
        return !Busy.Sends.empty();
    }));
    Form->AbortClick();
    // The abort reached the driver while its send was open.
    EXPECT_TRUE(Busy.Failed);
    // Longer than any time limit the sender could give the driver.
    EXPECT_FALSE(WaitUntil([&] { return !Form->Transferring(); }, 11000));
    EXPECT_FALSE(Form->SendRegionButton->isEnabled());
    EXPECT_FALSE(Form->RequestButton->isEnabled());

    // Letting the driver end makes the sender finish, and the abort's text becomes the one box.
    Busy.Event->SetEvent();
    ASSERT_TRUE(WaitUntil([&] { return !Form->Transferring(); }));
    Boxes.VerifyAllShown();
    EXPECT_TRUE(Form->SendRegionButton->isEnabled());
    EXPECT_EQ(Busy.Sends.size(), 1u);
    Form.reset();
    SMDIForm = nullptr;
}

// The Akai driver tells its failures in boxes of its own and keeps no text: the send ends with that
// one box (a failed link, a refusal, the user's abort), never with a second or an empty one.
TEST_F(SampleTransferScsiTest, AnAkaiSendThatFailsIsToldOnce)
{
    using ScsiPeers::TAkaiFault;
    const struct {
        const char* What;
        TAkaiFault Fault;
        quint32 Rate;
        quint32 MemoryWords;
        bool AbortWhenHeld;
        const char* Box;
        plat::TMsgDlgType Type;
        bool NoSampler = false;
    } Cases[] = {
        {"nothing at the sampler's place", TAkaiFault::None, 44100, 2097152, false, "Error communicating with sampler",
         plat::mtError, true},
        {"memory", TAkaiFault::None, 44100, 10, false, "Insufficient memory in sampler!", plat::mtError},
        {"rate", TAkaiFault::None, 96000, 2097152, false, "Akai driver can only send samples at 44100 Hz or 22050 Hz!",
         plat::mtError},
        {"abort in an exchange", TAkaiFault::Babbling, 44100, 2097152, true, "Operation aborted!", plat::mtWarning},
        {"abort in the data", TAkaiFault::None, 44100, 2097152, true, "Operation aborted!", plat::mtWarning},
    };
    StoreProfile(5, 0);
    for (const auto& C : Cases) {
        SCOPED_TRACE(C.What);
        auto Sampler = std::make_shared<ScsiPeers::TAkaiSampler>();
        auto Gate = std::make_shared<TGatedTarget>(Sampler);
        // A null target leaves nothing at target 2, for the first case.
        plat::SimulatedScsiBus::Attach(0, 2, C.NoSampler ? nullptr : Gate);
        Sampler->SetFault(C.Fault, 1);
        // Ten words is far too little memory for 6000 bytes, and 96000 Hz is a rate the Akai
        // driver refuses.
        Sampler->SetMemoryWords(C.MemoryWords);
        const bool InExchange = C.Fault == TAkaiFault::Babbling;
        // The gate stops the bus once the sampler has fetched babble or received its first raw
        // data chunk, so the abort lands in that phase.
        if (C.AbortWhenHeld)
            Gate->Hold([Sampler, InExchange] {
                return InExchange ? Sampler->BabbleFetches() > 0 : !Sampler->RawChunksReceived().empty();
            });
        LoadDocument(6000, 1, false);
        // Only the rate case changes the rate; the others send at 44100 Hz.
        SampleRate = C.Rate;
        Form = std::make_unique<TSMDIForm>();
        SMDIForm = Form.get();
        Form->show();
        // Type 5 without a swapped table entry picks the host's Akai driver.
        ASSERT_EQ(CurrentDriver, Host.Drivers().AkaiDriver.get());

        ScriptedMessages Boxes;
        Boxes.Expect(C.Box, C.Type, plat::mbOK, plat::mrOk);
        Form->SendRegionClick();
        if (C.AbortWhenHeld) {
            ASSERT_TRUE(WaitUntil([&] { return Gate->Holding(); }));
            Form->AbortClick();
            Gate->Release();
        }
        // The sender's completion has run: a second box could only be one still on its way.
        ASSERT_TRUE(WaitUntil([&] { return !Form->Transferring(); }));
        // Posted events are delivered, so a queued second box would show now and fail the check.
        DeliverPostedEvents();
        Boxes.VerifyAllShown();
        EXPECT_TRUE(Form->SendRegionButton->isEnabled());
        Form.reset();
        SMDIForm = nullptr;
    }
}

TEST_F(SampleTransferScsiTest, ASampleFromAnSmdiSamplerIsNamedAfterItOrLeavesTheDocumentAlone)
{
    auto Sampler = std::make_shared<ScsiPeers::TSmdiSampler>();
    plat::SimulatedScsiBus::Attach(0, 2, Sampler);
    ScsiPeers::TSmdiStoredSample Sample;
    // The stored name holds a slash, a control byte and a trailing space, and the received
    // document must be named "KickDrum.wav".
    Sample.Name = QByteArray("Kick/Drum\x01 ");
    Sample.Words = 300;
    Sample.Period = 22676;
    for (int I = 0; I < 300; ++I)
        Sample.Data.append(char(I >> 8)).append(char(I));
    Sampler->PutSample(21, Sample);
    // Offset 20 with position 1 requests sample 21.
    StoreProfile(1, 20);
    LoadDocument(1000, 1, false);
    const QByteArray Before = Document();

    Form = std::make_unique<TSMDIForm>();
    SMDIForm = Form.get();
    Form->show();
    ASSERT_EQ(CurrentDriver, Host.Drivers().SMIDIDriver.get());
    // For SMDI the list button reads "List Samples" rather than "Wait For Send".
    EXPECT_EQ(Form->ListButton->text(), "List Samples");
    {
        // A header with a period of 0 is refused; the document stays as it was.
        Sampler->SetFault(ScsiPeers::TSmdiFault::PeriodZero);
        ScriptedMessages Boxes;
        Boxes.ExpectContaining("", plat::mrOk);
        Form->PositionUpDown->setValue(1);
        Form->RequestClick();
        ASSERT_TRUE(WaitUntil([&] { return !Form->Transferring(); }, 20000));
        Boxes.VerifyAllShown();
        EXPECT_EQ(Document(), Before);
        EXPECT_EQ(SampleDataLength, 1000);
        EXPECT_TRUE(Form->isVisible());
    }
    Sampler->SetFault(ScsiPeers::TSmdiFault::None);
    Form->RequestClick();
    ASSERT_TRUE(WaitUntil([&] { return !Form->Transferring(); }, 20000));
    // A whole receive closes the dialog, where the refused one kept it open.
    EXPECT_FALSE(Form->isVisible());
    // 300 words become 600 bytes, and the period of 22676 ns gives 44100 Hz.
    EXPECT_EQ(SampleDataLength, 600);
    EXPECT_EQ(SampleRate, 44100u);
    EXPECT_EQ(Host.ReceivedNames, QStringList{"KickDrum.wav"});
    const QByteArray Received = Document().left(600);
    EXPECT_EQ(quint8(Received[2]), 1);  // word 1, little-endian
    EXPECT_EQ(quint8(Received[3]), 0);
}

}  // namespace
