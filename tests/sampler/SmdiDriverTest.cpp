// The SMDI driver against a simulated SMDI sampler on the simulated SCSI bus: identify, listing,
// send and receive round trips, the sampler's scripted faults, and the Yamaha keymap after a listing.

#include "engine/FileAndMemoryStream.h"
#include "engine/WaveSmoother.h"
#include "platform/aspi/AspiLayer.h"
#include "platform/aspi/SimulatedScsiBus.h"
#include "platform/midi/MidiOutput.h"
#include "sampler/SampleListView.h"
#include "sampler/SmdiDriver.h"
#include "sampler/StatusPanel.h"
#include "tests/peers/midi/RecordingMidiPeer.h"
#include "tests/peers/scsi/RecordingDisk.h"
#include "tests/peers/scsi/SpcInquiry.h"
#include "tests/peers/smdi/SmdiSampler.h"
#include "tests/peers/yamaha/YamahaReceiver.h"
#include "tests/sampler/SampleWords.h"
#include "tests/sampler/SamplerDialogFixture.h"
#include "tests/sampler/StoreBesideDocument.h"
#include "tests/support/TestSupport.h"

#include <QDir>
#include <QtEndian>

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <memory>

using namespace std::chrono_literals;
using ScsiPeers::TSmdiFault;
using ScsiPeers::TSmdiMessageSeen;

namespace {

// Each test drives a real TSMIDIDriver through the ASPI layer bound to a simulated SCSI bus, with
// a scriptable SMDI sampler peer at target 2. The fixture gives the driver one file-backed store
// as both its source and its receive stream, so a send reads the open document and a receive
// overwrites it. The driver's operations finish asynchronously, through a callback or the shared
// completion event. So each helper starts an operation, waits for the first completion, and then
// waits 50 ms more to catch a second one. Tests replace the peer between steps to get a fresh
// sampler, a disk, or a gate.
constexpr int SmdiTarget = 2;
// These texts are compared for exact equality with GetErrorText, so they must match the driver's
// strings character for character, including the CR LF pairs.
const QString Aborted = QStringLiteral("Operation aborted!");
const QString Communication = QStringLiteral("An error occurred during communication with the sampler");
const QString OutOfRange = QStringLiteral("Error communicating with sampler\r\n\r\nSample out of range?");
const QString Unusable =
    QStringLiteral("The sampler's sample cannot be received: it must be 16 bit, mono or stereo, and under 2 GB!");

// Builds a sampler-side sample from little-endian 16-bit bytes, the same layout the document
// holds.
ScsiPeers::TSmdiStoredSample StoredSample(const QByteArray& Name, const QByteArray& LittleEndian, quint8 Channels = 1)
{
    ScsiPeers::TSmdiStoredSample Sample;
    Sample.Name = Name;
    Sample.Channels = Channels;
    // Words counts frames per channel: 40,000 bytes of stereo give 40000 / 2 / 2 = 10,000.
    Sample.Words = quint32(LittleEndian.size() / 2 / Channels);
    // The peer keeps data as SwappedWords of the document bytes, and the send tests compare
    // against that same form.
    Sample.Data = SwappedWords(LittleEndian);
    return Sample;
}

class SmdiDriverTest : public testing::Test {
protected:
    // Setting QUORVEL_SCSI before BindAspiLayer is what routes the ASPI calls to the simulated bus
    // rather than a real one.
    void SetUp() override
    {
        qputenv("QUORVEL_SCSI", "sim");
        // The bus is reset first so adapters and targets left by an earlier test cannot take
        // target 2.
        plat::SimulatedScsiBus::Reset();
        Adapter = plat::SimulatedScsiBus::AddAdapter("SIM ADAPTER");
        plat::SimulatedScsiBus::Attach(Adapter, SmdiTarget, Sampler);
        Aspi = plat::BindAspiLayer();
        ASSERT_TRUE(Aspi.Bound());

        // Receive and source streams are the same store, so each test's document is both what a
        // send reads and what a receive replaces.
        Store = std::make_unique<TFileAndMemoryStream>(false, plat::fmCreate, TestDir() + "/doc.tmp");
        SetType(1);
        Driver.SetScsiCommandProc(Aspi.SendASPI32Command);
        Driver.SetStatusPanel(&Panel);
        Driver.SetWaveReader(&Reader);
        Driver.SetReceiveStream(Store.get());
        Driver.SetSourceStream(Store.get());
        Driver.SetCompletionEvent(Event);
        // A 5 ms poll with a 2 s limit; the fault tests shorten the limit so a scripted busy
        // sampler outlasts it quickly.
        Driver.SetBusyPoll(5ms, 2000ms);
    }
    void TearDown() override
    {
        // The ASPI layer is unbound before the bus is reset, and FreeTempStore releases the
        // document's file.
        plat::UnbindAspiLayer(Aspi);
        plat::SimulatedScsiBus::Reset();
        FreeTempStore(Store.get());
    }

    // Builds a fresh profile for the simulated adapter and target; the tests use type 4 as the
    // E-mu sampler and types 6 and 7 for Yamaha maps.
    void SetType(quint8 Type)
    {
        TSamplerProfile Profile;
        Profile.ScsiHostAdapter = quint8(Adapter);
        Profile.ScsiTarget = SmdiTarget;
        Profile.ScsiUsed = 1;
        // Only types 2, 3, 6 and 7 get a MIDI output, which the Yamaha map tests need for their
        // messages.
        Profile.MidiOutUsed = Type == 2 || Type == 3 || Type == 6 || Type == 7;
        Profile.SamplerType = Type;
        Driver.SetProfile(Profile);
    }
    void Replace(std::shared_ptr<plat::TSimulatedScsiTarget> Target)
    {
        // Attaching at an occupied target puts the new peer in place of the old one.
        plat::SimulatedScsiBus::Attach(Adapter, SmdiTarget, std::move(Target));
    }

    void SetDocument(const QByteArray& Bytes)
    {
        // Clear first so a shorter document does not keep the tail of a longer one.
        Store->Clear();
        Store->WriteBuffer(Bytes.constData(), qint32(Bytes.size()));
    }
    QByteArray Document()
    {
        // Reads the whole store from position 0 without restoring the position, so only use it
        // after an operation has ended.
        QByteArray Bytes(Store->GetSize(), '\0');
        Store->SetPosition(0);
        Store->ReadBuffer(Bytes.data(), qint32(Bytes.size()));
        return Bytes;
    }
    QString ErrorText()
    {
        QString Text;
        Driver.GetErrorText(Text);
        return Text;
    }

    // PrepareLink; true when the continuation ran exactly once.
    bool Identify()
    {
        // Called counts every run of the continuation, so a second, stray completion shows up
        // within the 50 ms grace wait.
        std::atomic<int> Called{0};
        // ClearAbort is needed here: an earlier Abort would otherwise still be in force and end
        // the identify at once.
        Driver.ClearAbort();
        Driver.PrepareLink([&] { ++Called; });
        return WaitUntil([&] { return Called > 0; }) && !WaitUntil([&] { return Called > 1; }, 50);
    }

    struct TReceived {
        int Calls = 0;
        quint8 Channels = 0;
        quint32 Rate = 0;
        qint32 Length = 0;
    };
    TReceived Receive(int Number)
    {
        // The state sits in shared_ptrs captured by value, so a late callback still writes to live
        // memory after the helper has returned.
        auto Result = std::make_shared<TReceived>();
        auto Calls = std::make_shared<std::atomic<int>>(0);
        Driver.ReceiveSample(Number, [Result, Calls](quint8 Channels, quint32 Rate, qint32 Length) {
            Result->Channels = Channels;
            Result->Rate = Rate;
            Result->Length = Length;
            ++*Calls;
        });
        EXPECT_TRUE(WaitUntil([&] { return *Calls > 0; }));
        // The second wait exists only to catch a duplicate completion; its timeout is the normal
        // result.
        WaitUntil([&] { return *Calls > 1; }, 50);
        Result->Calls = *Calls;
        return *Result;
    }

    int List(TSampleListView& View)
    {
        std::atomic<int> Calls{0};
        Driver.ListSamples([&] { ++Calls; }, &View);
        EXPECT_TRUE(WaitUntil([&] { return Calls > 0; }));
        WaitUntil([&] { return Calls > 1; }, 50);
        return Calls;
    }

    TSendSampleArgs SendArgs(const QString& Name, const QByteArray& Data, int Channels = 1)
    {
        SetDocument(Data);
        TSendSampleArgs Args;
        Args.SampleName = Name;
        Args.SampleNumber = 5;
        // BlockLength is bytes per channel: 40,000 stereo bytes give 20,000.
        Args.BlockLength = quint32(Data.size() / Channels);
        Args.SourceChannels = quint8(Channels);
        Args.ChannelsLinked = Channels == 2;
        Args.ChannelsToSend = quint8(Channels);
        Args.SampleRate = 44100;
        Args.WholeBlock = true;
        Args.Ordinal = 1;
        return Args;
    }

    // How a send ended: the completion event (outside a batch) or the batch's next or error step.
    struct TSendEnd {
        int Events = 0;
        int Nexts = 0;
        int Errors = 0;
        int Total() const { return Events + Nexts + Errors; }
    };
    // Next and OnError are installed only for a batch; outside a batch the driver ends through the
    // completion event alone.
    TSendEnd Send(TSendSampleArgs Args)
    {
        auto Nexts = std::make_shared<std::atomic<int>>(0);
        auto Errors = std::make_shared<std::atomic<int>>(0);
        if (Args.Batch) {
            Args.Next = [Nexts] { ++*Nexts; };
            Args.OnError = [Errors] { ++*Errors; };
        }
        Driver.SendSample(Args);
        TSendEnd End;
        const auto Ended = [&] { return Event->IsSet() || *Nexts > 0 || *Errors > 0; };
        EXPECT_TRUE(WaitUntil(Ended));
        // Each WaitFor(0ms) that returns true is counted as one event, so the loop counts the
        // signals waiting now.
        while (Event->WaitFor(0ms))
            ++End.Events;
        // After the first end, waits 50 ms for any second end of any kind, then drains the event
        // again, so Total() above 1 exposes a double ending.
        WaitUntil([&] { return Event->IsSet() || *Nexts + *Errors + End.Events > 1; }, 50);
        while (Event->WaitFor(0ms))
            ++End.Events;
        End.Nexts = *Nexts;
        End.Errors = *Errors;
        return End;
    }

    // Tests assign a new peer here and then call Replace, so Sampler always names the peer now
    // attached.
    std::shared_ptr<ScsiPeers::TSmdiSampler> Sampler = std::make_shared<ScsiPeers::TSmdiSampler>();
    int Adapter = 0;
    plat::TAspiBinding Aspi;
    std::unique_ptr<TFileAndMemoryStream> Store;
    TWaveSmoother Reader;
    TStatusPanel Panel;
    // Shared with the driver through SetCompletionEvent, so both hold the event.
    std::shared_ptr<TCompletionEvent> Event = std::make_shared<TCompletionEvent>();
    // Declared last so it is destroyed first, before the stores, panel, reader and event that it
    // points at.
    TSMIDIDriver Driver;
};

// ---- identify -------------------------------------------------------------------------------------

TEST_F(SmdiDriverTest, IdentifyAcceptsOnlyAnSmdiSampler)
{
    // With the default peer the driver identifies the device and does not fail.
    ASSERT_TRUE(Identify());
    EXPECT_FALSE(Driver.HasFailed());

    // A processor that knows no SMDI gets the identify message and nothing more.
    Sampler = std::make_shared<ScsiPeers::TSmdiSampler>();
    Replace(Sampler);
    Sampler->SetFault(TSmdiFault::NotSmdi);
    ASSERT_TRUE(Identify());
    EXPECT_TRUE(Driver.HasFailed());
    EXPECT_EQ(ErrorText(), "Device is not SMIDI compliant!");
    // The NotSmdi peer must have seen exactly one SMDI message, with no retry or follow-up
    // message.
    EXPECT_EQ(Sampler->MessagesReceived(), (std::vector<TSmdiMessageSeen>{{0x0001, 0}}));
    // Besides INQUIRY, only opcodes 0x0A and 0x08 may reach the device while the driver probes it.
    for (const quint8 Op : Sampler->ReceivedOperations())
        EXPECT_TRUE(Op == ScsiPeers::Inquiry || Op == 0x0A || Op == 0x08) << int(Op);

    // An SMDI answer of the wrong kind is a communication error.
    Sampler->SetFault(TSmdiFault::UnknownId, 1);
    ASSERT_TRUE(Identify());
    EXPECT_TRUE(Driver.HasFailed());
    EXPECT_EQ(ErrorText(), Communication);
}

// A disk at the sampler's place sees nothing but INQUIRY and TEST UNIT READY, whatever is asked.
TEST_F(SmdiDriverTest, ADiskSeesNothingButInquiryAndTestUnitReady)
{
    // A recording disk answers like a SCSI disk and logs each opcode it receives.
    const auto Disk = std::make_shared<ScsiPeers::TRecordingDisk>();
    Replace(Disk);
    ASSERT_TRUE(Identify());
    EXPECT_TRUE(Driver.HasFailed());
    EXPECT_EQ(ErrorText(), Communication);

    TSampleListView View;
    EXPECT_EQ(List(View), 1);
    EXPECT_TRUE(Driver.HasFailed());
    SetDocument(StaircaseWords(50, 1));
    // The receive from the disk reports length 0 and does not touch the document.
    EXPECT_EQ(Receive(0).Length, 0);
    EXPECT_EQ(Document(), StaircaseWords(50, 1));
    // A failed send still ends exactly once.
    EXPECT_EQ(Send(SendArgs("kick", StaircaseWords(300, 2))).Total(), 1);
    EXPECT_TRUE(Driver.HasFailed());

    // The list must not be empty, or the loop below would pass without checking anything.
    ASSERT_FALSE(Disk->ReceivedOperations().empty());
    for (const quint8 Op : Disk->ReceivedOperations())
        EXPECT_TRUE(Op == ScsiPeers::Inquiry || Op == ScsiPeers::TestUnitReady) << int(Op);
}

// ---- send and receive -----------------------------------------------------------------------------

TEST_F(SmdiDriverTest, MonoAndLinkedStereoGoThereAndBackByteForByte)
{
    for (const int Channels : {1, 2}) {
        SCOPED_TRACE(Channels);
        // 40,000 bytes: a full 32,768-byte packet and a short one.
        const QByteArray Data = StaircaseWords(20000, Channels);
        // The name holds an é and a slash, so it tests how the driver cuts a name down for the
        // sampler.
        ASSERT_EQ(Send(SendArgs("Kick é/01", Data, Channels)).Events, 1);
        EXPECT_FALSE(Driver.HasFailed());
        EXPECT_EQ(Panel.Text(), "Sending: 100%");

        const auto Stored = Sampler->Samples();
        ASSERT_EQ(Stored.count(5), 1u);
        const ScsiPeers::TSmdiStoredSample& Sent = Stored.at(5);
        // Period in ns is 1e9 / 44100 = 22,675.7, which rounds up to 22,676.
        EXPECT_EQ(Sent.Period, 22676u);
        EXPECT_EQ(Sent.Channels, Channels);
        EXPECT_EQ(Sent.Bits, 16);
        EXPECT_EQ(Sent.Words, quint32(20000 / Channels));
        EXPECT_EQ(Sent.LoopStart, 0u);
        // With no loop asked for, the loop spans the whole sample: last word = words − 1.
        EXPECT_EQ(Sent.LoopEnd, quint32(20000 / Channels - 1));
        EXPECT_EQ(Sent.LoopControl, 0x7F);
        EXPECT_EQ(Sent.PitchInteger, 60) << "no root key: middle C";
        // The é comes out as one space and the slash is kept, so two spaces follow Kick.
        EXPECT_EQ(Sent.Name, QByteArray("Kick  /01"));
        EXPECT_FALSE(Sent.KeyZone);
        EXPECT_EQ(Sent.Data, SwappedWords(Data));
        // 40,000 bytes is one full packet of 32,768 and a remainder of 7,232.
        EXPECT_EQ(Sampler->DataPacketSizes(), (std::vector<int>{32768, 7232}));

        // The document is overwritten with other bytes first, so a receive that changed nothing
        // would fail the later comparison.
        SetDocument(StaircaseWords(10, 9));
        const TReceived Got = Receive(5);
        EXPECT_EQ(Got.Calls, 1);
        EXPECT_EQ(Got.Channels, Channels);
        // 1e9 / 22,676 = 44,099.49, which rounds to 44,099.
        EXPECT_EQ(Got.Rate, 44099u);
        EXPECT_EQ(Got.Length, 40000);
        EXPECT_FALSE(Driver.HasFailed());
        EXPECT_EQ(Document(), Data);
        QString Name;
        Driver.GetSampleName(Name);
        // On the way back the slash is dropped and the two spaces stay.
        EXPECT_EQ(Name, "Kick  01");
        TSampleDirectory Directory;
        Driver.GetSampleDirectory(Directory);
        EXPECT_EQ(Directory[5], (TSampleDirectoryEntry{20000, 44099, 16, quint8(Channels)}));

        // Each channel count gets a fresh sampler, so stored samples and packet sizes from the
        // first pass cannot leak into the second.
        Sampler = std::make_shared<ScsiPeers::TSmdiSampler>();
        Replace(Sampler);
    }
    // The driver's own store is gone: only the document's file is left.
    EXPECT_EQ(QDir(TestDir()).entryList(QDir::Files), QStringList{"doc.tmp"});
}

// The pitch integer names the MIDI note the sample sounds at its own pitch: its root key, middle C when
// the send maps nothing.
TEST_F(SmdiDriverTest, ThePitchIntegerIsTheRootKey)
{
    const struct {
        quint8 RootKey;
        quint16 Pitch;
    } Cases[] = {{0, 60}, {36, 36}, {72, 72}, {127, 127}};
    for (const auto& C : Cases) {
        SCOPED_TRACE(C.RootKey);
        TSendSampleArgs Args = SendArgs("Pitch", StaircaseWords(100, 1));
        Args.RootKey = C.RootKey;
        ASSERT_EQ(Send(Args).Events, 1);
        ASSERT_EQ(Sampler->Samples().count(5), 1u);
        EXPECT_EQ(Sampler->Samples().at(5).PitchInteger, C.Pitch);
        EXPECT_EQ(Sampler->Samples().at(5).PitchFraction, 0);
    }
}

TEST_F(SmdiDriverTest, UnlinkedStereoSendsTheFirstChannelAlone)
{
    QByteArray Stereo;
    const QByteArray Left = StaircaseWords(600, 1);
    const QByteArray Right = StaircaseWords(600, 2);
    // Interleaves one word of Left and one of Right per frame, so the first channel alone is
    // exactly Left.
    for (int I = 0; I < 600; ++I)
        Stereo += Left.mid(2 * I, 2) + Right.mid(2 * I, 2);
    TSendSampleArgs Args = SendArgs("Pad", Stereo, 2);
    Args.ChannelsLinked = false;
    Args.ChannelsToSend = 1;
    Args.SampleRate = 22050;
    ASSERT_EQ(Send(Args).Events, 1);
    const ScsiPeers::TSmdiStoredSample Sent = Sampler->Samples().at(5);
    EXPECT_EQ(Sent.Channels, 1);
    EXPECT_EQ(Sent.Words, 600u);
    // 1e9 / 22050 = 45,351.5, which becomes 45,351.
    EXPECT_EQ(Sent.Period, 45351u);
    EXPECT_EQ(Sent.Data, SwappedWords(Left));
}

// The rate is round(1e9 / period), never floored to hundreds: the 22,676 ns of a 44,100 Hz send come
// back as 44,099 Hz, which the transfer dialog's rounding rule turns into 44,100.
TEST_F(SmdiDriverTest, ReceivedRatesAreRoundedNotFloored)
{
    const struct {
        quint32 Period;
        quint32 Rate;
    } Cases[] = {{22675, 44101}, {22676, 44099}, {45351, 22050}, {20833, 48001}, {16777215, 60}};
    for (const auto& C : Cases) {
        ScsiPeers::TSmdiStoredSample Sample = StoredSample("r", StaircaseWords(4, 1));
        Sample.Period = C.Period;
        // Putting at number 0 again replaces the previous case's sample.
        Sampler->PutSample(0, Sample);
        EXPECT_EQ(Receive(0).Rate, C.Rate) << C.Period;
    }
}

TEST_F(SmdiDriverTest, ExactPacketMultiplesAndWaitsComplete)
{
    // 65,536 bytes in two granted packets of 32,768: complete after the second.
    Sampler->PutSample(7, StoredSample("Even", StaircaseWords(32768, 3)));
    TReceived Got = Receive(7);
    EXPECT_EQ(Got.Length, 65536);
    EXPECT_EQ(Document(), StaircaseWords(32768, 3));
    EXPECT_FALSE(Driver.HasFailed());

    // A sampler that grants less than asked for, and one that is busy for three polls.
    Sampler->SetPacketLimit(1000);
    Sampler->SetFault(TSmdiFault::Wait, 3);
    Got = Receive(7);
    EXPECT_EQ(Got.Length, 65536) << ErrorText().toStdString();
    EXPECT_EQ(Document(), StaircaseWords(32768, 3));
    EXPECT_EQ(Sampler->BusyPolls(), 3);

    Sampler->SetFault(TSmdiFault::Wait, 3);
    Sampler->SetPacketLimit(4096);
    ASSERT_EQ(Send(SendArgs("Busy", StaircaseWords(5000, 4))).Events, 1);
    EXPECT_FALSE(Driver.HasFailed());
    // BusyPolls adds up over the peer's life: 3 from the receive plus 3 from this send.
    EXPECT_EQ(Sampler->BusyPolls(), 6);
    EXPECT_EQ(Sampler->Samples().at(5).Data, SwappedWords(StaircaseWords(5000, 4)));
}

// A grant above the largest packet is cut to it; an E-mu sampler always gets 16,384 and, with a root
// key, the header with its key zone.
TEST_F(SmdiDriverTest, PacketLengthsAndTheKeyZoneHeaderFollowTheSamplerType)
{
    // The sampler grants more than the largest packet; compare the receive fault case, where a
    // grant above the request is an error.
    Sampler->SetFault(TSmdiFault::Grant, 200000);
    ASSERT_EQ(Send(SendArgs("Long", StaircaseWords(75000, 1))).Events, 1);
    EXPECT_FALSE(Driver.HasFailed());
    // 75,000 words are 150,000 bytes: one packet cut to 131,072 and a remainder of 18,928.
    EXPECT_EQ(Sampler->DataPacketSizes(), (std::vector<int>{131072, 18928}));

    SetType(4);
    for (const quint8 Root : {0, 60}) {
        SCOPED_TRACE(int(Root));
        Sampler = std::make_shared<ScsiPeers::TSmdiSampler>();
        Replace(Sampler);
        // It grants 65,536, yet the E-mu path still sends 16,384 per packet: 20,000 bytes = 16,384
        // + 3,616.
        Sampler->SetFault(TSmdiFault::Grant, 65536);
        TSendSampleArgs Args = SendArgs("Zone", StaircaseWords(10000, 2));
        Args.RootKey = Root;
        Args.LowKey = 58;
        Args.HighKey = 62;
        ASSERT_EQ(Send(Args).Events, 1);
        EXPECT_FALSE(Driver.HasFailed());
        const ScsiPeers::TSmdiStoredSample Sent = Sampler->Samples().at(5);
        // The key zone header is sent only when a root key is given.
        EXPECT_EQ(Sent.KeyZone, Root != 0);
        if (Root != 0) {
            EXPECT_EQ(Sent.RootKey, 60);
            EXPECT_EQ(Sent.LowKey, 58);
            EXPECT_EQ(Sent.HighKey, 62);
        }
        EXPECT_EQ(Sent.Name, QByteArray("Zone"));
        EXPECT_EQ(Sent.Data, SwappedWords(StaircaseWords(10000, 2)));
        EXPECT_EQ(Sampler->DataPacketSizes(), (std::vector<int>{16384, 3616}));
    }
}

// ---- faults ---------------------------------------------------------------------------------------

// Every scripted fault ends a receive once, through done(0, 0, 0), with its text, and the open
// document stays as it was.
TEST_F(SmdiDriverTest, ReceiveFaultsEndOnceAndLeaveTheDocument)
{
    struct TCase {
        const char* What;
        TSmdiFault Fault;
        quint32 Argument;
        int Number;
        QString Text;
    };
    const TCase Cases[] = {
        {"no such sample", TSmdiFault::None, 0, 9, OutOfRange},
        {"period 0", TSmdiFault::PeriodZero, 0, 1, Unusable},
        {"huge length", TSmdiFault::HugeLength, 0, 1, Unusable},
        {"grant 0", TSmdiFault::Grant, 0, 1, Communication},
        {"grant above the request", TSmdiFault::Grant, 200000, 1, Communication},
        {"sampler aborts at packet 1", TSmdiFault::AbortAt, 1, 1, Aborted},
        {"unknown id for packet 0", TSmdiFault::UnknownId, 3, 1, Communication},
        {"failed RECEIVE of packet 0", TSmdiFault::FailedCommand, 6, 1, Communication},
        {"busy past the limit", TSmdiFault::Wait, 100000, 1, Communication},
        {"a number beyond 24 bits", TSmdiFault::None, 0, 0x1000000, OutOfRange},
    };
    // A 100 ms limit with 1 ms polls makes Wait 100000 run past the limit; the other cases finish
    // well before it.
    Driver.SetBusyPoll(1ms, 100ms);
    // Only sample 1 exists, so number 9 and number 0x1000000 (2^24, past 24 bits) are both out of
    // range.
    Sampler->PutSample(1, StoredSample("One", StaircaseWords(40000, 1)));
    SetDocument(StaircaseWords(40, 9));
    for (const TCase& C : Cases) {
        SCOPED_TRACE(C.What);
        // Each case sets its own fault; TSmdiFault::None clears the one from the case before.
        Sampler->SetFault(C.Fault, C.Argument);
        const TReceived Got = Receive(C.Number);
        EXPECT_EQ(Got.Calls, 1);
        EXPECT_EQ(Got.Length, 0);
        EXPECT_EQ(Got.Rate, 0u);
        EXPECT_EQ(Got.Channels, 0);
        EXPECT_TRUE(Driver.HasFailed());
        EXPECT_EQ(ErrorText(), C.Text);
        EXPECT_EQ(Document(), StaircaseWords(40, 9));
    }
    // The text survives ClearAbort.
    Driver.ClearAbort();
    EXPECT_FALSE(Driver.HasFailed());
    EXPECT_EQ(ErrorText(), OutOfRange);
    EXPECT_EQ(QDir(TestDir()).entryList(QDir::Files), QStringList{"doc.tmp"});
}

// A header that claims what no document holds is refused as it arrives: no transfer starts, no store
// is made, the document keeps its bytes.
TEST_F(SmdiDriverTest, AHeaderNoDocumentCanHoldIsRefusedBeforeAnyStoreIsMade)
{
    const struct {
        const char* What;
        quint8 Channels;
        quint8 Bits;
        quint32 Words;
    } Cases[] = {
        {"three channels", 3, 16, 1000},
        {"8 bits", 1, 8, 1000},
        {"246 channels of 0 bits, 2^21 words", 246, 0, 1u << 21},
        {"more than 2 GB", 2, 16, 0x20000000},
    };
    SetDocument(StaircaseWords(40, 9));
    for (const auto& C : Cases) {
        SCOPED_TRACE(C.What);
        ScsiPeers::TSmdiStoredSample Sample;
        Sample.Name = "Liar";
        Sample.Channels = C.Channels;
        Sample.Bits = C.Bits;
        Sample.Words = C.Words;
        Sampler->PutSample(7, Sample);
        const TReceived Got = Receive(7);
        EXPECT_EQ(Got.Calls, 1);
        EXPECT_EQ(Got.Length, 0);
        EXPECT_TRUE(Driver.HasFailed());
        EXPECT_EQ(ErrorText(), Unusable);
        // The last message the peer saw is the header request, so no transfer was started.
        EXPECT_EQ(Sampler->MessagesReceived().back(), (TSmdiMessageSeen{0x0120, 0})) << "no transfer begun";
        // The document is still its 40 words, that is 80 bytes.
        EXPECT_EQ(Store->GetSize(), 80);
        EXPECT_EQ(Document(), StaircaseWords(40, 9));
        EXPECT_EQ(QDir(TestDir()).entryList(QDir::Files), QStringList{"doc.tmp"});
    }
}

// The driver's own store holds what has arrived, never what the header announced.
TEST_F(SmdiDriverTest, TheReceiveStoreGrowsAsThePacketsArrive)
{
    const QByteArray Data = StaircaseWords(40000, 4);
    Sampler->PutSample(1, StoredSample("Grows", Data));
    std::vector<qint64> StoreSizes;
    // The hook runs as each packet is asked for and records how large the driver's own store is at
    // that moment.
    Sampler->SetPacketHook([&StoreSizes](quint32) { StoreSizes.push_back(BytesBesideDocument()); });
    const TReceived Got = Receive(1);
    EXPECT_EQ(Got.Length, 80000);
    EXPECT_EQ(Document(), Data);
    // 80,000 bytes arrive as 32,768, 32,768 and 14,464, so the store is sampled at 0, 32,768 and
    // 65,536 bytes.
    EXPECT_EQ(StoreSizes, (std::vector<qint64>{0, 32768, 65536}));
}

TEST_F(SmdiDriverTest, AnAbortDuringAReceiveClosesTheTransferAndEndsOnce)
{
    Sampler->PutSample(1, StoredSample("One", StaircaseWords(60000, 1)));
    SetDocument(StaircaseWords(40, 9));
    // The abort comes from inside the peer, while packet 1 is being handled, so it lands in the
    // middle of a transfer.
    Sampler->SetPacketHook([this](quint32 Packet) {
        if (Packet == 1)
            Driver.Abort();
    });
    const TReceived Got = Receive(1);
    EXPECT_EQ(Got.Calls, 1);
    EXPECT_EQ(Got.Length, 0);
    EXPECT_TRUE(Driver.HasFailed());
    EXPECT_EQ(ErrorText(), Aborted);
    EXPECT_EQ(Panel.Text(), "Inactive");
    // The last message the peer saw must be 0x0105.
    EXPECT_EQ(Sampler->MessagesReceived().back(), (TSmdiMessageSeen{0x0105, 0}));
    EXPECT_EQ(Document(), StaircaseWords(40, 9));
}

// Every scripted fault ends a send once: outside a batch by the completion event, in a batch by the
// error step (by the next step after the user's abort), with HasFailed and its text.
TEST_F(SmdiDriverTest, SendFaultsEndOnceWithTheirText)
{
    using TSet = std::function<void(TSendSampleArgs&)>;
    struct TCase {
        const char* What;
        TSmdiFault Fault;
        quint32 Argument;
        QString Text;
        bool UserAbort;
        TSet Set;
    };
    // Set adjusts the arguments for a case; an empty Set leaves SendArgs as built.
    const TCase Cases[] = {
        {"reject of packet 1", TSmdiFault::RejectPacket, 1, Communication, false, {}},
        {"sampler aborts at packet 1", TSmdiFault::AbortAt, 1, Aborted, false, {}},
        {"grant 0", TSmdiFault::Grant, 0, Communication, false, {}},
        {"unknown id after packet 0", TSmdiFault::UnknownId, 3, Communication, false, {}},
        {"failed SEND of packet 1", TSmdiFault::FailedCommand, 7, Communication, false, {}},
        {"busy past the limit", TSmdiFault::Wait, 100000, Communication, false, {}},
        {"user abort at packet 1", TSmdiFault::None, 0, Aborted, true, {}},
        {"rate 0", TSmdiFault::None, 0, Communication, false, [](TSendSampleArgs& A) { A.SampleRate = 0; }},
        {"rate below 60 Hz", TSmdiFault::None, 0, Communication, false,
         [](TSendSampleArgs& A) { A.SampleRate = 59; }},
    };
    Driver.SetBusyPoll(1ms, 100ms);
    for (const bool Batch : {false, true}) {
        for (const TCase& C : Cases) {
            SCOPED_TRACE(std::string(C.What) + (Batch ? " in a batch" : ""));
            Sampler = std::make_shared<ScsiPeers::TSmdiSampler>();
            Replace(Sampler);
            Sampler->SetFault(C.Fault, C.Argument);
            // 20,000 bytes in packets of at most 4,096 give five packets, so a fault aimed at
            // packet 1 is always reached.
            Sampler->SetPacketLimit(4096);
            if (C.UserAbort)
                Sampler->SetPacketHook([this](quint32 Packet) {
                    if (Packet == 1)
                        Driver.Abort();
                });
            TSendSampleArgs Args = SendArgs("Kick", StaircaseWords(10000, 3));
            Args.Batch = Batch;
            if (C.Set)
                C.Set(Args);
            const TSendEnd End = Send(Args);
            EXPECT_EQ(End.Total(), 1);
            EXPECT_EQ(End.Events, Batch ? 0 : 1);
            if (Batch) {
                // In a batch a user abort goes on through Next, while every sampler or rate fault
                // goes through OnError.
                EXPECT_EQ(End.Nexts, C.UserAbort ? 1 : 0);
                EXPECT_EQ(End.Errors, C.UserAbort ? 0 : 1);
            }
            EXPECT_TRUE(Driver.HasFailed());
            EXPECT_EQ(ErrorText(), C.Text);
            // No failed send may leave a sample stored at number 5.
            EXPECT_EQ(Sampler->Samples().count(5), 0u);
            if (C.UserAbort) {
                EXPECT_EQ(Sampler->MessagesReceived().back(), (TSmdiMessageSeen{0x0105, 0}));
                EXPECT_EQ(Panel.Text(), "Inactive");
            }
        }
    }
}

TEST_F(SmdiDriverTest, AbortStopsTheBusyPoll)
{
    // The 60 s limit is far longer than the test waits, so only Abort can end this poll.
    Driver.SetBusyPoll(5ms, 60000ms);
    Sampler->PutSample(1, StoredSample("One", StaircaseWords(100, 1)));
    Sampler->SetFault(TSmdiFault::Wait, 1000000);
    auto Calls = std::make_shared<std::atomic<int>>(0);
    Driver.ReceiveSample(1, [Calls](quint8, quint32, qint32) { ++*Calls; });
    // At least three busy polls prove the driver is in its wait loop before the abort.
    ASSERT_TRUE(WaitUntil([&] { return Sampler->BusyPolls() >= 3; }));
    EXPECT_EQ(Panel.Text(), "Waiting...");
    Driver.Abort();
    // The 2,000 ms timeout is much shorter than the poll limit, so the end must come from the
    // abort.
    ASSERT_TRUE(WaitUntil([&] { return *Calls > 0; }, 2000));
    EXPECT_FALSE(WaitUntil([&] { return *Calls > 1; }, 50));
    EXPECT_TRUE(Driver.HasFailed());
    EXPECT_EQ(ErrorText(), Aborted);
}

// ---- listing --------------------------------------------------------------------------------------

TEST_F(SmdiDriverTest, AListingShowsEverySampleUpToTheFirstGap)
{
    Sampler->PutSample(0, StoredSample("Kick", StaircaseWords(1000, 1)));
    Sampler->PutSample(1, StoredSample("Pad", StaircaseWords(10000, 2), 2));
    // The name holds two control bytes, and the listing must show it without them, as Snare.
    Sampler->PutSample(2, StoredSample(QByteArray("Sn\x01\x02" "are"), StaircaseWords(1023, 3)));
    // Number 3 is empty, so the listing stops there and never shows sample 4.
    Sampler->PutSample(4, StoredSample("After the gap", StaircaseWords(10, 4)));
    TSampleListView View;
    EXPECT_EQ(List(View), 1);
    EXPECT_FALSE(Driver.HasFailed());
    EXPECT_EQ(View.Rows(), (QList<TSampleListRow>{{"0", "Kick", "2000 bytes", "16", "mono"},
                                                  {"1", "Pad", "8kb", "16", "stereo"},
                                                  {"2", "Snare", "2046 bytes", "16", "mono"}}));
    // The panel is left showing the last number that was listed.
    EXPECT_EQ(Panel.Text(), "Retrieving info #2");
    TSampleDirectory Directory;
    Driver.GetSampleDirectory(Directory);
    EXPECT_EQ(Directory[1], (TSampleDirectoryEntry{5000, 44099, 16, 2}));

    // An E-mu sampler lists from 1; an empty one is reported.
    SetType(4);
    TSampleListView Emu;
    // The E-mu listing starts at 1, so sample 0 is not shown and only samples 1 and 2 remain.
    List(Emu);
    ASSERT_EQ(Emu.RowCount(), 2);
    EXPECT_EQ(Emu.Rows()[0].Number, "1");
    SetType(1);
    // A new, empty sampler, with the profile set back to type 1.
    Replace(std::make_shared<ScsiPeers::TSmdiSampler>());
    TSampleListView Empty;
    EXPECT_EQ(List(Empty), 1);
    EXPECT_TRUE(Driver.HasFailed());
    EXPECT_EQ(ErrorText(), "No samples available for retrieval");
}

// A sampler that answers every number: a listing ends after the 1,025 samples a sampler holds at
// most (numbers 0 to 1024; 1 to 1025 on an E-mu), and so does the listing pass of a Yamaha map.
TEST_F(SmdiDriverTest, AListingEndsAtWhatASamplerCanHold)
{
    // With EveryNumber there is no gap, so only the driver's own limit can end the listing.
    Sampler->SetFault(TSmdiFault::EveryNumber);
    for (const quint8 Type : {1, 4}) {
        SCOPED_TRACE(int(Type));
        SetType(Type);
        const int Before = Sampler->HeaderRequests();
        TSampleListView View;
        EXPECT_EQ(List(View), 1);
        EXPECT_FALSE(Driver.HasFailed());
        const QList<TSampleListRow> Rows = View.Rows();
        ASSERT_EQ(Rows.size(), 1025);
        const int First = Type == 4 ? 1 : 0;
        EXPECT_EQ(Rows.first().Number, QString::number(First));
        EXPECT_EQ(Rows.last().Number, QString::number(First + 1024));
        EXPECT_EQ(Rows.last().Name, QStringLiteral("N%1").arg(First + 1024));
        // Exactly one header request per listed number, with no extra probe past the last one.
        EXPECT_EQ(Sampler->HeaderRequests() - Before, 1025);
        EXPECT_EQ(Panel.Text(), QStringLiteral("Retrieving info #%1").arg(First + 1024));
    }

    const auto Midi = TRecordingMidiPeer::Add(QStringLiteral("Yamaha"));
    TMidiOutput Output;
    Driver.SetMidiPorts(nullptr, &Output);
    SetType(7);
    const int Before = Sampler->HeaderRequests();
    TMapSamplesArgs Args;
    Args.MapName = QStringLiteral("Drums");
    Args.SampleBaseName = QStringLiteral("kick");
    Args.BaseNote = 60;
    Args.Count = 2;
    Driver.MapSamples(Args);
    // The longer timeout allows for the map's own 1,025-header listing pass.
    ASSERT_TRUE(WaitUntil([&] { return Event->IsSet(); }, 20000));
    EXPECT_FALSE(Driver.HasFailed());
    EXPECT_EQ(Sampler->HeaderRequests() - Before, 1025);
    TYamahaReceiver Receiver;
    for (const std::vector<quint8>& M : Midi->Messages())
        Receiver.Receive(QByteArray(reinterpret_cast<const char*>(M.data()), qsizetype(M.size())));
    EXPECT_TRUE(Receiver.Faults.isEmpty()) << Receiver.Faults.join('\n').toStdString();
    EXPECT_EQ(Receiver.Maps.size(), 1);

    // The names pass says what it does, and an abort stops it: no map is written.
    auto Gate = std::make_shared<TGatedTarget>(Sampler);
    Replace(Gate);
    const int Start = Sampler->HeaderRequests();
    // The gate holds once 100 header requests have passed, so the abort comes in the middle of the
    // names pass.
    Gate->Hold([&] { return Sampler->HeaderRequests() - Start >= 100; });
    const size_t Written = Midi->Messages().size();
    Event->ResetEvent();
    Driver.MapSamples(Args);
    ASSERT_TRUE(WaitUntil([&] { return Gate->Holding(); }));
    EXPECT_EQ(Panel.Text(), "Mapping samples...");
    Driver.Abort();
    Gate->Release();
    ASSERT_TRUE(WaitUntil([&] { return Event->IsSet(); }));
    EXPECT_TRUE(Driver.HasFailed());
    EXPECT_EQ(ErrorText(), Aborted);
    // At most one request more gets through after the hold.
    EXPECT_LE(Sampler->HeaderRequests() - Start, 101);
    // No MIDI message is added, so an aborted map writes nothing.
    EXPECT_EQ(Midi->Messages().size(), Written);
}

TEST_F(SmdiDriverTest, Samples3And259ShareADirectoryEntry)
{
    Sampler->PutSample(3, StoredSample("Three", StaircaseWords(30, 1)));
    Sampler->PutSample(259, StoredSample("TwoFiftyNine", StaircaseWords(50, 2), 2));
    TSampleDirectory Directory;
    // Each receive reads the sample's header, and the directory entry is taken from that.
    Receive(3);
    Driver.GetSampleDirectory(Directory);
    EXPECT_EQ(Directory[3].Length, 30);
    Receive(259);
    Driver.GetSampleDirectory(Directory);
    // After receiving 259, entry 3 holds sample 259's values, not those of sample 3.
    EXPECT_EQ(Directory[3], (TSampleDirectoryEntry{50, 44099, 16, 2}));
}

// ---- keymaps --------------------------------------------------------------------------------------

TEST_F(SmdiDriverTest, AYamahaMapNamesTheSamplesAsTheSamplerListsThem)
{
    const auto Midi = TRecordingMidiPeer::Add(QStringLiteral("Yamaha"));
    TMidiOutput Output;
    Driver.SetMidiPorts(nullptr, &Output);
    Sampler->PutSample(0, StoredSample("Startup", StaircaseWords(10, 1)));
    // The trailing space stays in the name the map sends; it is then padded with spaces to 16
    // bytes.
    Sampler->PutSample(1, StoredSample("kick001 ", StaircaseWords(10, 1)));
    Sampler->PutSample(2, StoredSample("kick002", StaircaseWords(10, 1)));
    SetType(6);

    TMapSamplesArgs Args;
    Args.MapName = QStringLiteral("Drums");
    Args.SampleBaseName = QStringLiteral("kick");
    Args.BaseNote = 60;
    Args.Count = 2;
    // With FirstNumber 1 the map starts after Startup at 0 and names samples 1 and 2.
    Args.FirstNumber = 1;
    Driver.MapSamples(Args);
    ASSERT_TRUE(WaitUntil([&] { return Event->IsSet(); }));
    EXPECT_FALSE(Driver.HasFailed());
    EXPECT_EQ(Panel.Text(), "Inactive");
    // The driver closes the MIDI output again once the map is done.
    EXPECT_FALSE(Output.IsOpen());

    TYamahaReceiver Receiver;
    for (const std::vector<quint8>& M : Midi->Messages())
        Receiver.Receive(QByteArray(reinterpret_cast<const char*>(M.data()), qsizetype(M.size())));
    EXPECT_TRUE(Receiver.Faults.isEmpty()) << Receiver.Faults.join('\n').toStdString();
    ASSERT_EQ(Receiver.Samples.size(), 2);
    EXPECT_EQ(Receiver.Samples[0].Name, QByteArray("kick001         "));
    // The second sample's root is BaseNote + 1 = 61.
    EXPECT_EQ(Receiver.Samples[1].Root, 61);
    ASSERT_EQ(Receiver.Maps.size(), 1);
    EXPECT_EQ(Receiver.Maps[0].Model, QByteArray("0474"));

    // After Abort nothing is written and the map fails, once.
    const size_t Before = Midi->Messages().size();
    Event->ResetEvent();
    // Abort comes before the call with no ClearAbort between them, and that alone makes the map
    // fail.
    Driver.Abort();
    Driver.MapSamples(Args);
    ASSERT_TRUE(WaitUntil([&] { return Event->IsSet(); }));
    EXPECT_TRUE(Driver.HasFailed());
    EXPECT_EQ(ErrorText(), Aborted);
    EXPECT_EQ(Midi->Messages().size(), Before);
}

}  // namespace
