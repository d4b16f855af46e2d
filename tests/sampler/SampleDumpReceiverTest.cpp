// The receive's decisions on a clock of the test's own: what it answers to a dump the test plays, in
// the order and at the times given, with nothing of a thread or a port in between.

#include "sampler/SampleDumpReceiver.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using namespace std::chrono_literals;
using TMessage = sds::TMessage;

constexpr quint8 ReceiveChannel = 2;

std::vector<qint16> ReceivedRamp(int Count)
{
    std::vector<qint16> Samples;
    for (int i = 0; i < Count; ++i)
        Samples.push_back(qint16(i * 97 - 20000));
    return Samples;
}

// The test's side of the wire, and the receive's answers as short texts ("ACK 3", "NAK 4",
// "CANCEL", "REQUEST 5").
class SampleDumpReceiverTest : public ::testing::Test {
protected:
    explicit SampleDumpReceiverTest(int Packets = 10)
        : Samples(ReceivedRamp(Packets * 40)), Receiver(Settings())
    {
        Receiver.Start(Now);
        Keep();
    }

    static TSampleDumpReceiver::TSettings Settings()
    {
        TSampleDumpReceiver::TSettings settings;
        settings.Channel = ReceiveChannel;
        settings.Request = true;
        settings.Number = 5;
        return settings;
    }

    TMessage Header() const { return sds::BuildHeader(ReceiveChannel, 5, 44100, quint32(Samples.size())); }
    TMessage Packet(int Index) const
    {
        return sds::BuildPacket(ReceiveChannel, quint8(Index & 0x7F), Samples.data() + 40 * Index, 40);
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
        }
        Now = until;
    }
    void Keep()
    {
        for (const TSampleDumpReceiver::TKept& kept : Receiver.TakeKept()) {
            if (kept.Resize)
                Stored.assign(kept.Words, 0);
            else
                std::copy(kept.Samples.begin(), kept.Samples.end(), Stored.begin() + 40 * kept.Index);
        }
        for (const TMessage& message : Receiver.TakeSends()) {
            const std::string number = std::to_string(message[3] == sds::DumpRequest ? message[4] : message[4]);
            switch (message[3]) {
            case sds::Ack: Sent.push_back("ACK " + number); break;
            case sds::Nak: Sent.push_back("NAK " + number); break;
            case sds::Cancel: Sent.push_back("CANCEL"); break;
            case sds::DumpRequest: Sent.push_back("REQUEST " + number); break;
            default: Sent.push_back("?"); break;
            }
        }
    }
    // The answers since the last call.
    std::vector<std::string> Answers() { return std::exchange(Sent, {}); }

    std::vector<qint16> Samples;
    std::vector<qint16> Stored;
    TSampleDumpReceiver::TTime Now{};
    TSampleDumpReceiver Receiver;
    std::vector<std::string> Sent;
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
// that answers late must not go on for ever), and again while it still sends; it ends once the
// sampler has been quiet.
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
    Arrive(Packet(0), 2000ms);
    EXPECT_EQ(Answers(), (Strings{"CANCEL", "CANCEL"}));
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

}  // namespace
