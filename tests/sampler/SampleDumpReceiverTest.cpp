// The receive's decisions on a clock of the test's own: what it answers to a dump the test plays, in
// the order and at the times given, with nothing of a thread or a port in between.

#include "sampler/SampleDumpReceiver.h"

#include "sampler/SampleDumpTexts.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace {

using namespace std::chrono_literals;
using TMessage = sds::TMessage;

constexpr quint8 ReceiveChannel = 2;

std::vector<qint16> ReceivedRamp(int Count, int Step = 97)
{
    std::vector<qint16> Samples;
    for (int i = 0; i < Count; ++i)
        Samples.push_back(qint16(i * Step - 20000));
    return Samples;
}

// The test's side of the wire, and the receive's answers as short texts ("ACK 3", "NAK 4",
// "CANCEL", "REQUEST 5"). Every packet the receive keeps must be the one the sound has at its place,
// and a receive that has not ended asks to be woken after the time it was called at.
class SampleDumpReceiverTest : public ::testing::Test {
protected:
    explicit SampleDumpReceiverTest(int Packets = 10)
        : Samples(ReceivedRamp(Packets * 40)), Receiver(Settings())
    {
        Begin(Settings());
    }

    static TSampleDumpReceiver::TSettings Settings(bool OpenLoop = false, bool Request = true)
    {
        TSampleDumpReceiver::TSettings settings;
        settings.Channel = ReceiveChannel;
        settings.OpenLoop = OpenLoop;
        settings.Request = Request;
        settings.Number = 5;
        return settings;
    }

    // A receive of its own, started now.
    void Begin(const TSampleDumpReceiver::TSettings& Settings)
    {
        Receiver = TSampleDumpReceiver(Settings);
        Stored.clear();
        Misplaced = 0;
        Sent.clear();
        Receiver.Start(Now);
        Keep();
    }

    TMessage Header(qint32 Number = 5) const { return sds::BuildHeader(ReceiveChannel, Number, 44100, quint32(Samples.size())); }
    TMessage Packet(int Index) const { return PacketOf(Samples, Index); }
    static TMessage PacketOf(const std::vector<qint16>& Sound, int Index)
    {
        return sds::BuildPacket(ReceiveChannel, quint8(Index & 0x7F), Sound.data() + 40 * Index, 40);
    }
    TMessage Handshake(sds::TSubId Kind, quint8 Number = 0) const { return sds::BuildHandshake(Kind, ReceiveChannel, Number); }

    // Message arrives After from now; then the receive is woken at every time it asked for on the
    // way.
    void Arrive(const TMessage& Message, std::chrono::milliseconds After = 1ms)
    {
        Pass(After);
        Receiver.Take(Message.data(), Message.size(), false, Now);
        Keep();
    }
    void Pass(std::chrono::milliseconds Time)
    {
        const TSampleDumpReceiver::TTime until = Now + Time;
        while (Receiver.WakeAt() <= until) {
            Now = std::max(Now, Receiver.WakeAt());
            Receiver.Wake(Now);
            Keep();
            if (!Receiver.Ended() && Receiver.WakeAt() <= Now)
                break;  // it would be woken again at once, for ever
        }
        Now = std::max(Now, until);
    }
    void Keep()
    {
        if (!Receiver.Ended() && Receiver.WakeAt() <= Now && !WokenInThePast) {
            WokenInThePast = true;
            ADD_FAILURE() << "a receive that has not ended asks to be woken now or before";
        }
        for (const TSampleDumpReceiver::TKept& kept : Receiver.TakeKept()) {
            if (kept.Resize) {
                Stored.assign(kept.Words, 0);
                continue;
            }
            std::copy(kept.Samples.begin(), kept.Samples.end(), Stored.begin() + 40 * kept.Index);
            if (!std::equal(kept.Samples.begin(), kept.Samples.end(), Samples.begin() + 40 * kept.Index))
                ++Misplaced;
        }
        for (const TMessage& message : Receiver.TakeSends()) {
            const std::string number = std::to_string(message[4]);
            switch (message[3]) {
            case sds::Ack: Sent.push_back("ACK " + number); break;
            case sds::Nak: Sent.push_back("NAK " + number); break;
            case sds::Cancel: Sent.push_back("CANCEL"); break;
            case sds::DumpRequest: Sent.push_back("REQUEST " + number); break;
            default: Sent.push_back("?"); break;
            }
            Cancelled = Cancelled || message[3] == sds::Cancel;
        }
    }
    // The answers since the last call.
    std::vector<std::string> Answers() { return std::exchange(Sent, {}); }

    // A sampler's dump of the sound: the header, then every packet in turn at the wire's pace (a
    // packet lost costs its time too), until the receive cancels it or ends.
    template <typename TLost>
    void PlayDump(TLost Lost, std::chrono::milliseconds Pace = 41ms)
    {
        Cancelled = false;
        Arrive(Header(), 20ms);
        for (int Index = 0; Index * 40 < int(Samples.size()) && !Cancelled && !Receiver.Ended(); ++Index) {
            if (Lost(Index))
                Pass(Pace);
            else
                Arrive(Packet(Index), Pace);
        }
    }

    std::vector<qint16> Samples;
    std::vector<qint16> Stored;
    int Misplaced = 0;  // packets kept at a place whose samples they do not hold
    bool Cancelled = false;
    bool WokenInThePast = false;
    TSampleDumpReceiver::TTime Now{};
    TSampleDumpReceiver Receiver;
    std::vector<std::string> Sent;
};

// A dump of 300 packets, more than the packet numbers tell apart.
class LongDumpReceiverTest : public SampleDumpReceiverTest {
protected:
    LongDumpReceiverTest()
        : SampleDumpReceiverTest(300)
    {
    }
};

using Strings = std::vector<std::string>;

// A silence is answered with a NAK that names a packet the sampler has sent: the one missing past a
// gap, again and again, never the ACK before it; after our ACK, the packet it acknowledged, whose copy
// is then acknowledged again. Either way a sampler that resends its last packet for a NAK brings the
// dump on, within the dump.
TEST_F(SampleDumpReceiverTest, ASilenceIsAnsweredWithTheNakOfAPacketTheSamplerHasSent)
{
    EXPECT_EQ(Answers(), Strings{"REQUEST 5"});
    Arrive(Header());
    Arrive(Packet(0));
    Arrive(Packet(1));
    EXPECT_EQ(Answers(), (Strings{"ACK 0", "ACK 0", "ACK 1"}));
    // Packet 2 lost, or our ACK of 1: the sampler waits. The silence is answered after a few packet
    // times of the dump's pace.
    Pass(300ms);
    EXPECT_EQ(Answers(), Strings{"NAK 1"});
    Arrive(Packet(1), 5ms);  // it sent 1 last: our ACK was lost
    EXPECT_EQ(Answers(), Strings{"ACK 1"});
    Arrive(Packet(2));
    Arrive(Packet(4));  // packet 3 lost
    EXPECT_EQ(Answers(), (Strings{"ACK 2", "NAK 3"}));
    Pass(300ms);
    EXPECT_EQ(Answers(), Strings{"NAK 3"});
    Pass(500ms);
    EXPECT_EQ(Answers(), Strings{"NAK 3"});
    Arrive(Packet(4));  // a copy of the packet past the gap: asked again
    EXPECT_EQ(Answers(), Strings{"NAK 3"});
    for (int Index = 3; Index < 10; ++Index)
        Arrive(Packet(Index));
    EXPECT_EQ(Answers(), (Strings{"ACK 3", "ACK 4", "ACK 5", "ACK 6", "ACK 7", "ACK 8", "ACK 9"}));
    EXPECT_TRUE(Receiver.Ended());
    EXPECT_TRUE(Receiver.Whole());
    EXPECT_EQ(Stored, Samples);
}

// A WAIT every second holds the dump for 4 s: silence counts from any message, so the receive neither
// fails nor fills the hold with answers, and the dump completes.
TEST_F(SampleDumpReceiverTest, ASamplerThatHoldsTheDumpWithAWaitEverySecondCompletes)
{
    Arrive(Header());
    Arrive(Packet(0));
    Answers();
    Arrive(Handshake(sds::Wait), 10ms);
    for (int Second = 0; Second < 4; ++Second)
        Arrive(Handshake(sds::Wait), 1000ms);
    EXPECT_TRUE(Answers().empty());
    for (int Index = 1; Index < 10; ++Index)
        Arrive(Packet(Index), 1000ms - 999ms * (Index > 1));
    EXPECT_TRUE(Receiver.Whole()) << Receiver.ErrorText().toStdString();
    EXPECT_EQ(Stored, Samples);
}

// No header: CANCEL goes before the request again (a sampler whose header was lost stops its dump,
// also one that starts its wait for our answer again with every message); packets without a header
// stop the dump at once.
TEST_F(SampleDumpReceiverTest, AMissingHeaderCancelsTheDumpBeforeTheRequestGoesAgain)
{
    Answers();
    Pass(1001ms);
    EXPECT_EQ(Answers(), (Strings{"CANCEL", "REQUEST 5"}));
    Arrive(Packet(0), 300ms);
    EXPECT_EQ(Answers(), (Strings{"CANCEL", "REQUEST 5"}));
    Arrive(Header(), 20ms);
    EXPECT_EQ(Answers(), Strings{"ACK 0"});
}

// The dump's last packet lost from a sampler that has ended its dump: the dump is requested again
// within a second, while the sampler still answers requests, and only the last packet is taken anew.
TEST_F(SampleDumpReceiverTest, ALostLastPacketIsRequestedAgainWithinASecond)
{
    Arrive(Header());
    for (int Index = 0; Index < 9; ++Index)
        Arrive(Packet(Index));
    Answers();
    Pass(1000ms);
    EXPECT_EQ(Answers(), (Strings{"NAK 8", "NAK 8", "CANCEL", "REQUEST 5"}));
    Arrive(Header(), 30ms);
    for (int Index = 0; Index < 10; ++Index)
        Arrive(Packet(Index));
    EXPECT_TRUE(Receiver.Whole());
    EXPECT_EQ(Stored, Samples);
}

// A receive that ends without the sound cancels the sampler, also after no answer at all (a sampler
// that answers late must not go on for ever), and again while it still sends once the CANCEL has had
// the time to reach it (not for what was on its way); it ends once the sampler has been quiet.
TEST_F(SampleDumpReceiverTest, AReceiveThatFailsCancelsTheSamplerUntilItIsQuiet)
{
    Answers();
    Pass(5000ms);
    EXPECT_EQ(Receiver.ErrorText(), QStringLiteral("No answer from the sampler!"));
    const Strings answers = Answers();
    ASSERT_FALSE(answers.empty());
    EXPECT_EQ(answers.back(), "CANCEL");
    EXPECT_FALSE(Receiver.Ended()) << "the sampler may still start sending";
    Arrive(Header(), 300ms);
    EXPECT_EQ(Answers(), Strings{"CANCEL"});
    Arrive(Packet(0), 40ms);
    Arrive(Packet(1), 40ms);
    EXPECT_EQ(Answers(), Strings{}) << "packets on their way when the CANCEL went";
    Arrive(Packet(2), 2000ms);
    EXPECT_EQ(Answers(), Strings{"CANCEL"});
    Pass(2600ms);
    EXPECT_TRUE(Receiver.Ended());
    EXPECT_FALSE(Receiver.Whole());
}

// The last packet missing arrives behind the packet the dump is at: the receive has everything and
// ends, whole, cancelling the rest of the dump.
TEST_F(SampleDumpReceiverTest, APacketBehindTheDumpThatCompletesTheSoundEndsTheReceive)
{
    Arrive(Header());
    Arrive(Packet(0));
    Arrive(Packet(1));
    Arrive(Packet(3));  // 2 lost
    for (int Index = 4; Index < 10; ++Index)
        Arrive(Packet(Index));
    EXPECT_FALSE(Receiver.Whole());
    Answers();
    Arrive(Packet(2));
    EXPECT_TRUE(Receiver.Whole());
    EXPECT_EQ(Stored, Samples);
}

// A dump requested again asks for the sample the user asked for, whatever number the sampler's header
// gives it. What the dumps before brought stays only when the new dump's header is the same in every
// field; else the sound starts over with the new dump.
TEST_F(SampleDumpReceiverTest, ADumpRequestedAgainAsksForTheUsersSampleAndJoinsOnlyDumpsWithOneHeader)
{
    struct TCase {
        const char* What;
        std::size_t Byte;  // of the header, changed in the second dump
        quint8 Value;
    };
    const std::vector<TCase> Cases = {
        {"the same header", 0, 0xF0},         {"another sample number", 4, 0x06}, {"another sample period", 7, 0x15},
        {"another loop start", 13, 0x01},     {"another loop end", 16, 0x0F},     {"another loop type", 19, 0x00},
    };
    const std::vector<qint16> First = Samples;
    for (const TCase& Case : Cases) {
        SCOPED_TRACE(Case.What);
        Samples = First;
        Begin(Settings());
        // The sampler numbers its samples from another base: the sample asked for as 5 is 4 in its
        // header. The dump's last packet is lost.
        Arrive(Header(4));
        for (int Index = 0; Index < 9; ++Index)
            Arrive(Packet(Index));
        Answers();
        Pass(1000ms);
        EXPECT_EQ(Answers(), (Strings{"NAK 8", "NAK 8", "CANCEL", "REQUEST 5"}));
        // Asked again, it sends the sample it holds under that number now.
        TMessage header = Header(4);
        header[Case.Byte] = Case.Value;
        if (Case.Byte != 0)
            Samples = ReceivedRamp(400, 89);
        Arrive(header, 30ms);
        for (int Index = 0; Index < 10; ++Index)
            Arrive(Packet(Index));
        EXPECT_TRUE(Receiver.Whole()) << Receiver.ErrorText().toStdString();
        EXPECT_EQ(Stored, Samples);
    }
}

// Packet numbers repeat every 128 packets. After a drop-out that may have hidden so many packets
// that a packet's number fits two places, the packet is not kept anywhere: the dump is requested
// again (the sampler sends on without answers, at the wire's pace; in open loop at its own).
TEST_F(LongDumpReceiverTest, APacketWhosePlaceTheNumbersCannotTellIsNeverKept)
{
    const auto None = [](int) { return false; };
    const auto DropOut = [](int Index) { return Index >= 171 && Index < 271; };
    struct TCase {
        const char* What;
        bool OpenLoop;
        std::chrono::milliseconds Pace;
        std::vector<std::function<bool(int)>> Dumps;  // the packets each dump loses
    };
    const std::vector<TCase> Cases = {
        {"packet 150 lost, and in the dump requested again a drop-out of 100 packets past it", false, 41ms,
         {[](int Index) { return Index == 150; }, [&](int Index) { return Index == 150 || DropOut(Index); }, None}},
        {"a drop-out of 100 packets", false, 41ms, {DropOut, None}},
        {"open loop, a drop-out of 128 packets", true, 20ms, {[](int Index) { return Index >= 171 && Index < 299; }, None}},
    };
    for (const TCase& Case : Cases) {
        SCOPED_TRACE(Case.What);
        Begin(Settings(Case.OpenLoop));
        for (const auto& Lost : Case.Dumps)
            PlayDump(Lost, Case.Pace);
        EXPECT_EQ(Misplaced, 0) << "packets kept at a place not their own";
        EXPECT_TRUE(Receiver.Whole()) << Receiver.ErrorText().toStdString();
        EXPECT_EQ(Stored, Samples);
    }
}

// An open-loop dump cannot ask for a packet that arrived damaged: it is never reported whole with it.
// A dump asked for goes on, and is requested again at its end; one started on the sampler fails.
TEST_F(SampleDumpReceiverTest, ADamagedPacketOfAnOpenLoopDumpIsNeverTakenForWhole)
{
    for (const bool Request : {true, false}) {
        SCOPED_TRACE(Request ? "requested" : "started on the sampler");
        Begin(Settings(true, Request));
        Arrive(Header());
        for (int Index = 0; Index < 10; ++Index) {
            TMessage packet = Packet(Index);
            if (Index == 4)
                packet[20] ^= 0x01;  // a data byte changed on the way: the checksum no longer fits
            Arrive(packet, 41ms);
        }
        EXPECT_EQ(Misplaced, 0);
        EXPECT_FALSE(Receiver.Whole());
        if (!Request) {
            EXPECT_TRUE(Receiver.Ended());
            EXPECT_EQ(Receiver.ErrorText(), QStringLiteral("Packet 4 arrived damaged!"));
            continue;
        }
        EXPECT_EQ(Answers(), (Strings{"REQUEST 5", "CANCEL", "REQUEST 5"}));
        PlayDump([](int) { return false; });
        EXPECT_TRUE(Receiver.Whole()) << Receiver.ErrorText().toStdString();
        EXPECT_EQ(Stored, Samples);
    }
}

// Whatever the sampler does, a receive that makes no progress ends in its time with a text: no new
// packet for ProgressLimit, a hold by WAITs for HoldLimit, a silence for ReplyTimeout.
TEST_F(SampleDumpReceiverTest, AReceiveKeptBusyWithoutProgressEndsWithinItsBound)
{
    const TSampleDumpReceiver::TSettings settings = Settings();
    const TSampleDumpReceiver::TSettings startedOnTheSampler = Settings(false, false);
    const std::string NoNewPacket = "The sampler sent no new packet for 15 seconds!";
    struct TCase {
        const char* What;
        TSampleDumpReceiver::TSettings Settings;
        bool UpToPacket4;  // the header and packets 0 to 4 came first
        std::function<void()> Step;
        std::string Text;
        std::chrono::milliseconds Within;
    };
    const std::vector<TCase> Cases = {
        {"every NAK 4 answered with a copy of packet 4", settings, true,
         [this] {
             Pass(50ms);
             for (const std::string& Answer : Answers())
                 if (Answer == "NAK 4")
                     Arrive(Packet(4), 5ms);
         },
         NoNewPacket, settings.ProgressLimit},
        {"a copy of the header every 300 ms", settings, true, [this] { Arrive(Header(), 300ms); }, NoNewPacket, settings.ProgressLimit},
        {"a WAIT every second before the header", settings, false, [this] { Arrive(Handshake(sds::Wait), 1000ms); },
         sds::HeldTooLongText, settings.HoldLimit},
        {"a WAIT every second after packet 4", settings, true, [this] { Arrive(Handshake(sds::Wait), 1000ms); },
         sds::HeldTooLongText, settings.HoldLimit},
        {"silence after packet 4, the dump asked for again", settings, true, [this] { Pass(1000ms); },
         "Packet 5 never arrived, and the sampler did not send the dump again!", 2 * settings.ReplyTimeout},
        {"silence after packet 4 of a dump started on the sampler", startedOnTheSampler, true, [this] { Pass(1000ms); },
         "The sampler stopped sending after packet 4!", settings.ReplyTimeout},
    };
    for (const TCase& Case : Cases) {
        SCOPED_TRACE(Case.What);
        Begin(Case.Settings);
        const TSampleDumpReceiver::TTime start = Now;
        if (Case.UpToPacket4) {
            Arrive(Header());
            for (int Index = 0; Index < 5; ++Index)
                Arrive(Packet(Index));
        }
        while (!Receiver.Failed() && Now - start < 600s)
            Case.Step();
        EXPECT_EQ(Receiver.ErrorText().toStdString(), Case.Text);
        EXPECT_LE(Now - start, Case.Within + 1s);
        // Cancelled, it ends once the sampler stops or has been cancelled often enough.
        const TSampleDumpReceiver::TTime failed = Now;
        while (!Receiver.Ended() && Now - failed < 600s)
            Case.Step();
        EXPECT_LE(Now - failed, TSampleDumpReceiver::CancelQuiet + TSampleDumpReceiver::MaxCancels * 1s);
    }
}

// A requested dump falls silent with packets missing: its packets and our NAKs were lost, and the
// sampler went on without answers to the end of its dump. The dump is asked for again, while the
// sampler still answers a request.
TEST_F(SampleDumpReceiverTest, ARequestedDumpThatFallsSilentIsAskedForAgain)
{
    Arrive(Header());
    Arrive(Packet(0));
    Arrive(Packet(1));
    Answers();
    Pass(6000ms);
    const Strings answers = Answers();
    ASSERT_GE(answers.size(), 2u);
    EXPECT_EQ(Strings(answers.end() - 2, answers.end()), (Strings{"CANCEL", "REQUEST 5"})) << Receiver.ErrorText().toStdString();
    PlayDump([](int) { return false; });
    EXPECT_TRUE(Receiver.Whole()) << Receiver.ErrorText().toStdString();
    EXPECT_EQ(Stored, Samples);
}

// A missing packet past which the dump goes on is asked for with a NAK for each packet after it,
// MaxNaks of them; then the dump goes on (and is requested again at its end).
TEST_F(LongDumpReceiverTest, AMissingPacketIsAskedForAtMostMaxNaksTimes)
{
    Arrive(Header());
    for (int Index = 0; Index < 20; ++Index)
        if (Index != 3)
            Arrive(Packet(Index));
    Strings expected{"REQUEST 5", "ACK 0", "ACK 0", "ACK 1", "ACK 2"};
    expected.insert(expected.end(), TSampleDumpReceiver::MaxNaks, "NAK 3");
    for (int Index = 4 + TSampleDumpReceiver::MaxNaks; Index < 20; ++Index)
        expected.push_back("ACK " + std::to_string(Index));
    EXPECT_EQ(Answers(), expected);
}

// A silence answered with the NAK of the packet acknowledged last: packets past a gap that were on
// their way then are kept, and the packet missing is asked for only from the second of them on (a
// sampler that went back for the first NAK would count the second from the packet it went back to).
TEST_F(SampleDumpReceiverTest, ANakOfAnotherPacketWaitsForThePacketsThatWereOnTheirWay)
{
    Arrive(Header());
    for (int Index = 0; Index < 3; ++Index)
        Arrive(Packet(Index), 41ms);
    Answers();
    Pass(170ms);
    EXPECT_EQ(Answers(), Strings{"NAK 2"});
    Arrive(Packet(4), 20ms);  // 3 lost
    EXPECT_EQ(Answers(), Strings{});
    Arrive(Packet(5), 41ms);
    EXPECT_EQ(Answers(), Strings{"NAK 3"});
    for (const int Index : {3, 6, 7, 8, 9})
        Arrive(Packet(Index), 41ms);
    EXPECT_TRUE(Receiver.Whole()) << Receiver.ErrorText().toStdString();
    EXPECT_EQ(Stored, Samples);
}

// A sampler that goes back for a NAK to the packet it names, counted back from the one it sent last,
// and sends on from there. Packet 130 comes late, past 131: its NAK sends the sampler back, while
// our ACKs of 132 and 133 (on their way) went ahead of it. It sends 130 to 132 again, and falls
// silent. The silence answer names no packet past 132: a NAK of 133 would be counted back 127
// packets, to 5, and 6 to 171 would come for 134 to 299.
TEST_F(LongDumpReceiverTest, ASamplerThatWentBackForANakIsNeverSentFurtherBack)
{
    Arrive(Header());
    for (int Index = 0; Index < 130; ++Index)
        Arrive(Packet(Index), 41ms);
    Answers();
    for (const int Index : {131, 130, 132, 133})
        Arrive(Packet(Index), 41ms);
    EXPECT_EQ(Answers(), (Strings{"NAK 2", "ACK 2", "ACK 4", "ACK 5"}));
    for (const int Index : {130, 131, 132})
        Arrive(Packet(Index), 41ms);
    int Last = 132;
    std::vector<std::string> Heard = Answers();
    while (!Receiver.Ended() && Last + 1 < 300) {
        if (Heard.empty()) {
            Pass(100ms);
            Heard = Answers();
            continue;
        }
        const std::string Answer = Heard.front();
        Heard.erase(Heard.begin());
        ASSERT_TRUE(Answer.starts_with("ACK ") || Answer.starts_with("NAK ")) << Answer;
        const int Number = std::stoi(Answer.substr(4));
        Last = Answer.starts_with("ACK ") ? Last + 1 : Last - ((Last - Number) & 0x7F);
        Arrive(Packet(Last), 41ms);
        for (std::string& Next : Answers())
            Heard.push_back(std::move(Next));
    }
    EXPECT_EQ(Misplaced, 0) << "packets kept at a place not their own";
    EXPECT_TRUE(Receiver.Whole()) << Receiver.ErrorText().toStdString();
    EXPECT_EQ(Stored, Samples);
}

}  // namespace
