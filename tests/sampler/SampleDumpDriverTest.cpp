// The Sample Dump driver against a sampler written from the standard, over loopback MIDI ports:
// sends in every handshake mode, receives in both modes, and every way a transfer can fail.

#include "engine/FileAndMemoryStream.h"
#include "engine/WaveSmoother.h"
#include "platform/midi/MidiInput.h"
#include "platform/midi/MidiOutput.h"
#include "sampler/SampleDumpDriver.h"
#include "sampler/StatusPanel.h"
#include "tests/peers/sds/LoopbackSdsSampler.h"
#include "tests/sampler/SampleDumpRig.h"
#include "tests/sampler/SampleWords.h"
#include "tests/support/TestSupport.h"

#include <QElapsedTimer>
#include <QtEndian>

#include <gtest/gtest.h>

namespace {

using namespace std::chrono_literals;
using Bytes = std::vector<quint8>;
using TMode = TSdsSampler::TReceiveMode;
using TFault = TSdsSampler::TSendFault;
using TWay = TSdsSampler::TWay;

constexpr quint8 DumpChannel = 2;  // the profile's MIDI channel 3

// What the sampler's side of a test holds; it outlives the driver and its ports.
struct TSamplerSide {
    std::shared_ptr<TLoopbackSdsSampler> Peer;
    QStringList Shown;
};

class SampleDumpDriverTest : public ::testing::Test, protected TSamplerSide, protected TSampleDumpRig {
protected:
    SampleDumpDriverTest()
        : TSampleDumpRig([this](const QString& Text) { Shown << Text; })
    {
    }

    void SetUp() override
    {
        Peer = TLoopbackSdsSampler::Add(QStringLiteral("Sampler"), DumpChannel);
        Profile.MidiChannel = DumpChannel + 1;
        Driver.SetProfile(Profile);
        Driver.ReplyTimeout = 2000ms;
        Driver.SettleTime = 20ms;
        Driver.ClearAbort();
    }

    void UseProfile(bool OpenLoop, quint8 InputDevice = 0, quint8 OutputDevice = 0)
    {
        Profile.OpenLoop = OpenLoop;
        Profile.MidiInputDevice = InputDevice;
        Profile.MidiOutputDevice = OutputDevice;
        Driver.SetProfile(Profile);
    }

    QByteArray StoredBytes()
    {
        QByteArray Bytes(qsizetype(Store.GetSize()), '\0');
        Store.Seek(0, plat::soFromBeginning);
        Store.ReadBuffer(Bytes.data(), qint32(Bytes.size()));
        return Bytes;
    }

    static TSendSampleArgs MonoSend(int Frames, qint32 Number = 7) { return TSampleDumpRig::MonoSend(Frames, Number); }

    // Sends and waits for the completion event; false when it never came.
    bool SendAndWait(const TSendSampleArgs& Args, int TimeoutMs = 10000)
    {
        Driver.SendSample(Args);
        return WaitUntil([&] { return Event->IsSet(); }, TimeoutMs) && Event->WaitFor(0ms);
    }

    struct TDone {
        int Calls = 0;
        quint8 Channels = 0;
        quint32 Rate = 0;
        qint32 Length = 0;
    };
    TReceiveDone Recorder(TDone& Done)
    {
        return [&Done](quint8 Channels, quint32 Rate, qint32 Length) {
            ++Done.Calls;
            Done.Channels = Channels;
            Done.Rate = Rate;
            Done.Length = Length;
        };
    }

    QString ErrorText()
    {
        QString Text = QStringLiteral("none");
        Driver.GetErrorText(Text);
        return Text;
    }

    QString NoticeText()
    {
        QString Text;
        Driver.GetNoticeText(Text);
        return Text;
    }

    // A sampler of its own for one row of a table: its loss script counts from its start.
    void NewSampler()
    {
        Peer.reset();
        Peer = TLoopbackSdsSampler::Add(QStringLiteral("Sampler"), DumpChannel);
    }

    std::vector<Bytes> HeardWith(quint8 Id) const
    {
        std::vector<Bytes> Found;
        for (const Bytes& M : Peer->Sampler.Heard())
            if (M.size() >= 5 && M[3] == Id)
                Found.push_back(M);
        return Found;
    }

    TSamplerProfile Profile;
};

TEST_F(SampleDumpDriverTest, OneHundredFramesGoOutAsAHeaderAndThreePacketsTheLastPadded)
{
    const std::vector<qint16> Samples = FullScaleRamp(100);
    Fill(Samples);
    ASSERT_TRUE(SendAndWait(MonoSend(100, 300)));
    EXPECT_FALSE(Driver.HasFailed()) << ErrorText().toStdString();

    const auto Headers = HeardWith(0x01);
    ASSERT_EQ(Headers.size(), 1u);
    EXPECT_EQ(Headers[0], (Bytes{0xF0, 0x7E, DumpChannel, 0x01, 0x2C, 0x02, 0x10, 0x14, 0x31, 0x01, 0x64, 0x00, 0x00,
                                 0x00, 0x00, 0x00, 0x64, 0x00, 0x00, 0x7F, 0xF7}));
    const auto Packets = HeardWith(0x02);
    ASSERT_EQ(Packets.size(), 3u);
    for (int p = 0; p < 3; ++p)
        EXPECT_EQ(Packets[p][4], p);
    for (int i = 5 + 3 * 20; i < 125; ++i)
        EXPECT_EQ(Packets[2][i], 0) << "padding byte " << i;
    const TSdsSampler::TSample Got = Peer->Sampler.Sample(300);
    EXPECT_TRUE(Got.Complete);
    EXPECT_EQ(Got.Data, Samples);
    EXPECT_EQ(Got.PeriodNs, 22676u);
    EXPECT_EQ(Got.LoopType, 0x7F);

    EXPECT_FALSE(Input.IsOpen());
    EXPECT_FALSE(Output.IsOpen());
    EXPECT_TRUE(Shown.contains(QStringLiteral("Sending: 0.00%")));
    EXPECT_EQ(Panel.Text(), QStringLiteral("Inactive"));
}

TEST_F(SampleDumpDriverTest, EveryHandshakeModeDeliversTheSampleWhole)
{
    const struct {
        const char* Name;
        TMode Mode;
        bool OpenLoop;
        const char* Status;  // a status text the mode must show
        int AtLeastMs;
        const char* Notice;  // nothing was confirmed
    } Rows[] = {
        {"closed loop", TMode::ClosedLoop, false, "Sending # 4: 83.33%", 0, ""},
        {"NAK on the first copy of packet 3", TMode::NakPacket3Once, false, "Resending packet 3", 0, ""},
        {"WAIT before the ACK of packet 2", TMode::Wait200ms, false, nullptr, 200, ""},
        // Chosen open loop listens to nothing, so it claims nothing: every packet left the port.
        {"open loop", TMode::OpenLoop, true, nullptr, 6 * 127 * 320 / 1000, ""},
        // The standard's sender goes on without handshakes when the header gets no answer in 2 s.
        {"a sampler that never answers", TMode::OpenLoop, false, "No answer to the dump header: sending open loop", 2000,
         "The sampler never answered: the send is unconfirmed!"},
    };
    const std::vector<qint16> Samples = FullScaleRamp(230, 997);  // 6 packets
    for (const auto& Row : Rows) {
        SCOPED_TRACE(Row.Name);
        Peer->Sampler.Mode = Row.Mode;
        UseProfile(Row.OpenLoop, Row.OpenLoop ? 9 : 0);  // open loop needs no input port
        Fill(Samples);
        Shown.clear();
        Driver.ClearAbort();
        TSendSampleArgs Args = MonoSend(230, 12);
        Args.WholeBlock = false;
        Args.Ordinal = 4;
        QElapsedTimer Timer;
        Timer.start();
        ASSERT_TRUE(SendAndWait(Args));
        EXPECT_GE(Timer.elapsed(), Row.AtLeastMs);
        EXPECT_FALSE(Driver.HasFailed()) << ErrorText().toStdString();
        EXPECT_EQ(NoticeText(), QString::fromLatin1(Row.Notice));
        const TSdsSampler::TSample Got = Peer->Sampler.Sample(12);
        EXPECT_TRUE(Got.Complete);
        EXPECT_EQ(Got.Data, Samples);
        if (Row.Status) {
            EXPECT_TRUE(Shown.contains(QString::fromLatin1(Row.Status))) << Shown.join(" | ").toStdString();
        }
    }
}

TEST_F(SampleDumpDriverTest, LinkedStereoFramesGoOutAsTheirMeanRoundedTowardZero)
{
    const std::vector<qint16> Frames{-3, 0, 3, 0, -32768, -32768, 32767, 32767, 100, -101, -7, 4};
    Fill(Frames);
    TSendSampleArgs Args = MonoSend(6);
    Args.SourceChannels = 2;
    Args.ChannelsLinked = true;
    Args.BlockLength = 12;  // bytes of one channel
    Args.ChannelsToSend = 2;
    ASSERT_TRUE(SendAndWait(Args));
    EXPECT_FALSE(Driver.HasFailed());
    EXPECT_EQ(Peer->Sampler.Sample(7).Data, (std::vector<qint16>{-1, 1, -32768, 32767, 0, -1}));
}

// Every failure ends the send once (the event) with its text, and the sampler hears CANCEL whenever
// the transfer stops after it began. A sampler that answers the header and then goes wrong ends the
// send within 5 s. The document the send reads stays as it was.
TEST_F(SampleDumpDriverTest, FailedSendsEndOnceWithTheirText)
{
    const struct {
        const char* Name;
        TMode Mode;
        qint32 Number;
        int Frames;
        quint8 OutputDevice;
        bool AbortMidway;
        const char* Text;
        bool CancelHeard;
        int FallSilentAfter = -1;
    } Rows[] = {
        {"CANCEL from the sampler", TMode::CancelAtPacket5, 1, 400, 0, false, "The sampler cancelled the dump!", true},
        {"silent after the header's ACK", TMode::ClosedLoop, 1, 44100, 0, false, "No answer from the sampler!", true, 0},
        {"ACKs of the header only", TMode::HeaderAckOnly, 1, 44100, 0, false,
         "The sampler's answers name packet 0, not the packets sent!", true},
        {"NAKs for ever", TMode::NakForEver, 1, 44100, 0, false, "The sampler refused packet 0 10 times!", true},
        {"the user's abort", TMode::Wait200ms, 1, 400, 0, true, "Operation aborted!", true},
        {"a port that does not open", TMode::ClosedLoop, 1, 400, 4, false, "Error opening midi devices!", false},
        {"a number beyond 14 bits", TMode::ClosedLoop, 16384, 400, 0, false,
         "Sample number 16384 is out of range (0 to 16383)!", false},
        {"a length beyond 21 bits", TMode::ClosedLoop, 1, 0x200000, 0, false,
         "Sample length 2097152 cannot be sent by MIDI Sample Dump (1 to 2097151 frames)!", false},
    };
    Fill(FullScaleRamp(44100));
    const QByteArray Document = StoredBytes();
    for (const auto& Row : Rows) {
        SCOPED_TRACE(Row.Name);
        Peer->Sampler.Mode = Row.Mode;
        Peer->Sampler.FallSilentAfter = Row.FallSilentAfter;
        UseProfile(false, 0, Row.OutputDevice);
        Driver.ClearAbort();
        const int CancelsBefore = Peer->Sampler.CountHeard(0x7D);
        const int HeadersBefore = Peer->Sampler.CountHeard(0x01);
        Driver.SendSample(MonoSend(Row.Frames, Row.Number));
        if (Row.AbortMidway) {
            // Packet 2 makes the sampler wait; the user gives up meanwhile.
            ASSERT_TRUE(WaitUntil([&] { return Peer->Sampler.CountHeard(0x02) >= 3; }));
            Driver.Abort();
        }
        ASSERT_TRUE(WaitUntil([&] { return Event->IsSet(); }, 5000));
        EXPECT_EQ(StoredBytes(), Document);
        EXPECT_TRUE(Event->WaitFor(0ms));
        EXPECT_FALSE(Event->WaitFor(300ms)) << "the send ended once";
        EXPECT_TRUE(Driver.HasFailed());
        EXPECT_EQ(ErrorText(), QString::fromLatin1(Row.Text));
        Peer->Flush();
        EXPECT_EQ(Peer->Sampler.CountHeard(0x7D) > CancelsBefore, Row.CancelHeard);
        if (!Row.CancelHeard) {
            EXPECT_EQ(Peer->Sampler.CountHeard(0x01), HeadersBefore) << "nothing was sent";
        }
        EXPECT_FALSE(Output.IsOpen());
        EXPECT_FALSE(Input.IsOpen());
    }
    Driver.ClearAbort();
    EXPECT_FALSE(Driver.HasFailed());
}

// Messages lost on the way to or from the sampler. A packet that gets no answer goes again before the
// next one, so a sampler that answers only the packet it expects gets the one it missed, and ACKs
// lost for packets the sampler took cost a few repeats, after which the next packets go. When only
// the last packet's ACK is lost the send is done (a sampler that has everything does not answer a
// repeat), with a notice that the last packet went unconfirmed.
TEST_F(SampleDumpDriverTest, LostMessagesCostTimeNotTheSend)
{
    const struct {
        const char* Name;
        TMode Mode;
        TWay Way;
        quint8 SubId;
        int Occurrence;  // of that sub-id that way: the header's ACK is the first ACK
        const char* Notice;
        int Count = 1;   // messages lost one after the other
    } Rows[] = {
        {"packet 5 lost, a sampler that ignores packets out of order", TMode::IgnoreOutOfOrder, TWay::In, 0x02, 6, ""},
        {"packet 5 lost, a sampler that NAKs the packet it expects", TMode::ClosedLoop, TWay::In, 0x02, 6, ""},
        {"the ACK of packet 5 lost, a sampler that ignores repeats", TMode::IgnoreOutOfOrder, TWay::Out, 0x7F, 7, ""},
        {"the ACKs of packets 5, 6 and 7 lost, a sampler that ignores repeats", TMode::IgnoreOutOfOrder, TWay::Out, 0x7F,
         7, "", 3},
        {"the header lost", TMode::IgnoreOutOfOrder, TWay::In, 0x01, 1, ""},
        {"the last ACK lost, a sampler that ignores repeats", TMode::IgnoreOutOfOrder, TWay::Out, 0x7F, 21,
         "The sampler confirmed 19 of 20 packets: the send is unconfirmed!"},
        {"the last ACK lost, a sampler that NAKs the packet it expects", TMode::ClosedLoop, TWay::Out, 0x7F, 21,
         "The sampler confirmed 19 of 20 packets: the send is unconfirmed!"},
    };
    const std::vector<qint16> Samples = FullScaleRamp(20 * 40, 1009);
    Driver.LastAnswerLimit = 2000ms;  // the long wait for a sampler that stores first is the sender's own test
    for (const auto& Row : Rows) {
        SCOPED_TRACE(Row.Name);
        NewSampler();
        Peer->Sampler.Mode = Row.Mode;
        for (int Lost = 0; Lost < Row.Count; ++Lost)
            Peer->Sampler.Lose(Row.Way, Row.SubId, Row.Occurrence + Lost);
        Fill(Samples);
        Driver.ClearAbort();
        Event->ResetEvent();
        ASSERT_TRUE(SendAndWait(MonoSend(20 * 40, 30)));
        EXPECT_FALSE(Driver.HasFailed()) << ErrorText().toStdString();
        EXPECT_EQ(NoticeText(), QString::fromLatin1(Row.Notice));
        EXPECT_EQ(Peer->Sampler.Sample(30).Data, Samples);
        EXPECT_EQ(Peer->Sampler.Dropped.load(), Row.Count);
    }
}

// Samplers that take their time or contradict themselves: one that stores the sound before it answers
// the last packet (0.5 to 1.5 s later), one whose ACK after a WAIT is lost, one that NAKs packets after
// it has acknowledged them (a duplicate answer, or a late one). Each send is complete and exact
// within seconds; a NAK after the ACK sends no packet again.
TEST_F(SampleDumpDriverTest, ASendToASamplerThatAnswersLateOrTwiceIsComplete)
{
    constexpr int Packets = 20;
    const struct {
        const char* Name;
        TMode Mode;
        int LastAnswerMs = 0;
        int WaitEvery = 0;
        int NakAfterAckEvery = 0;
        int LateNakMs = 0;
    } Rows[] = {
        {"the last answer 0.5 s late", TMode::ClosedLoop, 500},
        {"the last answer 1.5 s late", TMode::ClosedLoop, 1500},
        {"the last answer 1 s late, a sampler that ignores packets out of order", TMode::IgnoreOutOfOrder, 1000},
        {"a WAIT at packet 7 whose ACK is lost", TMode::ClosedLoop, 0, 8},
        {"a WAIT at packet 7 whose ACK is lost, a sampler that ignores packets out of order", TMode::IgnoreOutOfOrder,
         0, 8},
        {"a NAK after the ACK of every 3rd packet", TMode::ClosedLoop, 0, 0, 3},
        {"a NAK 30 ms after the ACK of every 3rd packet", TMode::ClosedLoop, 0, 0, 3, 30},
    };
    const std::vector<qint16> Samples = FullScaleRamp(Packets * 40, 1013);
    for (const auto& Row : Rows) {
        SCOPED_TRACE(Row.Name);
        NewSampler();
        Peer->Sampler.Mode = Row.Mode;
        Peer->Sampler.LastAnswerFrom = Peer->Sampler.LastAnswerTo = std::chrono::milliseconds(Row.LastAnswerMs);
        Peer->Sampler.WaitEvery = Row.WaitEvery;
        Peer->Sampler.LoseAckAfterWait = true;
        Peer->Sampler.NakAfterAckEvery = Row.NakAfterAckEvery;
        Peer->Sampler.LateNakDelay = std::chrono::milliseconds(Row.LateNakMs);
        Fill(Samples);
        Shown.clear();
        Driver.ClearAbort();
        Event->ResetEvent();
        ASSERT_TRUE(SendAndWait(MonoSend(Packets * 40, 31), 15000));
        EXPECT_FALSE(Driver.HasFailed()) << ErrorText().toStdString();
        EXPECT_EQ(NoticeText(), QString()) << "Transfer complete!";
        EXPECT_EQ(Peer->Sampler.Sample(31).Data, Samples);
        if (Row.NakAfterAckEvery > 0) {
            EXPECT_EQ(Peer->Sampler.CountHeard(0x02), Packets) << "each packet went once";
            EXPECT_FALSE(Shown.join(QLatin1Char('|')).contains(QStringLiteral("Resending packet")));
        }
    }
}

// A link may deliver the header's ACK twice, and the copy then looks like the ACK of packet 0. A
// sampler that missed packet 0 and takes packets only in order must still get it.
TEST_F(SampleDumpDriverTest, ACopyOfTheHeadersAckDoesNotStandForPacketZero)
{
    Peer->Sampler.Mode = TMode::IgnoreOutOfOrder;
    Peer->Sampler.LoseNumbered(TWay::In, 0x02, 0, 3);
    const std::vector<qint16> Samples = FullScaleRamp(5 * 40, 17);
    Fill(Samples);
    Driver.SendSample(MonoSend(5 * 40));
    ASSERT_TRUE(WaitUntil([&] { return Peer->Sampler.CountHeard(0x01) == 1; }));
    Peer->Send({0xF0, 0x7E, DumpChannel, 0x7F, 0x00, 0xF7});
    ASSERT_TRUE(WaitUntil([&] { return Event->IsSet(); }));
    EXPECT_FALSE(Driver.HasFailed()) << ErrorText().toStdString();
    EXPECT_EQ(Peer->Sampler.Sample(7).Data, Samples);
}

// A short sample to a sampler that falls silent after the header's ACK or after a packet. The send
// fails with "No answer from the sampler!" whenever a packet before the last went unconfirmed. When
// only the last one did, the sender cannot tell a silent sampler from a lost last ACK: the send ends
// with the notice. Only a sampler that answered every packet makes a complete send.
TEST_F(SampleDumpDriverTest, AShortSendToASamplerThatFallsSilentIsNeverComplete)
{
    const struct {
        int FallSilentAfter;  // packets the sampler takes and answers
        const char* Text;     // of the failure; nullptr: the send did not fail
        const char* Notice;
    } Rows[] = {
        {0, "No answer from the sampler!", ""},
        {1, "No answer from the sampler!", ""},
        {2, "No answer from the sampler!", ""},
        {3, nullptr, "The sampler confirmed 3 of 4 packets: the send is unconfirmed!"},
        {4, nullptr, ""},
    };
    const std::vector<qint16> Samples = FullScaleRamp(150, 433);  // 4 packets
    Fill(Samples);
    Driver.LastAnswerLimit = 2000ms;
    for (const auto& Row : Rows) {
        SCOPED_TRACE(Row.FallSilentAfter);
        NewSampler();
        Peer->Sampler.FallSilentAfter = Row.FallSilentAfter;
        Driver.ClearAbort();
        Event->ResetEvent();
        Driver.SendSample(MonoSend(150, 40));
        ASSERT_TRUE(WaitUntil([&] { return Event->IsSet(); }, 5000));
        EXPECT_TRUE(Event->WaitFor(0ms));
        EXPECT_FALSE(Event->WaitFor(100ms)) << "the send ended once";
        EXPECT_EQ(Driver.HasFailed(), Row.Text != nullptr);
        if (Row.Text) {
            EXPECT_EQ(ErrorText(), QString::fromLatin1(Row.Text));
        }
        EXPECT_EQ(NoticeText(), QString::fromLatin1(Row.Notice));
        EXPECT_EQ(Peer->Sampler.Sample(40).Complete, Row.FallSilentAfter == 4);
    }
}

TEST_F(SampleDumpDriverTest, ABatchGoesOnFromTheCompletionAfterThePortsAreClosed)
{
    Fill(FullScaleRamp(50));
    int Next = 0, Errors = 0;
    bool PortsClosedAtNext = false;
    TSendSampleArgs Args = MonoSend(50);
    Args.Batch = true;
    // A batch reads its source stream, not the receive stream.
    TFileAndMemoryStream Source(true, 0, QString());
    Source.CopyFrom(Store, 0);
    Store.SetSize(0);
    Driver.SetSourceStream(&Source);
    Args.Next = [&] {
        ++Next;
        PortsClosedAtNext = !Output.IsOpen() && !Input.IsOpen();
    };
    Args.OnError = [&] { ++Errors; };
    Driver.SendSample(Args);
    ASSERT_TRUE(WaitUntil([&] { return Next + Errors > 0; }));
    ASSERT_TRUE(WaitUntil([&] { return !Output.IsOpen() && !Input.IsOpen(); }));
    DeliverPostedEvents();
    EXPECT_EQ(Next, 1);
    EXPECT_EQ(Errors, 0);
    EXPECT_TRUE(PortsClosedAtNext);
    EXPECT_FALSE(Event->IsSet()) << "a batch step ends the send, not the event";
    EXPECT_EQ(Peer->Sampler.Sample(7).Data, FullScaleRamp(50));

    Peer->Sampler.Mode = TMode::CancelAtPacket5;
    Fill(FullScaleRamp(400));
    Args.BlockLength = 800;
    Driver.ClearAbort();
    Driver.SetSourceStream(&Store);
    Driver.SendSample(Args);
    ASSERT_TRUE(WaitUntil([&] { return Next + Errors > 1; }));
    ASSERT_TRUE(WaitUntil([&] { return !Output.IsOpen() && !Input.IsOpen(); }));
    DeliverPostedEvents();
    EXPECT_EQ(Next, 1);
    EXPECT_EQ(Errors, 1);
}

TEST_F(SampleDumpDriverTest, ARequestedOrAwaitedDumpArrivesWhole)
{
    const std::vector<qint16> Samples = FullScaleRamp(123, 311);
    Peer->Sampler.Store(5, Samples, 22676);
    Peer->Sampler.Store(9, FullScaleRamp(41), 31250);  // 32 kHz

    TDone Done;
    Driver.ReceiveSample(5, Recorder(Done));
    ASSERT_TRUE(WaitUntil([&] { return Done.Calls > 0; }));
    EXPECT_EQ(HeardWith(0x03), (std::vector<Bytes>{{0xF0, 0x7E, DumpChannel, 0x03, 0x05, 0x00, 0xF7}}));
    EXPECT_EQ(Done.Channels, 1);
    EXPECT_EQ(Done.Rate, 44099u) << "1e9 / 22676 ns, rounded";
    EXPECT_EQ(Done.Length, 246);
    EXPECT_EQ(StoredSamples(), Samples);
    EXPECT_FALSE(Driver.HasFailed());
    EXPECT_FALSE(Input.IsOpen());
    EXPECT_TRUE(Shown.contains(QStringLiteral("Waiting...")));
    EXPECT_TRUE(Shown.contains(QStringLiteral("Receiving: 32.52%")));  // after packet 0: 40 of 123

    // 100000 + n: no request; the dump the user starts on the sampler is taken.
    Done = {};
    Driver.ClearAbort();
    Shown.clear();
    Driver.ReceiveSample(100009, Recorder(Done));
    ASSERT_TRUE(WaitUntil([&] { return Shown.contains(QStringLiteral("Waiting...")); }));
    Peer->Flush();
    EXPECT_EQ(HeardWith(0x03).size(), 1u);
    Peer->Sampler.StartDump(9);
    ASSERT_TRUE(WaitUntil([&] { return Done.Calls > 0; }));
    EXPECT_EQ(Done.Rate, 32000u);
    EXPECT_EQ(Done.Length, 82);
    EXPECT_EQ(StoredSamples(), FullScaleRamp(41));
}

TEST_F(SampleDumpDriverTest, AFaultyDumpIsRefusedOrRepaired)
{
    const struct {
        const char* Name;
        TFault Fault;
        const char* Text;  // nullptr: the dump arrives whole
    } Rows[] = {
        {"one bad checksum", TFault::BadChecksumOnce, nullptr},
        {"a period of 0", TFault::ZeroPeriod, "Invalid sample dump header!"},
        {"a 15-byte header", TFault::ShortHeader, "Invalid sample dump header!"},
        {"bad checksums for ever", TFault::BadChecksumAlways, "Packet 0 arrived damaged 10 times!"},
        {"packets for another channel", TFault::WrongChannel, "The sampler sends on MIDI channel 4, not on channel 3!"},
        {"WAIT for ever", TFault::WaitForEver, "The sampler kept the dump waiting too long!"},
    };
    const std::vector<qint16> Samples = FullScaleRamp(100, 123);
    for (const auto& Row : Rows) {
        SCOPED_TRACE(Row.Name);
        Peer->Sampler.Fault = Row.Fault;
        Peer->Sampler.Store(3, Samples, 22676);
        Fill(FullScaleRamp(7));  // what a refused receive must not be mistaken for
        Driver.ClearAbort();
        Shown.clear();
        const int CancelsBefore = Peer->Sampler.CountHeard(0x7D);
        TDone Done;
        Driver.ReceiveSample(3, Recorder(Done));
        ASSERT_TRUE(WaitUntil([&] { return Done.Calls > 0; }, 15000));
        DeliverPostedEvents();
        EXPECT_EQ(Done.Calls, 1);
        if (!Row.Text) {
            EXPECT_EQ(Done.Length, 200);
            EXPECT_EQ(StoredSamples(), Samples);
            EXPECT_EQ(Peer->Sampler.CountHeard(0x7E), 1) << "one NAK";
            EXPECT_TRUE(Shown.contains(QStringLiteral("Error in packet:1")));
            EXPECT_FALSE(Driver.HasFailed());
        } else {
            EXPECT_EQ(Done.Channels, 0);
            EXPECT_EQ(Done.Rate, 0u);
            EXPECT_EQ(Done.Length, 0);
            EXPECT_TRUE(Driver.HasFailed());
            EXPECT_EQ(ErrorText(), QString::fromLatin1(Row.Text));
            Peer->Flush();
            EXPECT_GT(Peer->Sampler.CountHeard(0x7D), CancelsBefore) << "the sampler hears CANCEL";
        }
    }
}

TEST_F(SampleDumpDriverTest, AnAbortedOrUnfinishedReceiveReportsNothing)
{
    // A dump the user is to start on the sampler is awaited until the user aborts.
    TDone Done;
    Driver.ReceiveSample(100002, Recorder(Done));
    ASSERT_TRUE(WaitUntil([&] { return Shown.contains(QStringLiteral("Waiting...")); }));
    DeliverPostedEvents();
    EXPECT_EQ(Done.Calls, 0);
    Driver.Abort();
    ASSERT_TRUE(WaitUntil([&] { return Done.Calls > 0; }, 15000));
    EXPECT_EQ(Done.Length, 0);
    EXPECT_EQ(ErrorText(), QStringLiteral("Operation aborted!"));

    // A request nobody answers, a sampler that falls silent after its header, an 8-bit header.
    const struct {
        const char* Name;
        qint32 Number;
        quint8 Bits;  // of the header sent by hand; 0: none
        const char* Text;
    } Rows[] = {
        {"a request nobody answers", 55, 0, "No answer from the sampler!"},
        {"silent after the header", 100000, 16, "The sampler stopped sending after the dump header!"},
        {"8-bit samples", 100000, 8, "Incorrect sample format (must be 16 bit!)"},
    };
    for (const auto& Row : Rows) {
        SCOPED_TRACE(Row.Name);
        Driver.ClearAbort();
        Done = {};
        Driver.ReceiveSample(Row.Number, Recorder(Done));
        ASSERT_TRUE(WaitUntil([&] { return Input.IsOpen(); }));
        if (Row.Bits) {
            Peer->Send({0xF0, 0x7E, DumpChannel, 0x01, 0x00, 0x00, Row.Bits, 0x14, 0x31, 0x01, 0x64, 0x00, 0x00, 0x00,
                        0x00, 0x00, 0x64, 0x00, 0x00, 0x7F, 0xF7});
        }
        ASSERT_TRUE(WaitUntil([&] { return Done.Calls > 0; }, 15000));
        EXPECT_EQ(Done.Length, 0);
        EXPECT_EQ(ErrorText(), QString::fromLatin1(Row.Text));
    }
}

// As the receiver, the test speaking for the sampler. Each packet is acknowledged once, the header
// too, and copies get no answer. A packet that skips the one expected is kept, and the missing one is
// asked for with a NAK; once every packet has come, the rest of the dump is cancelled. A sender that
// goes back for a NAK only after it has sent more packets: every packet past the gap asks for the
// missing one again, and no NAK names a packet past it until it has come (the NAK of packet 8 would
// reach the sender after it went back to packet 2, and a sender that counts the packet a NAK names
// back from the one it sent last would send packet 8 - 128 for it); the packets it sends again are
// acknowledged in order. A packet too far past the one expected to tell its place (so many were
// lost) makes the receive cancel the dump and request it again.
TEST_F(SampleDumpDriverTest, AReceiveAcknowledgesEachPacketOnceAndNaksOnlyWhatTheSenderHasSent)
{
    const auto Handshake = [](quint8 Id, quint8 Packet) { return Bytes{0xF0, 0x7E, DumpChannel, Id, Packet, 0xF7}; };
    constexpr int Header = -1;
    // Packets 5 to 39 lost, then the dump again after the header.
    std::vector<int> FarSent{0, 1, 2, 3, 4, 40, Header};
    std::vector<Bytes> FarAnswers(6, Handshake(0x7F, 0));
    for (int Packet = 1; Packet <= 4; ++Packet)
        FarAnswers[std::size_t(Packet) + 1] = Handshake(0x7F, quint8(Packet));
    FarAnswers.push_back(Handshake(0x7D, 5));
    FarAnswers.push_back(Handshake(0x7F, 0));
    for (int Packet = 0; Packet <= 40; ++Packet) {
        FarSent.push_back(Packet);
        FarAnswers.push_back(Handshake(0x7F, quint8(Packet)));
    }
    const struct {
        const char* Name;
        int Packets;
        std::vector<int> Sent;  // after the header, twice (Header: the header again)
        std::vector<Bytes> Answers;
    } Rows[] = {
        {"a packet skipped, copies", 3, {0, 0, 2, 1},
         {Handshake(0x7F, 0), Handshake(0x7F, 0), Handshake(0x7E, 1), Handshake(0x7F, 1), Handshake(0x7D, 2)}},
        {"a sender that goes back late", 12, {0, 1, 3, 4, 5, 6, 7, 9, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11},
         {Handshake(0x7F, 0), Handshake(0x7F, 0), Handshake(0x7F, 1), Handshake(0x7E, 2), Handshake(0x7E, 2),
          Handshake(0x7E, 2), Handshake(0x7E, 2), Handshake(0x7E, 2), Handshake(0x7E, 2), Handshake(0x7F, 2),
          Handshake(0x7F, 3), Handshake(0x7F, 4), Handshake(0x7F, 5), Handshake(0x7F, 6), Handshake(0x7F, 7),
          Handshake(0x7F, 8), Handshake(0x7F, 9), Handshake(0x7F, 10), Handshake(0x7F, 11)}},
        {"packets 5 to 39 lost", 41, FarSent, FarAnswers},
    };
    for (const auto& Row : Rows) {
        SCOPED_TRACE(Row.Name);
        NewSampler();
        Peer->Sampler.Mode = TMode::Silent;  // the test speaks for the sampler
        const std::vector<qint16> Samples = FullScaleRamp(40 * Row.Packets, 311);
        const auto PacketOf = [&](int Index) {
            const quint8 Number = quint8(Index & 0x7F);
            Bytes M{0xF0, 0x7E, DumpChannel, 0x02, Number};
            quint8 Sum = quint8(0x7E ^ DumpChannel ^ 0x02 ^ Number);
            for (int W = 0; W < 40; ++W) {
                for (quint8 B : TSdsSampler::EncodeWord(Samples[std::size_t(Index) * 40 + std::size_t(W)])) {
                    M.push_back(B);
                    Sum ^= B;
                }
            }
            M.push_back(Sum);
            M.push_back(0xF7);
            return M;
        };
        const quint32 Words = quint32(Samples.size());
        const Bytes DumpHeader{0xF0, 0x7E, DumpChannel, 0x01, 0x00, 0x00, 0x10, 0x14, 0x31, 0x01, quint8(Words & 0x7F),
                               quint8(Words >> 7), 0x00, 0x00, 0x00, 0x00, quint8(Words & 0x7F), quint8(Words >> 7), 0x00,
                               0x7F, 0xF7};
        Driver.ClearAbort();
        TDone Done;
        Driver.ReceiveSample(100000, Recorder(Done));
        ASSERT_TRUE(WaitUntil([&] { return Input.IsOpen(); }));
        Peer->Send(DumpHeader);
        Peer->Send(DumpHeader);
        // One at a time, as the input holds a few system-exclusive messages only. The header again
        // once the dump was requested again.
        for (int Index : Row.Sent) {
            if (Index == Header)
                ASSERT_TRUE(WaitUntil([&] { return Peer->Sampler.CountHeard(0x03) > 0; }));
            Peer->Send(Index == Header ? DumpHeader : PacketOf(Index));
            Peer->Flush();
            ASSERT_TRUE(WaitUntil([&] { return Input.MessageCount() == 0; }));
        }
        ASSERT_TRUE(WaitUntil([&] { return Done.Calls > 0; }));
        EXPECT_EQ(Done.Length, qint32(2 * Words)) << ErrorText().toStdString();
        EXPECT_EQ(StoredSamples(), Samples);
        Peer->Flush();
        std::vector<Bytes> Answers;
        for (const Bytes& M : Peer->Sampler.Heard())
            if (M.size() == 6)
                Answers.push_back(M);
        EXPECT_EQ(Answers, Row.Answers);
    }
}

// A NAK names a packet that arrived damaged or, for a gap, one before a packet that arrived, never
// one the sender has not sent yet: a sender that counts the packet a NAK names back from its newest
// one would take it for one sent 127 packets earlier. A sender that waits a second for each ACK loses
// the one of packet 150: the silence is answered with a NAK of packet 150, which the sender has
// sent, and the dump arrives in order and whole.
TEST_F(SampleDumpDriverTest, AReceiveNeverNaksAPacketTheSenderHasNotSent)
{
    const std::vector<qint16> Samples = FullScaleRamp(200 * 40, 263);
    Peer->Sampler.Store(4, Samples, 22676);
    Peer->Sampler.PacketTimeout = 1000ms;
    Peer->Sampler.Lose(TWay::In, 0x7F, 1 + 150 + 1);  // the header's ACK comes first
    TDone Done;
    Driver.ReceiveSample(4, Recorder(Done));
    ASSERT_TRUE(WaitUntil([&] { return Done.Calls > 0; }, 30000));
    EXPECT_FALSE(Driver.HasFailed()) << ErrorText().toStdString();
    EXPECT_EQ(Done.Length, 2 * 200 * 40);
    EXPECT_EQ(StoredSamples(), Samples);
    EXPECT_EQ(Peer->Sampler.Dropped.load(), 1);
    Peer->Flush();
    int Naks = 0;
    for (const Bytes& M : Peer->Sampler.Heard()) {
        if (M.size() == 6 && M[3] == 0x7E) {
            ++Naks;
            EXPECT_EQ(M[4], 150 & 0x7F) << "a NAK of a packet the sender has not sent";
        }
    }
    EXPECT_GE(Naks, 1);
}

// A sender that resends only the packet it sent last, whatever packet a NAK names, and sends the next
// one for any ACK. Each packet is acknowledged once (a second ACK would push such a sender past a
// packet). This one waits only 20 ms for each answer, so it has gone past a packet lost on the way
// before anything could ask for it, and cannot give it back: the receive keeps the packets after it,
// requests the dump again (the status bar says so), and cancels that dump once the missing packet
// has come. A lost answer or last packet costs no second dump. The sample arrives whole.
TEST_F(SampleDumpDriverTest, ASenderThatResendsOnlyItsLastPacketDeliversAfterALoss)
{
    const struct {
        const char* Name;
        TWay Way;
        quint8 SubId;
        int Occurrence;
        const char* Status;  // nullptr: the dump went once
    } Rows[] = {
        {"packet 0 lost", TWay::Out, 0x02, 1, "Packet 0 never arrived: requesting the dump again"},
        {"packet 20 lost", TWay::Out, 0x02, 21, "Packet 20 never arrived: requesting the dump again"},
        {"the last packet lost", TWay::Out, 0x02, 30, nullptr},
        {"the ACK of packet 20 lost", TWay::In, 0x7F, 22, nullptr},
        {"the header's ACK lost", TWay::In, 0x7F, 1, nullptr},
    };
    const std::vector<qint16> Samples = FullScaleRamp(30 * 40, 311);
    for (const auto& Row : Rows) {
        SCOPED_TRACE(Row.Name);
        NewSampler();
        Peer->Sampler.SendMode = TSdsSampler::TSendMode::ResendLast;
        Peer->Sampler.Store(6, Samples, 22676);
        Peer->Sampler.Lose(Row.Way, Row.SubId, Row.Occurrence);
        Fill({});
        Shown.clear();
        Driver.ClearAbort();
        TDone Done;
        Driver.ReceiveSample(6, Recorder(Done));
        ASSERT_TRUE(WaitUntil([&] { return Done.Calls > 0; }, 20000));
        EXPECT_FALSE(Driver.HasFailed()) << ErrorText().toStdString();
        EXPECT_EQ(Done.Length, 2 * 30 * 40);
        EXPECT_EQ(StoredSamples(), Samples);
        Peer->Flush();
        EXPECT_EQ(Peer->Sampler.CountHeard(0x03), Row.Status ? 2 : 1) << "dump requests";
        EXPECT_EQ(Peer->Sampler.CountHeard(0x7D), Row.Status ? 2 : 0) << "CANCELs";
        if (Row.Status) {
            EXPECT_TRUE(Shown.contains(QString::fromLatin1(Row.Status))) << Shown.join(" | ").toStdString();
        }
    }
}

// A sampler that waits up to 2 s for the answer to each packet before it sends the next one, resends
// only its last packet for a NAK, and answers one dump request only. A one-second sound comes back
// exact from that one dump, in bounded time, over a link that loses any one message, or every 50th
// each way, also from a sampler that sends its header twice: the silence after a loss is answered
// with a NAK that brings the packet lost, or the one whose ACK was lost. The sampler is left with no
// dump running.
TEST_F(SampleDumpDriverTest, AOneSecondReceiveFromASamplerThatWaitsTwoSecondsForEachAnswerArrivesExact)
{
    constexpr int Frames = 44100;
    constexpr int Packets = (Frames + 39) / 40;
    const struct {
        const char* Name;
        int PacketLost;  // the n-th packet the sampler sends is lost; 0: none
        int AnswerLost;  // the n-th ACK (Id 0x7F) or NAK (0x7E) we send is lost; 0: none
        quint8 Id = 0x7F;
        int DropEvery = 0;
        bool HeaderTwice = false;
    } Rows[] = {
        {"packet 0 lost", 1, 0},
        {"packet 48 lost", 49, 0},
        {"the last packet lost", Packets, 0},
        {"the header's ACK lost", 0, 1},
        {"the ACK of packet 300 lost", 0, 1 + 300 + 1},
        {"packet 500 and the NAK of it lost", 501, 1, 0x7E},
        {"the header twice, packet 0 lost", 1, 0, 0x7F, 0, true},
        {"every 50th message lost each way", 0, 0, 0x7F, 50},
    };
    const std::vector<qint16> Samples = FullScaleRamp(Frames, 263);
    Driver.ReplyTimeout = 5000ms;
    for (const auto& Row : Rows) {
        SCOPED_TRACE(Row.Name);
        NewSampler();
        Peer->Sampler.SendMode = TSdsSampler::TSendMode::ResendLast;
        Peer->Sampler.PacketTimeout = 2000ms;
        Peer->Sampler.HeaderTwice = Row.HeaderTwice;
        Peer->Sampler.RequestsAnswered = 1;
        Peer->Sampler.Store(8, Samples, 22676);
        if (Row.PacketLost > 0)
            Peer->Sampler.Lose(TWay::Out, 0x02, Row.PacketLost);
        if (Row.AnswerLost > 0)
            Peer->Sampler.Lose(TWay::In, Row.Id, Row.AnswerLost);
        Peer->Sampler.DropEvery = Row.DropEvery;
        Fill({});
        Driver.ClearAbort();
        TDone Done;
        Driver.ReceiveSample(8, Recorder(Done));
        ASSERT_TRUE(WaitUntil([&] { return Done.Calls > 0; }, 180000));
        EXPECT_FALSE(Driver.HasFailed()) << ErrorText().toStdString();
        EXPECT_EQ(Done.Length, 2 * Frames);
        EXPECT_TRUE(StoredSamples() == Samples);
        EXPECT_GT(Peer->Sampler.Dropped.load(), 0);
        EXPECT_TRUE(Peer->Sampler.WaitFor([&] { return Peer->Sampler.DumpEnded(); }, 5000)) << "the dump goes on";
    }
}

// A receive that ends without the sound leaves the sampler cancelled, also when the first CANCEL is
// lost: the CANCEL goes again while the sampler goes on sending, whether it waits 2 s for each answer
// or 20 ms.
TEST_F(SampleDumpDriverTest, AReceiveThatEndsWithoutTheSoundCancelsTheSamplerUntilItStops)
{
    const struct {
        const char* Name;
        std::chrono::milliseconds PacketTimeout;
        TFault Fault;
        const char* Text;
    } Rows[] = {
        {"the user's abort, a sampler that waits 2 s", 2000ms, TFault::None, "Operation aborted!"},
        {"the user's abort, a sampler that waits 20 ms", 20ms, TFault::None, "Operation aborted!"},
        {"damaged packets, a sampler that waits 2 s", 2000ms, TFault::BadChecksumAlways, "Packet 0 arrived damaged 10 times!"},
    };
    for (const auto& Row : Rows) {
        SCOPED_TRACE(Row.Name);
        NewSampler();
        Peer->Sampler.SendMode = TSdsSampler::TSendMode::ResendLast;
        Peer->Sampler.PacketTimeout = Row.PacketTimeout;
        Peer->Sampler.Fault = Row.Fault;
        Peer->Sampler.Store(8, FullScaleRamp(44100, 263), 22676);
        Peer->Sampler.Lose(TWay::In, 0x7D, 1);
        Driver.ClearAbort();
        TDone Done;
        Driver.ReceiveSample(8, Recorder(Done));
        if (Row.Fault == TFault::None) {
            ASSERT_TRUE(WaitUntil([&] { return Peer->Sampler.CountHeard(0x7F) > 10; }));
            Driver.Abort();
        }
        ASSERT_TRUE(WaitUntil([&] { return Done.Calls > 0; }, 30000));
        EXPECT_EQ(Done.Length, 0);
        EXPECT_EQ(ErrorText(), QString::fromLatin1(Row.Text));
        EXPECT_TRUE(Peer->Sampler.WaitFor([&] { return Peer->Sampler.DumpEnded(); }, 10000)) << "the dump goes on";
        EXPECT_GE(Peer->Sampler.CountHeard(0x7D), 1);
        DeliverPostedEvents();
        EXPECT_EQ(Done.Calls, 1);
    }
}

// Such a sender over a link that always loses packet 10: the receive requests the dump a bounded
// number of times, then ends with one message and nothing received.
TEST_F(SampleDumpDriverTest, AGapThatIsNeverFilledEndsTheReceiveWithOneMessage)
{
    Peer->Sampler.SendMode = TSdsSampler::TSendMode::ResendLast;
    Peer->Sampler.Store(6, FullScaleRamp(30 * 40, 311), 22676);
    Peer->Sampler.LoseNumbered(TWay::Out, 0x02, 10, 1000);
    TDone Done;
    Driver.ReceiveSample(6, Recorder(Done));
    ASSERT_TRUE(WaitUntil([&] { return Done.Calls > 0; }, 30000));
    DeliverPostedEvents();
    EXPECT_EQ(Done.Calls, 1);
    EXPECT_EQ(Done.Length, 0);
    EXPECT_TRUE(Driver.HasFailed());
    EXPECT_EQ(ErrorText(), QStringLiteral("Packet 10 never arrived!"));
    const auto Requests = std::count_if(Shown.begin(), Shown.end(), [](const QString& Text) {
        return Text.endsWith(QStringLiteral(" never arrived: requesting the dump again"));
    });
    EXPECT_EQ(Requests, TSDSDriver::MaxDumpRequests);
}

// A link that loses every 50th message in each direction: a one-second sound goes to the sampler and
// comes back sample-exact.
TEST_F(SampleDumpDriverTest, ALinkThatLosesEveryFiftiethMessageCostsTimeNotTheTransfer)
{
    Peer->Sampler.DropEvery = 50;
    const std::vector<qint16> Samples = FullScaleRamp(44100, 263);
    Fill(Samples);
    ASSERT_TRUE(SendAndWait(MonoSend(44100, 21), 120000));
    EXPECT_FALSE(Driver.HasFailed()) << ErrorText().toStdString();
    EXPECT_EQ(Peer->Sampler.Sample(21).Data, Samples);

    // The receive comes from a sampler of its own, whose link counts anew: counted on from the send,
    // it would lose the header's ACK, and the dump would go without handshakes (tried elsewhere).
    const int DroppedSending = Peer->Sampler.Dropped.load();
    NewSampler();
    Peer->Sampler.Store(21, Samples, 22676);
    Peer->Sampler.DropEvery = 50;
    Fill({});
    Driver.ClearAbort();
    TDone Done;
    Driver.ReceiveSample(21, Recorder(Done));
    ASSERT_TRUE(WaitUntil([&] { return Done.Calls > 0; }, 120000));
    EXPECT_FALSE(Driver.HasFailed()) << ErrorText().toStdString();
    EXPECT_EQ(Done.Length, 2 * 44100);
    EXPECT_EQ(StoredSamples(), Samples);
    EXPECT_GE(DroppedSending, 2 * 1103 / 50 - 1) << "messages were lost both ways";
    EXPECT_GE(Peer->Sampler.Dropped.load(), 2 * 1103 / 50 - 1) << "messages were lost both ways";
}

}  // namespace
