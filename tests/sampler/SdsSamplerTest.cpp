// The threaded test sampler on its own, fed message by message: the ways of answering and sending
// that the soak's samplers differ by and that no driver test pins down. The soak's verdicts are only
// as good as these.

#include "tests/peers/sds/SdsSampler.h"
#include "tests/peers/sdssim/SimSdsWire.h"
#include "tests/peers/sdssim/SimSound.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

namespace {

using namespace std::chrono_literals;
using TBytes = std::vector<quint8>;
using TClock = std::chrono::steady_clock;

// What the sampler transmitted, in order, with the time each went.
class TWire {
public:
    void Take(const TBytes& Message)
    {
        {
            std::lock_guard Lock(FMutex);
            FOut.push_back(Message);
            FWent.push_back(TClock::now());
        }
        FChanged.notify_all();
    }
    // Waits until Count messages have gone (10 s at most); what went, described.
    std::vector<std::string> WaitFor(std::size_t Count)
    {
        std::unique_lock Lock(FMutex);
        FChanged.wait_for(Lock, 10s, [&] { return FOut.size() >= Count; });
        std::vector<std::string> Lines;
        for (const TBytes& Message : FOut)
            Lines.push_back(simsds::Describe(Message));
        return Lines;
    }
    TClock::time_point Went(std::size_t Index)
    {
        std::lock_guard Lock(FMutex);
        return FWent.at(Index);
    }

private:
    std::mutex FMutex;
    std::condition_variable FChanged;
    std::vector<TBytes> FOut;
    std::vector<TClock::time_point> FWent;
};

constexpr quint32 Words = 3 * simsds::WordsPerPacket;

TEST(SdsSamplerTest, AnswersADumpAsItsOptionsSay)
{
    struct TRow {
        const char* Name;
        std::function<void(TSdsSampler&)> Setup;
        // Answers that have gone after the header and after each packet (they go at once).
        std::vector<std::size_t> AnsweredAfter;
        std::chrono::milliseconds Late;  // each answer goes at least this long after its message
    };
    const TRow Rows[] = {
        {"the standard's", [](TSdsSampler&) {}, {1, 2, 3, 4}, 0ms},
        {"ACKs one packet behind", [](TSdsSampler& S) { S.AcksOneBehind = true; }, {1, 1, 2, 4}, 0ms},
        {"answers 30-80 ms late",
         [](TSdsSampler& S) {
             S.AnswerDelayFrom = 30ms;
             S.AnswerDelayTo = 80ms;
         },
         {},
         30ms},
    };
    const std::vector<qint16> Sound = SimSound(Words, 7);
    for (const TRow& Row : Rows) {
        SCOPED_TRACE(Row.Name);
        TWire Wire;
        TSdsSampler Sampler(0, [&](const TBytes& Message) { Wire.Take(Message); });
        Row.Setup(Sampler);
        std::vector<TBytes> In{simsds::MakeHeader(0, 3, 22676, Words)};
        for (quint8 i = 0; i < 3; ++i)
            In.push_back(simsds::MakePacket(0, i, Sound.data() + i * simsds::WordsPerPacket, simsds::WordsPerPacket));
        std::vector<TClock::time_point> Fed;
        for (std::size_t i = 0; i < In.size(); ++i) {
            Fed.push_back(TClock::now());
            Sampler.Receive(In[i]);
            if (!Row.AnsweredAfter.empty()) {
                EXPECT_EQ(Wire.WaitFor(0).size(), Row.AnsweredAfter[i]) << "after message " << i;
            }
        }
        EXPECT_EQ(Wire.WaitFor(4), (std::vector<std::string>{"ACK 0", "ACK 0", "ACK 1", "ACK 2"}));
        for (std::size_t i = 0; i < In.size() && Row.Late > 0ms; ++i)
            EXPECT_GE(Wire.Went(i) - Fed[i], Row.Late) << "answer " << i;
        EXPECT_EQ(Sampler.Sample(3).Data, Sound);
    }
}

TEST(SdsSamplerTest, SendsADumpAsItsOptionsSay)
{
    // Each message the sampler sends, and what the test answers it with.
    struct TStep {
        std::string Sent;
        std::vector<TBytes> Answers;
    };
    struct TRow {
        const char* Name;
        std::function<void(TSdsSampler&)> Setup;
        int Packets;
        std::vector<TStep> Script;
    };
    const auto Ack = [](quint8 Number) { return simsds::MakeHandshake(simsds::Ack, 0, Number); };
    const auto Nak = [](quint8 Number) { return simsds::MakeHandshake(simsds::Nak, 0, Number); };
    std::vector<TStep> InWindow{{"header of 480 words", {Ack(0)}}};
    for (quint8 i = 0; i < 10; ++i)
        InWindow.push_back({"packet " + std::to_string(i), {Ack(i)}});
    // Packet 3 is the 8th packet back from 10; packet 1 lies beyond the window.
    InWindow.push_back({"packet 10", {Nak(3)}});
    InWindow.push_back({"packet 3", {Ack(3)}});
    InWindow.push_back({"packet 11", {Nak(1), Ack(11)}});
    // Past 128 packets a number names the packet sent most recently with it, also while an earlier
    // one goes again.
    std::vector<TStep> GoBack{{"header of 5200 words", {Ack(0)}}};
    for (int i = 0; i < 130; ++i)
        GoBack.push_back({"packet " + std::to_string(i & 0x7F), {Ack(quint8(i & 0x7F))}});
    GoBack.back().Answers = {Nak(0)};
    GoBack.push_back({"packet 0", {Nak(1)}});
    GoBack.push_back({"packet 1", {Ack(1)}});
    const TRow Rows[] = {
        {"resends the packet a NAK names and the ones after it",
         [](TSdsSampler& S) { S.SendMode = TSdsSampler::TSendMode::GoBack; }, 130, GoBack},
        {"resends the packet a NAK names within a window of 8, then goes on where it was",
         [](TSdsSampler& S) { S.SendMode = TSdsSampler::TSendMode::NamedInWindow; }, 12, InWindow},
        {"goes on only on an ACK of the packet sent last",
         [](TSdsSampler& S) {
             S.SendMode = TSdsSampler::TSendMode::ResendLast;
             S.GoesOnOnlyOnAckOfPacketSent = true;
         },
         3,
         {{"header of 120 words", {Ack(0)}},
          {"packet 0", {Ack(5), Ack(0)}},
          {"packet 1", {Ack(0), Nak(1)}},
          {"packet 1", {Ack(1)}},
          {"packet 2", {Ack(2)}}}},
    };
    for (const TRow& Row : Rows) {
        SCOPED_TRACE(Row.Name);
        TWire Wire;
        TSdsSampler Sampler(0, [&](const TBytes& Message) { Wire.Take(Message); });
        Row.Setup(Sampler);
        Sampler.PacketTimeout = 10s;  // no wait runs out: only the answers move the dump
        Sampler.Store(4, SimSound(quint32(Row.Packets) * simsds::WordsPerPacket, 3), 22676);
        Sampler.Receive(simsds::MakeRequest(0, 4));
        for (std::size_t i = 0; i < Row.Script.size(); ++i) {
            const std::vector<std::string> Sent = Wire.WaitFor(i + 1);
            ASSERT_GT(Sent.size(), i);
            ASSERT_EQ(Sent[i], Row.Script[i].Sent) << "message " << i;
            for (const TBytes& Answer : Row.Script[i].Answers)
                Sampler.Receive(Answer);
        }
        EXPECT_TRUE(Sampler.WaitFor([&] { return Sampler.DumpEnded(); }, 10000));
        EXPECT_EQ(Wire.WaitFor(0).size(), Row.Script.size()) << "nothing more goes";
    }
}

}  // namespace
