// The Akai S2000 driver against a simulated Akai sampler on the simulated SCSI bus: identify, list,
// receive, send and the program writer, with the sampler's answers and faults.

#include "engine/FileAndMemoryStream.h"
#include "engine/WaveSmoother.h"
#include "platform/aspi/AspiLayer.h"
#include "platform/aspi/SimulatedScsiBus.h"
#include "sampler/AkaiS2000Driver.h"
#include "sampler/SampleListView.h"
#include "sampler/StatusPanel.h"
#include "tests/peers/akai/AkaiSampler.h"
#include "tests/peers/scsi/RecordingDisk.h"
#include "tests/sampler/SampleWords.h"
#include "tests/sampler/StoreBesideDocument.h"
#include "tests/support/ScriptedMessages.h"
#include "tests/support/TestSupport.h"

#include <QDir>
#include <QtEndian>

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <memory>

using namespace std::chrono_literals;
using ScsiPeers::TAkaiFault;

namespace {

// Runs the Akai S2000 driver against a simulated sampler at target 3 of a simulated adapter, with
// the driver wired to a document stream, a status panel, a wave reader and a shared completion
// event. Each test sets up the sampler with samples, programs, injected faults or a memory limit,
// then starts one driver call. It waits for that call's continuation, callback or event, then
// checks what the sampler stored and the messages, packets and raw chunks it recorded. Expected
// boxes are scripted with ScriptedMessages. Looping tests replace and reattach the sampler so that
// its records start empty for each case.
constexpr int AkaiTarget = 3;

QString StoredName(const ScsiPeers::TAkaiStoredSample& Sample)
{
    // The sample name sits in the header from byte 3 and comes back upper-cased and padded with
    // spaces to 12 characters, e.g. "Kick 01" reads "KICK 01     ".
    return ScsiPeers::TAkaiSampler::BlockName(Sample.Header, 3);
}

quint32 HeaderWord32(const ScsiPeers::TAkaiBlock& Block, int Offset)
{
    // Reads four header bytes as a little-endian 32-bit value, e.g. the word count 1500 at offset
    // 26.
    return qFromLittleEndian<quint32>(Block.data() + Offset);
}

// The system-exclusive messages of one operation code the sampler received.
std::vector<QByteArray> MessagesWithOp(const ScsiPeers::TAkaiSampler& Sampler, quint8 Op)
{
    // The operation code is byte 3 of each message, so messages of three bytes or fewer can never
    // match and are skipped rather than indexed past their end.
    std::vector<QByteArray> Found;
    for (const QByteArray& M : Sampler.MessagesReceived())
        if (M.size() > 3 && quint8(M[3]) == Op)
            Found.push_back(M);
    return Found;
}

// Each test gets a fresh fixture, so a timeout or source stream set by one test does not reach the
// next.
class AkaiDriverTest : public testing::Test {
protected:
    // The closing command of a failed operation is not waited for by the driver, so the sampler may take
    // it a moment after the operation has ended.
    bool LeftRemoteMode() const
    {
        // Polls until the sampler reports it is out of remote mode, so a test can check the
        // closing step of a failure that the driver does not wait for.
        return WaitUntil([this] { return !Sampler->RemoteMode(); });
    }

    void SetUp() override
    {
        // Set before the ASPI layer is bound, so the binding at the end of SetUp sees it.
        qputenv("QUORVEL_SCSI", "sim");
        // Reset clears any adapter or device a previous test left on the bus, so the adapter added
        // next starts from a known state.
        plat::SimulatedScsiBus::Reset();
        Adapter = plat::SimulatedScsiBus::AddAdapter("SIM ADAPTER");
        plat::SimulatedScsiBus::Attach(Adapter, AkaiTarget, Sampler);
        // Binding comes after the sampler is attached, and an unbound layer stops the test here,
        // since every driver call goes through SendASPI32Command.
        Aspi = plat::BindAspiLayer();
        ASSERT_TRUE(Aspi.Bound());

        // The document lives in the test directory as doc.tmp, the only file a finished receive
        // may leave there.
        Store = std::make_unique<TFileAndMemoryStream>(false, plat::fmCreate, TestDir() + "/doc.tmp");
        TSamplerProfile Profile;
        Profile.ScsiHostAdapter = quint8(Adapter);
        Profile.ScsiTarget = AkaiTarget;
        Profile.ScsiUsed = 1;
        // The profile points the driver at the simulated adapter and target; the sampler type
        // value is used as it stands.
        Profile.SamplerType = 5;
        Driver.SetProfile(Profile);
        Driver.SetScsiCommandProc(Aspi.SendASPI32Command);
        Driver.SetStatusPanel(&Panel);
        Driver.SetWaveReader(&Reader);
        Driver.SetReceiveStream(Store.get());
        Driver.SetCompletionEvent(Event);
        // 300 ms is the default answer wait; the babbling-sampler test overrides it per case.
        Driver.SetAnswerTimeout(300ms);
    }
    void TearDown() override
    {
        // Unbinds before resetting the bus, the reverse of the order in SetUp.
        plat::UnbindAspiLayer(Aspi);
        plat::SimulatedScsiBus::Reset();
        FreeTempStore(Store.get());
    }

    void SetDocument(const QByteArray& Bytes)
    {
        // Clear first, so the document holds exactly the given bytes and nothing from a longer
        // earlier content.
        Store->Clear();
        Store->WriteBuffer(Bytes.constData(), qint32(Bytes.size()));
    }
    QByteArray Document()
    {
        // Sized from the stream and read from position 0, so the whole document comes back
        // whatever the current position was.
        QByteArray Bytes(Store->GetSize(), '\0');
        Store->SetPosition(0);
        Store->ReadBuffer(Bytes.data(), qint32(Bytes.size()));
        return Bytes;
    }

    // PrepareLink and its continuation; true when the continuation ran.
    bool Identify()
    {
        std::atomic<int> Called{0};
        Driver.PrepareLink([&] { ++Called; });
        // Both conditions matter: the continuation must run and must run exactly once, so a second
        // call within the wait also fails.
        return WaitUntil([&] { return Called > 0; }) && Called == 1;
    }

    struct TReceived {
        int Calls = 0;
        quint8 Channels = 0;
        quint32 Rate = 0;
        qint32 Length = 0;
    };
    TReceived Receive(int Number)
    {
        // Shared so that the callback's own copy keeps the result alive; the wait then reads the
        // fields the callback filled in.
        auto Result = std::make_shared<TReceived>();
        std::atomic<int> Calls{0};
        Driver.ReceiveSample(Number, [Result, &Calls](quint8 Channels, quint32 Rate, qint32 Length) {
            Result->Channels = Channels;
            Result->Rate = Rate;
            Result->Length = Length;
            ++Calls;
        });
        // A receive that never calls back is an expectation failure, and the zeroed result is
        // still returned.
        EXPECT_TRUE(WaitUntil([&] { return Calls > 0; }));
        Result->Calls = Calls;
        return *Result;
    }

    int List(TSampleListView& View)
    {
        std::atomic<int> Calls{0};
        Driver.ListSamples([&] { ++Calls; }, &View);
        // The 20 second limit gives a 300-sample listing time to finish.
        EXPECT_TRUE(WaitUntil([&] { return Calls > 0; }, 20000));
        return Calls;
    }

    TSendSampleArgs SendArgs(const QString& Name, const QByteArray& Data)
    {
        // The data also becomes the document the driver sends from; BlockLength is its byte count,
        // e.g. 3000 for 1500 words.
        SetDocument(Data);
        TSendSampleArgs Args;
        Args.SampleName = Name;
        Args.SampleNumber = 3;
        Args.BlockLength = quint32(Data.size());
        Args.SourceChannels = 1;
        Args.SampleRate = 44100;
        Args.WholeBlock = true;
        Args.Ordinal = 1;
        Args.RootKey = 60;
        return Args;
    }
    // SendSample outside a batch; true when the completion event came, and only once.
    bool Send(const TSendSampleArgs& Args)
    {
        Driver.SendSample(Args);
        const bool Signalled = WaitUntil([&] { return Event->IsSet(); });
        // True only if the event was signalled, WaitFor(0ms) then succeeds, and no further signal
        // shows up in the next 50 ms.
        return Signalled && Event->WaitFor(0ms) && !WaitUntil([&] { return Event->IsSet(); }, 50);
    }

    bool Map(const TMapSamplesArgs& Args)
    {
        Driver.MapSamples(Args);
        const bool Signalled = WaitUntil([&] { return Event->IsSet(); });
        return Signalled && Event->WaitFor(0ms) && !WaitUntil([&] { return Event->IsSet(); }, 50);
    }

    void AddSamples(int Count)
    {
        for (int I = 0; I < Count; ++I)
            Sampler->AddSample(QStringLiteral("S%1").arg(I, 3, 10, QLatin1Char('0')), StaircaseWords(10 + I, I));
    }

    // Held shared because the bus keeps its own reference through Attach; loops that reset the
    // sampler assign a new one and attach it again.
    std::shared_ptr<ScsiPeers::TAkaiSampler> Sampler = std::make_shared<ScsiPeers::TAkaiSampler>();
    int Adapter = 0;
    plat::TAspiBinding Aspi;
    std::unique_ptr<TFileAndMemoryStream> Store;
    TWaveSmoother Reader;
    TStatusPanel Panel;
    // Shared with the driver through SetCompletionEvent, so the test sees the signal the driver
    // raises at the end of a non-batch operation.
    std::shared_ptr<TCompletionEvent> Event = std::make_shared<TCompletionEvent>();
    TAkaiS2000Driver Driver;
};

// ---- identify -------------------------------------------------------------------------------------

TEST_F(AkaiDriverTest, IdentifyAcceptsOnlyAProcessorThatIsReady)
{
    // With the sampler in place, identification succeeds quietly.
    ASSERT_TRUE(Identify());
    EXPECT_FALSE(Driver.HasFailed());

    // A disk at the sampler's place, then nothing there: a box, the continuation, HasFailed.
    for (const bool Disk : {true, false}) {
        // Attaching a disk or nullptr replaces the sampler at target 3, so identify meets a device
        // of the wrong kind and then an empty place.
        plat::SimulatedScsiBus::Attach(Adapter, AkaiTarget,
                                       Disk ? std::make_shared<ScsiPeers::TRecordingDisk>() : nullptr);
        ScriptedMessages Boxes;
        Boxes.Expect("Error communicating with sampler", plat::mtError, plat::mbOK, plat::mrOk);
        EXPECT_TRUE(Identify());
        EXPECT_TRUE(Driver.HasFailed());
    }
}

// ---- send -----------------------------------------------------------------------------------------

TEST_F(AkaiDriverTest, SendWritesTheSampleAfterTheLastInThreeChunks)
{
    // With twelve samples already stored, the new one must land at index 12.
    AddSamples(12);
    const QByteArray Data = StaircaseWords(1500, 7);
    ASSERT_TRUE(Send(SendArgs("Kick 01", Data)));
    EXPECT_FALSE(Driver.HasFailed());

    const auto Samples = Sampler->Samples();
    ASSERT_EQ(Samples.size(), 13u);
    const ScsiPeers::TAkaiStoredSample& Sent = Samples[12];
    EXPECT_EQ(StoredName(Sent), "KICK 01     ");
    EXPECT_EQ(Sent.Header[0], 3);
    EXPECT_EQ(Sent.Header[1], 1);  // 44,100 Hz
    EXPECT_EQ(Sent.Header[2], 60);
    // 1500 words go in at offset 26 and one less, 1499, at offset 34.
    EXPECT_EQ(HeaderWord32(Sent.Header, 26), 1500u);
    EXPECT_EQ(HeaderWord32(Sent.Header, 34), 1499u);
    EXPECT_TRUE(Sent.Complete);
    EXPECT_EQ(Sent.Data, Data);
    // 1500 words are 3000 bytes, sent as 1024 + 1024 + 952.
    EXPECT_EQ(Sampler->RawChunksReceived(), (std::vector<int>{1024, 1024, 952}));

    const auto Headers = MessagesWithOp(*Sampler, 0x0B);
    ASSERT_EQ(Headers.size(), 1u);
    // Bytes 5 and 6 carry the number as a 7-bit pair: 12 = 12 + 0 x 128 gives 0x0C 0x00, even
    // though SendArgs asked for number 3.
    EXPECT_EQ(Headers[0].mid(5, 2), QByteArray("\x0C\x00", 2)) << "number 12 whatever the caller gave";
    const auto Packets = Sampler->MessagePacketSizes();
    const std::vector<int> HeaderPackets{200, 192};
    // The packet sizes must contain a 200-byte packet directly followed by a 192-byte one
    // somewhere in the recorded sequence.
    EXPECT_NE(std::search(Packets.begin(), Packets.end(), HeaderPackets.begin(), HeaderPackets.end()), Packets.end());
    const auto Received = Sampler->Received();
    // The last command the sampler took must be exactly these six bytes.
    EXPECT_EQ(Received.back(), (std::vector<quint8>{0x09, 0, 0, 0, 0, 0}));
    EXPECT_TRUE(LeftRemoteMode());
}

// The original pitch is the root key (middle C when the send maps nothing) within the 21..127 the
// sampler takes; the rate-valid flag comes with the rate in Hz at bytes 138 and 139.
TEST_F(AkaiDriverTest, TheSampleHeaderCarriesThePitchAndTheRate)
{
    const struct {
        quint8 RootKey;
        quint32 Rate;
        quint8 Pitch;
        quint8 Bandwidth;
    } Cases[] = {{0, 44100, 60, 1}, {48, 22050, 48, 0}, {10, 44100, 21, 1}, {127, 44100, 127, 1}};
    for (const auto& C : Cases) {
        SCOPED_TRACE(C.RootKey);
        TSendSampleArgs Args = SendArgs(QStringLiteral("P%1").arg(C.RootKey), StaircaseWords(100, 3));
        Args.RootKey = C.RootKey;
        Args.SampleRate = C.Rate;
        ASSERT_TRUE(Send(Args));
        ASSERT_FALSE(Driver.HasFailed());
        const ScsiPeers::TAkaiBlock Header = Sampler->Samples().back().Header;
        EXPECT_EQ(Header[1], C.Bandwidth);
        EXPECT_EQ(Header[2], C.Pitch);
        EXPECT_EQ(Header[15], 128);
        // Bytes 138 and 139 hold the rate low byte first, e.g. 22050 = 0x5622 is stored as 0x22
        // then 0x56.
        EXPECT_EQ(Header[138] | Header[139] << 8, int(C.Rate));
    }
}

TEST_F(AkaiDriverTest, SendReplacesASampleOfTheSameNameAfterAWait)
{
    AddSamples(4);
    // The existing sample sits between two groups, at index 4 of 7.
    Sampler->AddSample("KICK 01", StaircaseWords(20, 1));
    AddSamples(2);
    // The lower-case name still matches "KICK 01", so the old sample is replaced after one wait.
    // The count stays 4 + 1 + 2 = 7 and the new data is last.
    ASSERT_TRUE(Send(SendArgs("kick 01", StaircaseWords(300, 5))));
    EXPECT_FALSE(Driver.HasFailed());
    EXPECT_EQ(Sampler->WaitsSent(), 1);
    const auto Samples = Sampler->Samples();
    ASSERT_EQ(Samples.size(), 7u);
    EXPECT_EQ(StoredName(Samples.back()), "KICK 01     ");
    EXPECT_EQ(Samples.back().Data, StaircaseWords(300, 5));
}

TEST_F(AkaiDriverTest, SendOfUnlinkedStereoTakesOneChannelAndA22kHzSampleKeepsItsRate)
{
    QByteArray Stereo;
    const QByteArray Left = StaircaseWords(600, 1);
    const QByteArray Right = StaircaseWords(600, 2);
    for (int I = 0; I < 600; ++I)
        Stereo += Left.mid(2 * I, 2) + Right.mid(2 * I, 2);
    TSendSampleArgs Args = SendArgs("Pad", Stereo);
    Args.SourceChannels = 2;
    // BlockLength is one channel's 1200 bytes, not the 2400 bytes of the interleaved document.
    Args.BlockLength = quint32(Left.size());
    Args.SampleRate = 22050;
    ASSERT_TRUE(Send(Args));
    const auto Samples = Sampler->Samples();
    ASSERT_EQ(Samples.size(), 1u);
    // Only the left channel reaches the sampler, and the 22050 Hz rate shows as bandwidth byte 0.
    EXPECT_EQ(Samples[0].Data, Left);
    EXPECT_EQ(Samples[0].Header[1], 0);
}

// Every way a send can fail ends once, through the completion event, with its box and HasFailed.
TEST_F(AkaiDriverTest, SendFailuresEndOnceWithTheirBox)
{
    using TSet = std::function<void(ScsiPeers::TAkaiSampler&, TSendSampleArgs&)>;
    struct TCase {
        const char* What;
        TSet Set;
        const char* Box;
        bool SomethingSent;
        std::vector<int> Chunks;  // raw chunks the sampler got
    };
    // Each case holds a name, a change to the sampler or the arguments, the expected box text,
    // whether any message reaches the sampler, and the raw chunks it ends with. The stereo and 48
    // kHz cases are refused before anything is sent. A 1000-word memory cannot hold the 1500-word
    // sample. A chunk fault at 2 leaves two full chunks, and the other faults stop before any
    // chunk.
    const TCase Cases[] = {
        {"linked stereo", [](auto&, auto& A) { A.SourceChannels = 2; A.ChannelsLinked = true; },
         "Akai driver cannot handle stereo at this time!", false, {}},
        {"48 kHz", [](auto&, auto& A) { A.SampleRate = 48000; },
         "Akai driver can only send samples at 44100 Hz or 22050 Hz!", false, {}},
        {"memory", [](auto& S, auto&) { S.SetMemoryWords(1000); }, "Insufficient memory in sampler!", true, {}},
        {"failed chunk", [](auto& S, auto&) { S.SetFault(TAkaiFault::FailedChunk, 2); },
         "Error communicating with sampler", true, {1024, 1024}},
        {"repeated wait", [](auto& S, auto&) { S.SetFault(TAkaiFault::RepeatedWait); },
         "Error communicating with sampler!", true, {}},
        {"empty answer", [](auto& S, auto&) { S.SetFault(TAkaiFault::EmptyAnswer); },
         "Error communicating with sampler!", true, {}},
    };
    for (const TCase& C : Cases) {
        SCOPED_TRACE(C.What);
        Sampler = std::make_shared<ScsiPeers::TAkaiSampler>();
        plat::SimulatedScsiBus::Attach(Adapter, AkaiTarget, Sampler);
        TSendSampleArgs Args = SendArgs("Kick", StaircaseWords(1500, 3));
        // The change is applied after SendArgs, so it can override any default, e.g. the 44100 Hz
        // rate.
        C.Set(*Sampler, Args);
        ScriptedMessages Boxes;
        Boxes.Expect(C.Box, plat::mtError, plat::mbOK, plat::mrOk);
        EXPECT_TRUE(Send(Args));
        Boxes.VerifyAllShown();
        EXPECT_TRUE(Driver.HasFailed());
        EXPECT_TRUE(LeftRemoteMode());
        // Tells arguments refused before any exchange apart from failures met while talking to the
        // sampler.
        EXPECT_EQ(!Sampler->MessagesReceived().empty(), C.SomethingSent);
        EXPECT_EQ(Sampler->RawChunksReceived(), C.Chunks);
    }
}

// A sampler that reports answer bytes waiting for ever: the exchange takes no more than its answer
// needs and a buffer of further answers, and no longer than its time-out, then ends with its box.
TEST_F(AkaiDriverTest, AnExchangeWithASamplerThatNeverStopsAnsweringEnds)
{
    const struct {
        const char* What;
        std::chrono::milliseconds Timeout;
        int Babble;  // bytes reported waiting on every ask
        int MostFetches;
    } Cases[] = {
        {"small answers", 1h, 6, TAkaiS2000Driver::BufferBytes / 6 + 1},
        {"answers as large as the buffer", 1h, TAkaiS2000Driver::BufferBytes, 1},
        {"time-out", 0ms, 1, 0},
    };
    for (const auto& C : Cases) {
        SCOPED_TRACE(C.What);
        Sampler = std::make_shared<ScsiPeers::TAkaiSampler>();
        plat::SimulatedScsiBus::Attach(Adapter, AkaiTarget, Sampler);
        Sampler->SetFault(TAkaiFault::Babbling, C.Babble);
        Driver.SetAnswerTimeout(C.Timeout);
        ScriptedMessages Boxes;
        Boxes.Expect("Error communicating with sampler", plat::mtError, plat::mbOK, plat::mrOk);
        EXPECT_TRUE(Send(SendArgs("Kick", StaircaseWords(1500, 3))));
        Boxes.VerifyAllShown();
        EXPECT_TRUE(Driver.HasFailed());
        // Bounds how many answers the driver fetched before giving up, per the case's limit.
        EXPECT_LE(Sampler->BabbleFetches(), C.MostFetches);
        // The exchange fails before any sample data is sent.
        EXPECT_TRUE(Sampler->RawChunksReceived().empty());
        EXPECT_TRUE(LeftRemoteMode());
    }
}

TEST_F(AkaiDriverTest, ABatchSendCallsItsNextStepOnceAlsoAfterAFailure)
{
    // A batch sends from the source stream, so it is set to the document before any batch send.
    Driver.SetSourceStream(Store.get());  // a batch reads the open file
    for (const bool Stereo : {false, true}) {
        std::atomic<int> Next{0}, Errors{0};
        TSendSampleArgs Args = SendArgs("Loop", StaircaseWords(100, 1));
        Args.Batch = true;
        Args.Next = [&] { ++Next; };
        Args.OnError = [&] { ++Errors; };
        Args.ChannelsLinked = true;
        Args.SourceChannels = Stereo ? 2 : 1;
        ScriptedMessages Boxes;
        if (Stereo)
            Boxes.Expect("Akai driver cannot handle stereo at this time!", plat::mrOk);
        Driver.SendSample(Args);
        // Next must run even when the stereo case fails, and the batch path must neither call
        // OnError nor signal the event, nor call Next a second time within 50 ms.
        ASSERT_TRUE(WaitUntil([&] { return Next > 0; }));
        EXPECT_FALSE(WaitUntil([&] { return Next > 1 || Errors > 0 || Event->IsSet(); }, 50));
        // Only the linked stereo case fails, and it shows its box first.
        EXPECT_EQ(Driver.HasFailed(), Stereo);
    }
}

// ---- receive --------------------------------------------------------------------------------------

TEST_F(AkaiDriverTest, ReceiveBringsTheWholeSampleWithItsNameAndRate)
{
    Sampler->AddSample("KICK", StaircaseWords(1500, 4));
    Sampler->AddSample("A B", StaircaseWords(10, 5), 22050);
    const TReceived Kick = Receive(0);
    EXPECT_EQ(Kick.Calls, 1);
    EXPECT_EQ(Kick.Channels, 1);
    EXPECT_EQ(Kick.Rate, 44100u);
    // Length counts bytes: 1500 words are 3000, and they arrive as 1024 + 1024 + 952 as in the
    // send.
    EXPECT_EQ(Kick.Length, 3000);
    EXPECT_EQ(Document(), StaircaseWords(1500, 4));
    EXPECT_EQ(Sampler->RawChunksSent(), (std::vector<int>{1024, 1024, 952}));
    QString Name;
    Driver.GetSampleName(Name);
    EXPECT_EQ(Name, "KICK");
    // The panel returns to "Inactive" once the receive has finished.
    EXPECT_EQ(Panel.Text(), "Inactive");
    EXPECT_FALSE(Driver.HasFailed());

    // The second receive replaces the document with the 10 words of sample 1 and reports its 22050
    // Hz rate.
    const TReceived Half = Receive(1);
    EXPECT_EQ(Half.Rate, 22050u);
    EXPECT_EQ(Document(), StaircaseWords(10, 5));
    Driver.GetSampleName(Name);
    EXPECT_EQ(Name, "A B");
    // The driver's own store is gone: only the document's file is left.
    EXPECT_EQ(QDir(TestDir()).entryList(QDir::Files), QStringList{"doc.tmp"});
}

// The rate comes from bytes 138 and 139 when byte 15 flags it valid, else from the bandwidth byte;
// a flagged rate of 0 says nothing and the bandwidth decides.
TEST_F(AkaiDriverTest, AReceivedSampleKeepsTheRateItsHeaderFlags)
{
    const struct {
        quint16 Rate;
        bool Valid;
        quint32 Received;
    } Cases[] = {{32000, true, 32000}, {48000, true, 48000}, {22050, true, 22050}, {11025, true, 11025},
                 {32000, false, 44100}, {16000, false, 22050}, {0, true, 22050}};
    for (const auto& C : Cases) {
        SCOPED_TRACE(testing::Message() << C.Rate << (C.Valid ? " valid" : " not valid"));
        Sampler = std::make_shared<ScsiPeers::TAkaiSampler>();
        plat::SimulatedScsiBus::Attach(Adapter, AkaiTarget, Sampler);
        Sampler->AddSample("TONE", StaircaseWords(300, 2), C.Rate, C.Valid);
        const TReceived Got = Receive(0);
        EXPECT_EQ(Got.Rate, C.Received);
        // 300 words are 600 bytes whatever the rate.
        EXPECT_EQ(Got.Length, 600);
        EXPECT_EQ(Document(), StaircaseWords(300, 2));
    }
}

// The driver's own store holds what has arrived, never what the header announced.
TEST_F(AkaiDriverTest, TheReceiveStoreGrowsAsTheChunksArrive)
{
    Sampler->AddSample("KICK", StaircaseWords(1500, 4));
    std::vector<qint64> StoreSizes;
    // The hook runs at each data fetch and records the driver's store size then.
    Sampler->SetDataFetchedHook([&StoreSizes](int) { StoreSizes.push_back(BytesBesideDocument()); });
    EXPECT_EQ(Receive(0).Length, 3000);
    EXPECT_EQ(Document(), StaircaseWords(1500, 4));
    // The store grows by one 1024-byte chunk at a time, 0, 1024 and 2048 at the three fetches, and
    // is never sized to 3000 up front.
    EXPECT_EQ(StoreSizes, (std::vector<qint64>{0, 1024, 2048}));
}

TEST_F(AkaiDriverTest, AnAbortDuringTheDataLeavesTheDocumentAsItWas)
{
    Sampler->AddSample("KICK", StaircaseWords(1500, 4));
    SetDocument(StaircaseWords(40, 9));
    // Aborts while the second chunk is being fetched, after 1024 bytes have arrived.
    Sampler->SetDataFetchedHook([this](int Chunk) {
        if (Chunk == 1)
            Driver.Abort();
    });
    ScriptedMessages Boxes;
    Boxes.Expect("Operation aborted!", plat::mtWarning, plat::mbOK, plat::mrOk);
    const TReceived Got = Receive(0);
    EXPECT_EQ(Got.Calls, 1);
    // An aborted receive still calls back exactly once, with length, rate and channels all zero.
    EXPECT_EQ(Got.Length, 0);
    EXPECT_EQ(Got.Rate, 0u);
    EXPECT_EQ(Got.Channels, 0);
    EXPECT_TRUE(Driver.HasFailed());
    EXPECT_EQ(Document(), StaircaseWords(40, 9));
    EXPECT_TRUE(LeftRemoteMode());
    // The partly filled store of the driver is removed, as after a completed receive.
    EXPECT_EQ(QDir(TestDir()).entryList(QDir::Files), QStringList{"doc.tmp"});
}

// A sampler whose answers do not fit: a communication error, done(0, 0, 0), the document untouched.
TEST_F(AkaiDriverTest, ABadAnswerToAReceiveIsACommunicationError)
{
    struct TCase {
        TAkaiFault Fault;
        int Number;
    };
    // Sample number 1 does not exist because only one sample is stored, so the sampler's own error
    // reply takes the same path as the injected faults.
    const TCase Cases[] = {
        {TAkaiFault::CountAbove8194, 0}, {TAkaiFault::ShortHeader, 0}, {TAkaiFault::NameIndex45, 0},
        {TAkaiFault::Silent, 0},         {TAkaiFault::None, 1},  // the sampler's error reply: no such sample
    };
    Sampler->AddSample("KICK", StaircaseWords(100, 4));
    SetDocument(StaircaseWords(40, 9));
    for (const TCase& C : Cases) {
        SCOPED_TRACE(int(C.Fault));
        // Faults stay set from case to case; each case sets its own, and the last sets None.
        Sampler->SetFault(C.Fault);
        ScriptedMessages Boxes;
        Boxes.Expect("Error communicating with sampler", plat::mtError, plat::mbOK, plat::mrOk);
        const TReceived Got = Receive(C.Number);
        EXPECT_EQ(Got.Calls, 1);
        EXPECT_EQ(Got.Length, 0);
        EXPECT_TRUE(Driver.HasFailed());
        EXPECT_EQ(Document(), StaircaseWords(40, 9));
        EXPECT_TRUE(LeftRemoteMode());
    }
    // A number the 7-bit pair cannot carry is refused before anything is sent.
    Sampler->SetFault(TAkaiFault::None);
    const size_t Sent = Sampler->Received().size();
    // Two 7-bit digits carry 0 to 16383, so -1 and 16384 = 128 x 128 are the first values outside
    // on each side.
    for (const int Number : {-1, 16384}) {
        ScriptedMessages Boxes;
        Boxes.Expect("Sample number out of range!", plat::mrOk);
        EXPECT_EQ(Receive(Number).Length, 0);
    }
    // The refused numbers add nothing to what the sampler received.
    EXPECT_EQ(Sampler->Received().size(), Sent);
}

// ---- listing --------------------------------------------------------------------------------------

TEST_F(AkaiDriverTest, AListingOf300SamplesShowsEveryOneAndSample259IsItself)
{
    for (int I = 0; I < 300; ++I)
        Sampler->AddSample(QStringLiteral("S%1").arg(I, 3, 10, QLatin1Char('0')), StaircaseWords(I == 7 ? 1024 : 10 + I, I));
    TSampleListView View;
    EXPECT_EQ(List(View), 1);
    EXPECT_FALSE(Driver.HasFailed());
    const auto Rows = View.Rows();
    ASSERT_EQ(Rows.size(), 300);
    // Sample 259 has 10 + 259 = 269 words, shown as 538 bytes, so a row past 255 must not wrap
    // onto an earlier sample.
    EXPECT_EQ(Rows[259], (TSampleListRow{"259", "S259        ", "538 bytes", "16", "mono"}));
    // 1024 words are 2048 bytes, shown as "2kb".
    EXPECT_EQ(Rows[7].Size, "2kb");

    // 2 x 269 = 538 bytes, the length the listing showed for this sample.
    EXPECT_EQ(Receive(259).Length, 2 * 269);
    EXPECT_EQ(Document(), StaircaseWords(269, 259));
    const auto Requests = MessagesWithOp(*Sampler, 0x0C);
    ASSERT_FALSE(Requests.empty());
    EXPECT_EQ(Requests.back().mid(5, 2), QByteArray("\x03\x02", 2));  // 259 = 3 + 2 x 128
}

TEST_F(AkaiDriverTest, ListingAnEmptySamplerEndsAtOnce)
{
    TSampleListView View;
    EXPECT_EQ(List(View), 1);
    EXPECT_EQ(View.RowCount(), 0);
    // With nothing stored, the listing ends without sending any op 0x0A message.
    EXPECT_TRUE(MessagesWithOp(*Sampler, 0x0A).empty());
    EXPECT_TRUE(LeftRemoteMode());
}

// ---- program and keygroups ------------------------------------------------------------------------

TMapSamplesArgs MapArgs(const QString& BaseName, int Base, int Step, bool White, int Count)
{
    // Only the map name is fixed; the base name, base note, step, white-key flag and count come
    // from the caller.
    TMapSamplesArgs Args;
    Args.MapName = "Drums";
    Args.SampleBaseName = BaseName;
    Args.BaseNote = quint8(Base);
    Args.NoteStep = quint8(Step);
    Args.WhiteKeysOnly = White;
    Args.Count = quint16(Count);
    return Args;
}

// One keygroup's key range, read from bytes 3 and 4 of its block; equality is defaulted so spans
// can be compared as whole vectors.
struct TKeySpan {
    int Low;
    int High;
    friend bool operator==(const TKeySpan&, const TKeySpan&) = default;
};

std::vector<TKeySpan> Spans(const ScsiPeers::TAkaiStoredProgram& Program)
{
    std::vector<TKeySpan> Out;
    for (const ScsiPeers::TAkaiBlock& K : Program.Keygroups)
        Out.push_back({K[3], K[4]});
    return Out;
}

TEST_F(AkaiDriverTest, AProgramSpreadsTheSamplesByTheKeymap)
{
    struct TCase {
        const char* What;
        QString BaseName;
        int Base, Step;
        bool White;
        std::vector<TKeySpan> Keys;
        int PlayLow, PlayHigh;
        QStringList Names;
    };
    // Each row is a name, a base name, base note, step, white-key flag, the expected key spans,
    // the play range and the sample names. The base name is cut at its first dot and upper-cased:
    // "my.loop.wav" gives "MY". "averylongname" is cut to nine letters. A three-digit counter from
    // 001 follows, padded to 12. White keys from 48 give 48, 50, 52. Step 2 from 60 gives keys
    // centred on 60, 63 and 66, one key either side.
    const TCase Cases[] = {
        {"white keys", "kick.wav", 48, 0, true, {{48, 48}, {50, 50}, {52, 52}}, 48, 52,
         {"KICK001     ", "KICK002     ", "KICK003     "}},
        {"step 2", "my.loop.wav", 60, 2, false, {{59, 61}, {62, 64}, {65, 67}}, 59, 67,
         {"MY001       ", "MY002       ", "MY003       "}},
        {"step 0", "averylongname", 60, 0, false, {{60, 60}, {61, 61}, {62, 62}}, 60, 62,
         {"AVERYLONG001", "AVERYLONG002", "AVERYLONG003"}},
    };
    for (const TCase& C : Cases) {
        SCOPED_TRACE(C.What);
        Sampler = std::make_shared<ScsiPeers::TAkaiSampler>();
        plat::SimulatedScsiBus::Attach(Adapter, AkaiTarget, Sampler);
        // Seven programs exist first, so the new program must be number 8 and the eighth stored.
        for (int P = 0; P < 7; ++P)
            Sampler->AddProgram(QStringLiteral("PROG %1").arg(P));
        for (const QString& Name : C.Names)
            Sampler->AddSample(Name, StaircaseWords(10, 1));
        ASSERT_TRUE(Map(MapArgs(C.BaseName, C.Base, C.Step, C.White, 3)));
        EXPECT_FALSE(Driver.HasFailed());

        const auto Programs = Sampler->Programs();
        ASSERT_EQ(Programs.size(), 8u);
        const ScsiPeers::TAkaiStoredProgram& New = Programs.back();
        EXPECT_EQ(ScsiPeers::TAkaiSampler::BlockName(New.Header, 3), "DRUMS       ");
        // Header bytes 19 and 20 hold the lowest and highest key of all keygroups, e.g. 59 and 67
        // in the step-2 case.
        EXPECT_EQ(New.Header[19], C.PlayLow);
        EXPECT_EQ(New.Header[20], C.PlayHigh);
        EXPECT_EQ(Spans(New), C.Keys);
        for (int K = 0; K < 3; ++K)
            EXPECT_EQ(ScsiPeers::TAkaiSampler::BlockName(New.Keygroups[size_t(K)], 34), C.Names[K]);
        EXPECT_TRUE(Sampler->KeygroupProblems().isEmpty()) << Sampler->KeygroupProblems().join('\n').toStdString();

        const auto ProgramMessages = MessagesWithOp(*Sampler, 0x07);
        ASSERT_EQ(ProgramMessages.size(), 1u);
        EXPECT_EQ(ProgramMessages[0].mid(5, 2), QByteArray("\x08\x00", 2)) << "7 programs: the new one is 8";
        const auto Keygroups = MessagesWithOp(*Sampler, 0x09);
        ASSERT_EQ(Keygroups.size(), 3u);
        for (int K = 0; K < 3; ++K)
            EXPECT_EQ(Keygroups[size_t(K)].mid(5, 3), QByteArray("\x7F\x01", 2) + char(K));
        EXPECT_TRUE(LeftRemoteMode());
    }
}

TEST_F(AkaiDriverTest, AfterABatchTheKeygroupsNameTheSamplesAsSent)
{
    const QStringList Sent = {"Snare_Tight2", "Hat open", "Long long name here"};
    Driver.SetSourceStream(Store.get());
    for (const QString& Name : Sent) {
        std::atomic<int> Next{0};
        TSendSampleArgs Args = SendArgs(Name, StaircaseWords(50, 1));
        Args.Batch = true;
        Args.Next = [&] { ++Next; };
        Driver.SendSample(Args);
        // Each batch send must reach Next before the next one starts.
        ASSERT_TRUE(WaitUntil([&] { return Next > 0; }));
    }
    Driver.SetSampleNames(&Sent);
    std::atomic<int> Done{0};
    // The three names sent override the count of 99, giving keygroups on 36, 37 and 38.
    TMapSamplesArgs Args = MapArgs(QString(), 36, 0, false, 99);  // the count of names wins
    Args.Done = [&] { ++Done; };
    Driver.MapSamples(Args);
    ASSERT_TRUE(WaitUntil([&] { return Done > 0; }));
    EXPECT_FALSE(Driver.HasFailed());
    // With Done set, the end is reported through it and the event stays clear.
    EXPECT_FALSE(Event->IsSet());
    const auto Programs = Sampler->Programs();
    ASSERT_EQ(Programs.size(), 1u);
    EXPECT_EQ(Spans(Programs[0]), (std::vector<TKeySpan>{{36, 36}, {37, 37}, {38, 38}}));
    EXPECT_TRUE(Sampler->KeygroupProblems().isEmpty()) << Sampler->KeygroupProblems().join('\n').toStdString();
}

// Only a reply code of 1 is a refusal: a sampler may answer with a longer reply.
TEST_F(AkaiDriverTest, ALongerReplyIsAcceptedAndOnlyCode1Refuses)
{
    for (const int Extra : {1, 5}) {
        SCOPED_TRACE(Extra);
        Sampler = std::make_shared<ScsiPeers::TAkaiSampler>();
        plat::SimulatedScsiBus::Attach(Adapter, AkaiTarget, Sampler);
        for (const char* Name : {"KICK001", "KICK002", "KICK003"})
            Sampler->AddSample(Name, StaircaseWords(10, 1));
        // The reply carries 1 or 5 bytes more than usual, which must still count as success.
        Sampler->SetFault(TAkaiFault::LongReply, Extra);
        ASSERT_TRUE(Map(MapArgs("kick", 48, 0, false, 3)));
        EXPECT_FALSE(Driver.HasFailed());
        const auto Programs = Sampler->Programs();
        ASSERT_EQ(Programs.size(), 1u);
        EXPECT_EQ(Spans(Programs[0]), (std::vector<TKeySpan>{{48, 48}, {49, 49}, {50, 50}}));
        EXPECT_TRUE(Sampler->KeygroupProblems().isEmpty()) << Sampler->KeygroupProblems().join('\n').toStdString();
    }
}

// An error reply, or a keymap that does not fit the keyboard: its box, nothing more written, one end.
TEST_F(AkaiDriverTest, AProgramThatCannotBeWrittenStopsAtItsBox)
{
    struct TCase {
        const char* What;
        TAkaiFault Fault;
        int Argument;
        int Base;
        const char* Box;
        size_t Keygroups;
    };
    // Each row is a name, a fault and its argument, a base note, the expected box and the number
    // of keygroup messages sent. A refused program stops before any keygroup. A refusal with
    // argument 1 comes after two keygroups. Base 121 with 8 samples would end on key 128, so it is
    // refused before any keygroup is written.
    const TCase Cases[] = {
        {"program refused", TAkaiFault::RefuseProgram, 0, 48, "Error writing program!", 0},
        {"keygroup 2 refused", TAkaiFault::RefuseKeygroup, 1, 48, "Error writing keygroup!", 2},
        {"past key 127", TAkaiFault::None, 0, 121, "Error writing keygroup!", 0},
    };
    for (const TCase& C : Cases) {
        SCOPED_TRACE(C.What);
        Sampler = std::make_shared<ScsiPeers::TAkaiSampler>();
        plat::SimulatedScsiBus::Attach(Adapter, AkaiTarget, Sampler);
        Sampler->SetFault(C.Fault, C.Argument);
        ScriptedMessages Boxes;
        Boxes.Expect(C.Box, plat::mtError, plat::mbOK, plat::mrOk);
        EXPECT_TRUE(Map(MapArgs("kick", C.Base, 0, false, 8)));
        Boxes.VerifyAllShown();
        EXPECT_TRUE(Driver.HasFailed());
        // The count of keygroup messages shows that nothing is written after the refusal.
        EXPECT_EQ(MessagesWithOp(*Sampler, 0x09).size(), C.Keygroups);
        EXPECT_TRUE(LeftRemoteMode());
    }
}

}  // namespace
