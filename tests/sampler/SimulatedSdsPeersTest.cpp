// The pieces of the Sample Dump simulation on their own: the link's timing, order and loss patterns,
// and the answers of the simulated samplers that the kinds differ by. The simulation's verdicts are
// only as good as these.

#include "tests/peers/sdssim/SimLink.h"
#include "tests/peers/sdssim/SimReceivingSampler.h"
#include "tests/peers/sdssim/SimSdsWire.h"
#include "tests/peers/sdssim/SimSendingSampler.h"
#include "tests/peers/sdssim/SimSound.h"

#include <gtest/gtest.h>

#include <functional>
#include <set>
#include <string>

namespace {

using TBytes = std::vector<quint8>;

// Send returns the time, in whole ms, at which the message leaves its way's wire. The message is
// due that much later plus the way's latency.
TEST(SimulatedSdsLink, DeliversEachWayInOrderAfterTheWireTimeAndTheLatency)
{
    TSimLinkOptions Options;
    Options.LatencyToSampler = 2;
    Options.LatencyFromSampler = 3;
    TSimLink Link(Options);
    const qint16 Words[1] = {0};
    // A packet takes 40.64 ms on the wire, a handshake 1.92 ms; the handshake waits for the packet.
    EXPECT_EQ(Link.Send(TSimWay::ToSampler, simsds::MakePacket(0, 5, Words, 1), 0), 41);
    // The handshake queues behind the packet on the way to the sampler: 41 + 1.92 gives 43, and it
    // arrives at 43 + 2 = 45.
    EXPECT_EQ(Link.Send(TSimWay::ToSampler, simsds::MakeHandshake(simsds::Ack, 0, 1), 0), 43);
    // The other way has its own wire, so this NAK leaves at 2 and is due at 2 + 3 = 5.
    EXPECT_EQ(Link.Send(TSimWay::FromSampler, simsds::MakeHandshake(simsds::Nak, 0, 2), 0), 2);

    // This is the earliest due time on either way: 5 from the sampler, ahead of 43 to it.
    EXPECT_EQ(Link.NextDue(), 5);
    EXPECT_TRUE(Link.Deliver(TSimWay::FromSampler, 4).empty());
    EXPECT_EQ(Link.Deliver(TSimWay::FromSampler, 5).size(), 1u);
    EXPECT_TRUE(Link.Deliver(TSimWay::ToSampler, 42).empty());
    // The packet left at 41 and arrives at 41 + 2 = 43; the handshake behind it is not yet due.
    const auto First = Link.Deliver(TSimWay::ToSampler, 43);
    ASSERT_EQ(First.size(), 1u);
    EXPECT_EQ(simsds::IdOf(First[0], 0), simsds::Packet);
    EXPECT_EQ(Link.Deliver(TSimWay::ToSampler, 45).size(), 1u);
    EXPECT_EQ(Link.NextDue(), SimNever);
}

// A dump of 300 packets (the numbers wrap twice) through the link: header, ACK, then each packet
// and its ACK, then a CANCEL each way. Ordinal 0 is the header, 1 its ACK, 2 + 2i packet i, 3 + 2i its
// ACK, 602 and 603 the CANCELs.
std::set<int> LostOrdinals(const TSimLinkOptions& Options)
{
    TSimLink Link(Options);
    std::vector<std::pair<TSimWay, TBytes>> Script;
    // Each packet holds 40 words, so the header names 300 * 40 = 12000 words.
    Script.push_back({TSimWay::ToSampler, simsds::MakeHeader(0, 0, 22676, 300 * 40)});
    Script.push_back({TSimWay::FromSampler, simsds::MakeHandshake(simsds::Ack, 0, 0)});
    const std::vector<qint16> Sound = SimSound(300 * 40, 1);
    for (int i = 0; i < 300; ++i) {
        // Packet numbers are seven bits, so they restart at 0 at packets 128 and 256.
        Script.push_back({TSimWay::ToSampler, simsds::MakePacket(0, quint8(i & 0x7F), Sound.data() + 40 * i, 40)});
        Script.push_back({TSimWay::FromSampler, simsds::MakeHandshake(simsds::Ack, 0, quint8(i & 0x7F))});
    }
    Script.push_back({TSimWay::ToSampler, simsds::MakeHandshake(simsds::Cancel, 0, 0)});
    Script.push_back({TSimWay::FromSampler, simsds::MakeHandshake(simsds::Cancel, 0, 0)});

    // Each message has arrived (or never will) before the next goes.
    std::set<int> Lost;
    TSimMs Now = 0;
    for (std::size_t i = 0; i < Script.size(); ++i) {
        Link.Send(Script[i].first, Script[i].second, Now);
        Now += 50;
        // Only the way just sent is delivered. An empty result means the link dropped that
        // message, and its index in Script is the ordinal the cases name.
        if (Link.Deliver(Script[i].first, Now).empty())
            Lost.insert(int(i));
    }
    // The link's own loss count must agree with what went missing.
    EXPECT_EQ(Link.Losses(), int(Lost.size()));
    return Lost;
}

TEST(SimulatedSdsLink, LosesWhatEachPatternNames)
{
    struct TCase {
        TSimLoss Loss;
        std::set<int> Lost;
    };
    // With Every = 100, each way loses its 100th, 200th and 300th message, counting from 1. To the
    // sampler the header is the 1st message and packet i the (i + 2)th, so packet 98 is lost
    // (ordinal 198); from the sampler ACK 98 is lost (199). The CANCELs are 302nd and survive. The
    // burst {10, 4} drops ordinals 10 to 13 across both ways.
    const TCase Cases[] = {
        {TSimLoss::None, {}},
        {TSimLoss::EveryNth, {198, 199, 398, 399, 598, 599}},
        {TSimLoss::Burst, {10, 11, 12, 13}},
        {TSimLoss::Header, {0}},
        {TSimLoss::HeaderAck, {1}},
        {TSimLoss::LastPacket, {2 + 2 * 299}},
        {TSimLoss::LastAck, {3 + 2 * 299}},
        {TSimLoss::Cancel, {602}},
    };
    for (const TCase& Case : Cases) {
        TSimLinkOptions Options;
        Options.Loss = Case.Loss;
        // Every and Bursts are set in each case; the expected sets show that only EveryNth and
        // Burst lose by them.
        Options.Every = 100;
        Options.Bursts = {{10, 4}};
        EXPECT_EQ(LostOrdinals(Options), Case.Lost) << SimLossName(Case.Loss);
    }
}

TEST(SimulatedSdsLink, LosesAtRandomAsItsSeedSays)
{
    TSimLinkOptions Options;
    Options.Loss = TSimLoss::Random;
    Options.Percent = 5;
    Options.Seed = 17;
    // About 5% of the 604 messages is some 30. The bounds leave room for chance, and the same seed
    // must repeat the same set.
    const std::set<int> Lost = LostOrdinals(Options);
    EXPECT_GT(Lost.size(), 10u);
    EXPECT_LT(Lost.size(), 60u);
    EXPECT_EQ(LostOrdinals(Options), Lost);
    Options.Seed = 18;
    EXPECT_NE(LostOrdinals(Options), Lost);
}

// What a party sent, one word each: "ACK 3", "packet 12", "header of 800 words".
std::vector<std::string> Described(const std::vector<TBytes>& Messages)
{
    std::vector<std::string> Texts;
    for (const TBytes& M : Messages)
        Texts.push_back(simsds::Describe(M));
    return Texts;
}

// A sending sampler of 20 packets that has sent packets 0 to 9, each acknowledged but the last.
struct TSendingAtPacket9 {
    explicit TSendingAtPacket9(const std::function<void(TSimSenderOptions&)>& Change)
        : Sampler([&] {
              TSimSenderOptions Options;
              Options.Sound = SimSound(800, 3);
              Change(Options);
              return Options;
          }())
    {
        Sampler.Receive(simsds::MakeRequest(0, 0), Now);
        Sampler.Advance(Now);
        for (int i = 0; i < 10; ++i) {
            Now += 50;
            // ACK 0 answers the header when i = 0 and packet 0 when i = 1. Each ACK of packet i -
            // 1 lets packet i go, so after ACK 8, packet 9 is out and unanswered.
            Sampler.Receive(simsds::MakeHandshake(simsds::Ack, 0, quint8(i == 0 ? 0 : i - 1)), Now);
            Sampler.Advance(Now);
        }
    }
    std::vector<std::string> Answer(simsds::TId Id, quint8 Number)
    {
        Now += 50;
        Sampler.Receive(simsds::MakeHandshake(Id, 0, Number), Now);
        // Each answer comes 50 ms after the last, and only what the sampler sends at that moment
        // is returned.
        return Described(Sampler.Advance(Now));
    }

    TSimSendingSampler Sampler;
    TSimMs Now = 0;
};

TEST(SimulatedSdsSendingSampler, AnswersAckAndNakAsItsKindSays)
{
    using TOptions = TSimSenderOptions;
    using TList = std::vector<std::string>;
    struct TCase {
        const char* Name;
        void (*Change)(TOptions&);
        std::vector<std::pair<simsds::TId, quint8>> Answers;
        std::vector<TList> Sent;
    };
    // With packet 9 out under NamedInWindow, a NAK of 2 is 7 back, so packet 2 is resent; its ACK
    // lets packet 10 go. Once 10 is out the window holds packets 3 to 10, so a NAK of 1 is
    // ignored. By default any ACK moves on, while AckOfPacketSent waits for ACK 9.
    const TCase Cases[] = {
        {"resends the last on any NAK", [](TOptions&) {}, {{simsds::Nak, 3}, {simsds::Ack, 9}},
         {{"packet 9"}, {"packet 10"}}},
        {"goes on with any ACK", [](TOptions&) {}, {{simsds::Ack, 2}, {simsds::Ack, 2}}, {{"packet 10"}, {"packet 11"}}},
        {"goes on only with the ACK of the packet sent",
         [](TOptions& O) { O.GoOn = TOptions::TGoOn::AckOfPacketSent; }, {{simsds::Ack, 8}, {simsds::Ack, 9}},
         {{}, {"packet 10"}}},
        {"resends the named within 8, then goes on where it was",
         [](TOptions& O) { O.AfterNak = TOptions::TAfterNak::NamedInWindow; },
         {{simsds::Nak, 2}, {simsds::Ack, 2}, {simsds::Nak, 1}}, {{"packet 2"}, {"packet 10"}, {}}},
        {"resends the named and all after it",
         [](TOptions& O) { O.AfterNak = TOptions::TAfterNak::NamedAndAfter; },
         {{simsds::Nak, 3}, {simsds::Ack, 3}, {simsds::Ack, 4}}, {{"packet 3"}, {"packet 4"}, {"packet 5"}}},
        {"sends every packet twice", [](TOptions& O) { O.PacketsTwice = true; }, {{simsds::Ack, 9}},
         {{"packet 10", "packet 10"}}},
        {"a WAIT holds the dump until the next message", [](TOptions&) {}, {{simsds::Wait, 9}, {simsds::Ack, 9}},
         {{}, {"packet 10"}}},
        {"a CANCEL ends the dump", [](TOptions&) {}, {{simsds::Cancel, 9}, {simsds::Ack, 9}}, {{}, {}}},
    };
    for (const TCase& Case : Cases) {
        TSendingAtPacket9 Sending(Case.Change);
        for (std::size_t i = 0; i < Case.Answers.size(); ++i)
            EXPECT_EQ(Sending.Answer(Case.Answers[i].first, Case.Answers[i].second), Case.Sent[i]) << Case.Name << ", answer " << i;
    }
}

TEST(SimulatedSdsSendingSampler, WaitsForAnswersAsItsKindSays)
{
    struct TCase {
        const char* Name;
        TSimMs PacketWait;
        bool OpenAfterTimeout;
        bool WaitRestarts;
        // When packets 1 and 2 go, with no answer to packet 0 (on the wire from 7 to 48 ms) but a
        // request at 500 ms.
        TSimMs Packet1;
        TSimMs Packet2;
    };
    // The header leaves at 7 and packet 0 at 48, where the wait starts: with 200 ms, packet 1 goes
    // at 248 and packet 2 at 248 + 41 + 200 = 489. OpenAfterTimeout stops waiting after the first
    // timeout. With WaitRestarts, the request at 500 restarts the 2 s wait, putting packet 1 at
    // 2500.
    const TCase Cases[] = {
        {"waits 2 s", 2000, false, false, 48 + 2000, 48 + 2000 + 41 + 2000},
        {"waits 200 ms", 200, false, false, 48 + 200, 48 + 200 + 41 + 200},
        {"waits 20 ms, then no more", 20, true, false, 48 + 20, 48 + 20 + 41},
        {"starts the wait again on a message", 2000, false, true, 500 + 2000, 500 + 2000 + 41 + 2000},
    };
    for (const TCase& Case : Cases) {
        TSimSenderOptions Options;
        Options.Sound = SimSound(200, 4);
        Options.PacketWait = Case.PacketWait;
        Options.OpenAfterTimeout = Case.OpenAfterTimeout;
        Options.WaitRestarts = Case.WaitRestarts;
        TSimSendingSampler Sampler(Options);
        // StartDump begins a send without a request; the first Advance sends the header.
        Sampler.StartDump();
        Sampler.Advance(0);
        Sampler.Receive(simsds::MakeHandshake(simsds::Ack, 0, 0), 0);
        Sampler.Advance(0);  // packet 0, from 7 ms (behind the header) to 48 ms
        std::vector<TSimMs> Sent;
        // The loop steps one ms at a time up to 5 s, keeping each ms at which a due Advance sends
        // something. The latest case sends packet 2 at 4541, inside that range.
        for (TSimMs Now = 1; Now < 5000 && Sent.size() < 2; ++Now) {
            if (Now == 500)
                Sampler.Receive(simsds::MakeRequest(0, 5), Now);
            if (Sampler.NextWake() <= Now && !Sampler.Advance(Now).empty())
                Sent.push_back(Now);
        }
        EXPECT_EQ(Sent, (std::vector<TSimMs>{Case.Packet1, Case.Packet2})) << Case.Name;
    }
}

TEST(SimulatedSdsSendingSampler, AnswersALaterRequestOnlyWhenItsKindDoesAndWithin3s)
{
    // Of the four runs, only the one that answers later requests and gets the second request 2900
    // ms after the CANCEL is dumping again; 3100 ms is past 3 s.
    for (const bool Later : {false, true})
        for (const TSimMs After : {2900, 3100}) {
            TSimSenderOptions Options;
            Options.Sound = SimSound(40, 5);
            Options.AnswersLaterRequests = Later;
            TSimSendingSampler Sampler(Options);
            Sampler.Receive(simsds::MakeRequest(0, 0), 0);
            Sampler.Advance(0);
            Sampler.Receive(simsds::MakeHandshake(simsds::Cancel, 0, 0), 10);
            Sampler.Receive(simsds::MakeRequest(0, 0), 10 + After);
            EXPECT_EQ(Sampler.Dumping(), Later && After <= 3000) << Later << " " << After;
        }
}

// A receiving sampler of a three-packet sound, fed the messages of Script in turn (one each 100 ms);
// what it answers by 20 s.
std::vector<std::string> Answers(const std::function<void(TSimReceiverOptions&)>& Change, const std::vector<TBytes>& Script)
{
    TSimReceiverOptions Options;
    Change(Options);
    TSimReceivingSampler Sampler(Options);
    std::vector<TBytes> Out;
    TSimMs Now = 0;
    // The sampler is advanced every ms, so answers that come late still go out at their time and
    // in order.
    const auto RunTo = [&](TSimMs Until) {
        for (; Now < Until; ++Now)
            for (auto& Answer : Sampler.Advance(Now))
                Out.push_back(Answer);
    };
    for (const TBytes& M : Script) {
        Sampler.Receive(M, Now);
        RunTo(Now + 100);
    }
    // Running on to 20 s lets held answers come out.
    RunTo(20000);
    return Described(Out);
}

TEST(SimulatedSdsReceivingSampler, AnswersAsItsKindSays)
{
    using TOptions = TSimReceiverOptions;
    const std::vector<qint16> Sound = SimSound(120, 6);
    const auto Packet = [&](int i) { return simsds::MakePacket(0, quint8(i), Sound.data() + 40 * i, 40); };
    TBytes Damaged = Packet(1);
    // Flipping one bit of byte 20 makes packet 1 arrive damaged; the second case expects NAK 1 for
    // it.
    Damaged[20] ^= 1;
    const TBytes Header = simsds::MakeHeader(0, 0, 22676, 120);
    using TList = std::vector<std::string>;
    struct TCase {
        const char* Name;
        void (*Change)(TOptions&);
        std::vector<TBytes> Script;
        TList Answers;
    };
    // Script messages go 100 ms apart from 0. With LastAnswerFrom and LastAnswerTo at 5000, the
    // answer to packet 2 at 300 ms is held, the copy at 400 ms draws none, and ACK 2 still comes
    // within the 20 s. NakHeaders = 2 NAKs two headers and ACKs the third.
    const TCase Cases[] = {
        {"ACKs each, a copy again", [](TOptions&) {}, {Header, Packet(0), Packet(0), Packet(1), Packet(2)},
         {"ACK 0", "ACK 0", "ACK 0", "ACK 1", "ACK 2"}},
        {"NAKs the packet expected for a gap or damage", [](TOptions&) {}, {Header, Packet(0), Packet(2), Damaged},
         {"ACK 0", "ACK 0", "NAK 1", "NAK 1"}},
        {"ignores copies", [](TOptions& O) { O.IgnoresCopies = true; }, {Header, Packet(0), Packet(0), Packet(1)},
         {"ACK 0", "ACK 0", "ACK 1"}},
        {"ACKs one behind, the last at once", [](TOptions& O) { O.AcksOneBehind = true; },
         {Header, Packet(0), Packet(1), Packet(2)}, {"ACK 0", "ACK 0", "ACK 1", "ACK 2"}},
        {"NAKs its first two headers", [](TOptions& O) { O.NakHeaders = 2; }, {Header, Header, Header, Packet(0)},
         {"NAK 0", "NAK 0", "ACK 0", "ACK 0"}},
        {"WAIT, then the ACK", [](TOptions& O) { O.WaitEvery = 2; }, {Header, Packet(0), Packet(1)},
         {"ACK 0", "ACK 0", "WAIT 1", "ACK 1"}},
        {"NAKs a packet after its ACK", [](TOptions& O) { O.NakAfterAckEvery = 1; }, {Header, Packet(0), Packet(1)},
         {"ACK 0", "ACK 0", "NAK 0", "ACK 1", "NAK 1"}},
        {"answers nothing while it stores the sound", [](TOptions& O) { O.LastAnswerFrom = O.LastAnswerTo = 5000; },
         {Header, Packet(0), Packet(1), Packet(2), Packet(2)}, {"ACK 0", "ACK 0", "ACK 1", "ACK 2"}},
        {"a CANCEL ends the dump", [](TOptions&) {}, {Header, Packet(0), simsds::MakeHandshake(simsds::Cancel, 0, 0), Packet(1)},
         {"ACK 0", "ACK 0"}},
    };
    for (const TCase& Case : Cases)
        EXPECT_EQ(Answers(Case.Change, Case.Script), Case.Answers) << Case.Name;
}

TEST(SimulatedSdsReceivingSampler, KeepsTheSoundItTookWordForWord)
{
    const std::vector<qint16> Sound = SimSound(95, 7);
    TSimReceivingSampler Sampler({});
    Sampler.Receive(simsds::MakeHeader(0, 0, 22676, 95), 0);
    // The third packet carries min(40, 95 - 80) = 15 words, so the three packets hold exactly the
    // 95 words the header names.
    for (int i = 0; i < 3; ++i)
        Sampler.Receive(simsds::MakePacket(0, quint8(i), Sound.data() + 40 * i, std::min(40, 95 - 40 * i)), 100 * (i + 1));
    EXPECT_TRUE(Sampler.Complete());
    EXPECT_EQ(Sampler.WordsTaken(), 95u);
    EXPECT_EQ(Sampler.Stored(), Sound);
}

}  // namespace
