// The Sample Dump send's decisions on a simulated clock: small scripted samplers over a simulated
// wire that keeps order, takes each message's wire time and may lose messages, so that a send of
// thousands of packets runs in a moment and every time is exact.

#include "sampler/SampleDumpSender.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>

namespace {

using namespace std::chrono_literals;
using TSender = TSampleDumpSender;
using TTime = TSender::TTime;
using ms = std::chrono::milliseconds;

constexpr quint8 Channel = 1;
constexpr auto WirePerByte = 320us;

sds::TMessage Handshake(quint8 Kind, quint8 Number)
{
    return sds::BuildHandshake(sds::TSubId(Kind), Channel, Number);
}

// Sample i of the sound is i (mod 2^16): a packet out of place shows in the samples.
qint16 SampleAt(quint32 Index)
{
    return qint16(Index * 7 + 3);
}

// How a scripted sampler takes a dump. Every answer leaves AnswerFrom..AnswerTo after the message
// that brought it arrived (a fixed sequence of draws).
struct TKind {
    bool AckOneBehind = false;  // ACKs a packet when the next arrives; the last at once
    bool IgnoreOutOfOrder = false;  // answers only the packet it expects (no copies, no NAKs)
    ms AnswerFrom{0};
    ms AnswerTo{0};
    ms LastAnswer{0};  // the last packet's ACK comes this late (it stores the sound first)
    // A packet this many or fewer behind the one expected is a copy (answered with its ACK); any
    // other out of order gets a NAK of the one expected.
    int CopyWindow = 1;
};

// The sampler's side: takes packets in order, answers as its kind says.
class TScriptedSampler {
public:
    explicit TScriptedSampler(TKind Kind) : FKind(Kind) {}

    // Answers to Message, each with the time it leaves the sampler.
    std::vector<std::pair<TTime, sds::TMessage>> Receive(const sds::TMessage& M, TTime Now)
    {
        std::vector<std::pair<TTime, sds::TMessage>> out;
        const auto answer = [&](quint8 Kind, quint8 Number, ms Extra = 0ms) {
            out.emplace_back(Now + Delay() + Extra, Handshake(Kind, Number));
        };
        if (M.size() == sds::HeaderBytes && M[3] == sds::DumpHeader) {
            sds::THeader header;
            sds::ParseHeader(M.data(), M.size(), header);
            Words = header.Words;
            answer(sds::Ack, 0);
            return out;
        }
        if (M.size() != sds::PacketBytes || M[3] != sds::DataPacket)
            return out;
        ++Copies[Taken];
        const quint8 number = M[4];
        const quint32 packets = (Words + 39) / 40;
        if (Taken == packets || number != quint8(Taken & 0x7F)) {
            const bool copy = Taken > 0 && ((Taken - 1 - number) & 0x7F) < quint32(FKind.CopyWindow);
            if (FKind.IgnoreOutOfOrder || FKind.AckOneBehind)
                return out;
            if (copy)
                answer(sds::Ack, number);
            else if (Taken < packets)
                answer(sds::Nak, quint8(Taken & 0x7F));
            return out;
        }
        for (int i = 0; i < 40 && Data.size() < Words; ++i)
            Data.push_back(sds::DecodeSample(M.data() + 5 + 3 * i));
        ++Taken;
        const bool last = Taken == packets;
        if (FKind.AckOneBehind) {
            if (Taken > 1)
                answer(sds::Ack, quint8((Taken - 2) & 0x7F));
            if (last)
                answer(sds::Ack, number);
        } else {
            answer(sds::Ack, number, last ? FKind.LastAnswer : 0ms);
        }
        return out;
    }

    quint32 Words = 0;
    quint32 Taken = 0;
    std::vector<qint16> Data;
    std::map<quint32, int> Copies;  // packets that arrived while each packet was expected

private:
    ms Delay()
    {
        FDraw = FDraw * 1103515245u + 12345u;
        const auto span = (FKind.AnswerTo - FKind.AnswerFrom).count();
        return FKind.AnswerFrom + ms(span > 0 ? (FDraw >> 8) % quint32(span + 1) : 0);
    }

    TKind FKind;
    quint32 FDraw = 1;
};

// A send of Frames frames over the simulated wire: what went each way, and the sender's end.
struct TRun {
    TRun(quint32 Frames, TKind Kind, int LoseEvery = 0) : Sampler(Kind), FLoseEvery(LoseEvery)
    {
        Settings.Channel = Channel;
        Settings.Frames = Frames;
        Settings.Latency = 3ms;
    }

    // Runs until the send ends or Limit of simulated time has passed.
    void Go(ms Limit = 600s)
    {
        TSender sender(Settings, [](quint32 Index, std::vector<qint16>& Samples) {
            for (std::size_t i = 0; i < Samples.size(); ++i)
                Samples[i] = SampleAt(Index * 40 + quint32(i));
        });
        sender.Start(Now);
        Carry(sender, Now);
        const TTime end = Now + Limit;
        while (!sender.Ended() && Now < end) {
            const TTime next = FInFlight.empty() ? sender.WakeAt() : std::min(sender.WakeAt(), FInFlight.begin()->first);
            Now = std::max(Now, next);
            while (!FInFlight.empty() && FInFlight.begin()->first <= Now) {
                const auto [at, flight] = *FInFlight.begin();
                FInFlight.erase(FInFlight.begin());
                switch (flight.first) {
                case TEvent::ToSampler:
                    for (const auto& [leaves, answer] : Sampler.Receive(flight.second, at))
                        Put(answer, leaves, false);
                    break;
                case TEvent::ToSender:
                    sender.Take(flight.second.data(), flight.second.size(), at);
                    Carry(sender, at);
                    break;
                case TEvent::Gone:
                    sender.BlockLeft(at);
                    Carry(sender, at);
                    break;
                }
            }
            if (Now >= sender.WakeAt()) {
                sender.Wake(Now);
                Carry(sender, Now);
            }
        }
        EXPECT_EQ(PastWakes, 0) << "times the sender asked to be woken in the past";
        Ended = sender.Ended();
        Complete = sender.Complete();
        Error = sender.ErrorText();
        Notice = sender.NoticeText();
    }

    // Loses the next message of sub-id Kind and packet number Number that goes that way.
    void LoseOnce(bool ToSampler, quint8 Kind, quint8 Number) { FLoseOnce.push_back({ToSampler, Kind, Number}); }
    // Loses the first Count messages that go that way.
    void LoseFirst(bool ToSampler, int Count) { FLoseFirst[ToSampler] = Count; }

    int PacketsSent() const
    {
        return int(std::count_if(Sent.begin(), Sent.end(), [](const auto& M) { return M.second[3] == sds::DataPacket; }));
    }
    std::vector<qint16> Sound() const
    {
        std::vector<qint16> samples(Settings.Frames);
        for (quint32 i = 0; i < Settings.Frames; ++i)
            samples[i] = SampleAt(i);
        return samples;
    }

    TSender::TSettings Settings;
    TScriptedSampler Sampler;
    TTime Now{};
    std::vector<std::pair<TTime, sds::TMessage>> Sent;  // by the sender, with their times
    bool Ended = false;
    bool Complete = false;
    QString Error;
    QString Notice;
    int PastWakes = 0;  // calls after which the sender, not ended, asked to be woken at or before their time

private:
    enum class TEvent { ToSampler, ToSender, Gone };

    // Puts what the sender sends on the wire after a call at At, and checks the wake it asks for.
    void Carry(TSender& Sender, TTime At)
    {
        if (!Sender.Ended() && Sender.WakeAt() <= At)
            ++PastWakes;
        for (sds::TMessage& message : Sender.TakeSends()) {
            Sent.emplace_back(Now, message);
            Put(std::move(message), Now, true);
        }
        Sender.TakeStatus();
    }

    // The wire carries one message at a time, each way, and arrives Latency later (the port reports
    // each message of the sender's gone once it is on the wire); every LoseEvery-th message each way
    // is lost.
    void Put(sds::TMessage Message, TTime At, bool ToSampler)
    {
        TTime& free = ToSampler ? FLineIn : FLineOut;
        free = std::max(free, At) + WirePerByte * qint64(Message.size());
        if (ToSampler)
            FInFlight.emplace(free, std::make_pair(TEvent::Gone, sds::TMessage{}));
        const int ordinal = ++FMessages[ToSampler];
        if (ordinal <= FLoseFirst[ToSampler] || (FLoseEvery > 0 && ordinal % FLoseEvery == 0))
            return;
        const auto once = std::find_if(FLoseOnce.begin(), FLoseOnce.end(), [&](const TLoss& Loss) {
            return Loss.ToSampler == ToSampler && Loss.Kind == Message[3] && Loss.Number == Message[4];
        });
        if (once != FLoseOnce.end()) {
            FLoseOnce.erase(once);
            return;
        }
        FInFlight.emplace(free + Settings.Latency, std::make_pair(ToSampler ? TEvent::ToSampler : TEvent::ToSender, std::move(Message)));
    }

    struct TLoss {
        bool ToSampler;
        quint8 Kind;
        quint8 Number;
    };
    std::vector<TLoss> FLoseOnce;
    int FLoseEvery;
    int FLoseFirst[2] = {0, 0};
    int FMessages[2] = {0, 0};
    TTime FLineIn{};
    TTime FLineOut{};
    std::multimap<TTime, std::pair<TEvent, sds::TMessage>> FInFlight;
};

// The wire time of a dump of Packets packets (and its header), one way.
ms WireOf(int Packets)
{
    return std::chrono::duration_cast<ms>(WirePerByte * (sds::HeaderBytes + sds::PacketBytes * Packets));
}

// Samplers of several paces, over a clean wire and one that loses every 40th message: every send is
// exact and complete, in less than twice its wire time and a second per loss, and a packet goes
// again only where something was lost.
TEST(SampleDumpSenderTest, SamplersOfEveryPaceGetTheSoundExactInLittleMoreThanTheWireTime)
{
    const struct {
        const char* Name;
        TKind Kind;
        int LoseEvery;
    } Rows[] = {
        {"a sampler that answers at once", {}, 0},
        {"a sampler that answers at once, every 40th message lost", {}, 40},
        {"a sampler that ignores packets out of order, every 40th message lost", {false, true}, 40},
        {"a sampler that ACKs a packet when the next arrives", {true}, 0},
        {"a sampler that ACKs a packet when the next arrives, every 40th message lost", {true}, 40},
        {"a sampler that answers 30-80 ms late", {false, false, 30ms, 80ms}, 0},
        {"a sampler that answers 30-80 ms late, every 40th message lost", {false, false, 30ms, 80ms}, 40},
    };
    constexpr int Packets = 1103;  // one second at 44.1 kHz
    for (const auto& Row : Rows) {
        SCOPED_TRACE(Row.Name);
        TRun run(Packets * 40 - 20, Row.Kind, Row.LoseEvery);
        run.Go();
        EXPECT_TRUE(run.Complete) << run.Error.toStdString() << run.Notice.toStdString();
        EXPECT_EQ(run.Sampler.Data, run.Sound());
        const int losses = Row.LoseEvery > 0 ? int(2 * run.Sent.size() / Row.LoseEvery) : 0;
        const ms spent = std::chrono::duration_cast<ms>(run.Now - TTime{});
        const ms late = Row.Kind.AnswerTo * Packets;
        EXPECT_LE(spent, 2 * WireOf(Packets) + late + losses * 1s) << spent.count() << " ms";
        EXPECT_LE(run.PacketsSent(), Packets + 3 * losses + Packets / 50) << "copies sent";
        if (Row.LoseEvery == 0 && Row.Kind.AnswerTo == 0ms) {
            EXPECT_EQ(run.PacketsSent(), Packets) << "each packet once";
        }
    }
}

// A sampler that stores the sound before it answers the last packet gets a few copies of it, ever
// further apart, and its late answer completes the send; also when the ACK of the packet before the
// last was lost and the sampler ignores copies, so that nothing but the last answer ever comes.
TEST(SampleDumpSenderTest, ASamplerThatStoresTheSoundBeforeItAnswersTheLastPacketCompletesTheSend)
{
    const struct {
        const char* Name;
        ms Storing;
        bool LoseAckBeforeLast;
    } Rows[] = {
        {"storing for 3 s", 3s, false},
        {"storing for 8 s", 8s, false},
        {"storing for 3 s, the ACK of the packet before the last lost", 3s, true},
        {"storing for 8 s, the ACK of the packet before the last lost", 8s, true},
    };
    constexpr int Packets = 20;
    for (const auto& Row : Rows) {
        SCOPED_TRACE(Row.Name);
        TKind kind;
        kind.IgnoreOutOfOrder = true;
        kind.LastAnswer = Row.Storing;
        TRun run(Packets * 40, kind);
        if (Row.LoseAckBeforeLast)
            run.LoseOnce(false, sds::Ack, Packets - 2);
        run.Go();
        EXPECT_TRUE(run.Complete) << run.Error.toStdString() << run.Notice.toStdString();
        EXPECT_EQ(run.Error, QString());
        EXPECT_EQ(run.Notice, QString());
        EXPECT_EQ(run.Sampler.Data, run.Sound());
        const auto lastCopies = std::count_if(run.Sent.begin(), run.Sent.end(), [](const auto& M) {
            return M.second[3] == sds::DataPacket && M.second[4] == Packets - 1;
        });
        EXPECT_LE(lastCopies, 1 + TSender::LastCopies);
        EXPECT_LE(run.PacketsSent(), Packets + 1 + TSender::LastCopies);
    }
}

// A sampler that stays silent after the last packet: the send waits LastAnswerLimit for the answer,
// then ends unconfirmed (every packet before the last was acknowledged) or failed (one was not).
TEST(SampleDumpSenderTest, TheLastAnswerIsAwaitedForTheWholeLimitAndNoLonger)
{
    for (const bool AckBeforeLastLost : {false, true}) {
        SCOPED_TRACE(AckBeforeLastLost);
        TKind kind;
        kind.IgnoreOutOfOrder = true;
        kind.LastAnswer = 60s;
        TRun run(10 * 40, kind);
        if (AckBeforeLastLost)
            run.LoseOnce(false, sds::Ack, 8);
        run.Go(30s);
        ASSERT_TRUE(run.Ended);
        EXPECT_FALSE(run.Complete);
        const TTime lastWent = std::find_if(run.Sent.begin(), run.Sent.end(), [](const auto& M) {
                                   return M.second[3] == sds::DataPacket && M.second[4] == 9;
                               })->first;
        EXPECT_GE(run.Now - lastWent, run.Settings.LastAnswerLimit);
        EXPECT_LE(run.Now - lastWent, run.Settings.LastAnswerLimit + 100ms);
        EXPECT_EQ(run.Error, AckBeforeLastLost ? QString::fromLatin1(sds::NoAnswerText) : QString());
        EXPECT_EQ(run.Notice, AckBeforeLastLost ? QString()
                                                : QStringLiteral("The sampler confirmed 9 of 10 packets: the send is unconfirmed!"));
        if (AckBeforeLastLost)
            continue;
        // The copies reach into the second half of the wait, for a sampler whose answer after a long
        // store was lost.
        const TTime lastCopy = std::find_if(run.Sent.rbegin(), run.Sent.rend(), [](const auto& M) {
                                   return M.second[3] == sds::DataPacket && M.second[4] == 9;
                               })->first;
        EXPECT_GE(lastCopy - lastWent, run.Settings.LastAnswerLimit / 2);
    }
}

// A sender driven by hand: answers go in at chosen times, and the messages it sends come out. After
// every call the sender, unless it ended, must ask to be woken later than the call's time.
struct TDriven {
    explicit TDriven(quint32 Frames, bool OpenLoop = false)
        : Sender(
              [&] {
                  TSender::TSettings settings;
                  settings.Channel = Channel;
                  settings.Frames = Frames;
                  settings.OpenLoop = OpenLoop;
                  return settings;
              }(),
              [](quint32, std::vector<qint16>&) {})
    {
        Sender.Start(Now);
        ExpectWakeAhead();
    }
    // The packet numbers sent since the last call (other messages as minus their sub-id).
    std::vector<int> Sent()
    {
        std::vector<int> numbers;
        for (const sds::TMessage& message : Sender.TakeSends())
            numbers.push_back(message[3] == sds::DataPacket ? message[4] : -message[3]);
        return numbers;
    }
    void Take(quint8 Kind, quint8 Number, ms After)
    {
        Now += After;
        const sds::TMessage message = Handshake(Kind, Number);
        Sender.Take(message.data(), message.size(), Now);
        ExpectWakeAhead();
    }
    // The port reports a message gone.
    void BlockLeft(ms After)
    {
        Now += After;
        Sender.BlockLeft(Now);
        ExpectWakeAhead();
    }
    // Wakes the sender whenever it asks until Until has passed, with nothing answered (time stops where
    // the sender ends).
    void WakeUntil(TTime Until)
    {
        while (!Sender.Ended() && Sender.WakeAt() <= Until) {
            Now = std::max(Now, Sender.WakeAt());
            Sender.Wake(Now);
            if (!ExpectWakeAhead())
                break;
        }
        if (!Sender.Ended())
            Now = std::max(Now, Until);
    }
    bool ExpectWakeAhead()
    {
        const bool ahead = Sender.Ended() || Sender.WakeAt() > Now;
        EXPECT_TRUE(ahead) << "the sender asks to be woken in the past";
        return ahead;
    }

    TSender Sender;
    TTime Now{};
};

// The header went twice (its first copy or that copy's ACK lost), so an ACK of packet 0 may be the
// header's. A one-packet send, whose packet nothing later can confirm, keeps packet 0 back until the
// other copy's answer has come, or HeaderTimeout after that copy went (it never will then): the ACK
// after the packet is the packet's, also from a sampler that ignores copies of a packet it took.
TEST(SampleDumpSenderTest, AOnePacketSendKeepsItsPacketBackWhileACopyOfTheHeaderMayStillBeAnswered)
{
    for (const bool CopyAnswered : {true, false}) {
        SCOPED_TRACE(CopyAnswered);
        TDriven send(40);
        send.WakeUntil(TTime{} + 500ms);
        EXPECT_EQ(send.Sent(), (std::vector<int>{-sds::DumpHeader, -sds::DumpHeader}));
        send.Take(sds::Ack, 0, 9ms);
        EXPECT_EQ(send.Sent(), std::vector<int>());
        if (CopyAnswered) {
            send.Take(sds::Ack, 0, 100ms);
            EXPECT_EQ(send.Sent(), (std::vector<int>{0})) << "at once";
        } else {
            send.WakeUntil(TTime{} + 2499ms);
            EXPECT_EQ(send.Sent(), std::vector<int>());
            send.WakeUntil(TTime{} + 2500ms);
            EXPECT_EQ(send.Sent(), (std::vector<int>{0}));
        }
        send.Take(sds::Ack, 0, 45ms);
        EXPECT_TRUE(send.Sender.Complete());
        EXPECT_EQ(send.Sender.NoticeText(), QString());
    }
}

// A WAIT, then the ACK that ends it and four copies in a row lost: the copies go on every
// SilenceLimit for as long as the hold may last, and the answer to the fifth goes on with the dump.
TEST(SampleDumpSenderTest, TheCopiesAfterAWaitGoOnWhileTheHoldLasts)
{
    TDriven send(3 * 40);
    send.Take(sds::Ack, 0, 10ms);
    EXPECT_EQ(send.Sent(), (std::vector<int>{-sds::DumpHeader, 0}));
    send.Take(sds::Wait, 0, 50ms);
    send.WakeUntil(send.Now + 10500ms);
    EXPECT_EQ(send.Sent(), (std::vector<int>{0, 1, 0, 1, 0}));
    EXPECT_FALSE(send.Sender.Ended());
    send.Take(sds::Ack, 0, 50ms);
    EXPECT_EQ(send.Sent(), (std::vector<int>{1}));
}

// A WAIT holds packet 1 for 800 ms before its ACK comes. That is no answer time of the sampler's:
// packet 2, unanswered, goes on the short wait the sampler's answers have shown (packet 3 after it,
// then packet 2 again), not on one grown to the hold, which would let two lost messages run into the
// silence limit.
TEST(SampleDumpSenderTest, TheAckThatEndsAWaitIsNoAnswerTime)
{
    TDriven send(8 * 40);
    send.Take(sds::Ack, 0, 10ms);
    send.Take(sds::Ack, 0, 50ms);
    send.Take(sds::Wait, 1, 50ms);
    send.Take(sds::Ack, 1, 800ms);
    EXPECT_EQ(send.Sent(), (std::vector<int>{-sds::DumpHeader, 0, 1, 2}));
    send.WakeUntil(send.Now + 150ms);
    EXPECT_EQ(send.Sent(), (std::vector<int>{3, 2}));
}

// A sampler that ACKs a packet when the next one arrives: its ACK of packet n answers packet n + 1,
// and its answer time runs from that one. Before the sender knows (the first ACK in the row), ACK 0
// looks 75 ms late; once the second shows the sampler is one behind, that time is dropped, and an
// unanswered packet goes again after its wire time and the standard's 20 ms, not after a wait grown
// to the time between two of the sender's own packets.
TEST(SampleDumpSenderTest, TheAnswerTimeOfASamplerOnePacketBehindRunsFromThePacketAfter)
{
    TDriven send(8 * 40);
    send.Take(sds::Ack, 0, 10ms);
    send.WakeUntil(send.Now + 70ms);
    EXPECT_EQ(send.Sent(), (std::vector<int>{-sds::DumpHeader, 0, 1}));
    send.Take(sds::Ack, 0, 45ms);
    send.WakeUntil(send.Sender.WakeAt());
    EXPECT_EQ(send.Sent(), (std::vector<int>{2}));
    send.Take(sds::Ack, 1, 50ms);
    EXPECT_EQ(send.Sent(), (std::vector<int>{3}));
    send.WakeUntil(send.Now + 100ms);
    EXPECT_EQ(send.Sent(), (std::vector<int>{4}));
}

// A one-packet send whose packet the sampler never answers, though it answered the header: the send
// ends unconfirmed, and the notice does not say the sampler never answered.
TEST(SampleDumpSenderTest, AnUnansweredPacketAfterAnAnsweredHeaderIsNotCalledNeverAnswered)
{
    TDriven send(40);
    send.Take(sds::Ack, 0, 10ms);
    send.WakeUntil(send.Now + 20s);
    ASSERT_TRUE(send.Sender.Ended());
    EXPECT_FALSE(send.Sender.Failed());
    EXPECT_EQ(send.Sender.NoticeText(), QStringLiteral("The sampler confirmed 0 of 1 packets: the send is unconfirmed!"));
}

// The input's process cycle sent packet 2 on the ACK of packet 1, and the sender hears of it only after
// its wait for that ACK has run out: the fired arm is the ACK, so packet 1 never goes again, and the
// ACK itself, taken later, changes nothing. Every later packet goes the same way, each in the cycle
// that brings the ACK before it, and the sender sends nothing of its own meanwhile: the sampler never
// has two packets unanswered.
TEST(SampleDumpSenderTest, APacketTheInputsCycleSentOnAnAckIsThatAck)
{
    constexpr quint32 Packets = 8;
    TSender::TSettings settings;
    settings.Channel = Channel;
    settings.Frames = Packets * 40;
    TSender sender(settings, [](quint32, std::vector<qint16>&) {});
    const auto take = [&](quint8 Kind, quint8 Number, TTime At) {
        const sds::TMessage message = Handshake(Kind, Number);
        sender.Take(message.data(), message.size(), At);
    };
    const auto packetsSent = [&] {
        std::vector<int> numbers;
        for (const sds::TMessage& message : sender.TakeSends())
            numbers.push_back(message[3] == sds::DataPacket ? message[4] : -message[3]);
        return numbers;
    };
    TTime now{};
    sender.Start(now);
    sender.TakeSends();
    take(sds::Ack, 0, now += 50ms);  // the header's
    EXPECT_EQ(packetsSent(), (std::vector<int>{0}));
    take(sds::Ack, 0, now += 50ms);
    EXPECT_EQ(packetsSent(), (std::vector<int>{1}));

    const TSender::TArm arm = sender.Arm();
    ASSERT_NE(arm.Packet, nullptr);
    EXPECT_EQ(arm.Trigger, 1);
    EXPECT_EQ(arm.Index, 2u);
    now = sender.WakeAt() + 5ms;
    sender.ArmedPacketWent(now);
    if (now >= sender.WakeAt())
        sender.Wake(now);
    EXPECT_EQ(packetsSent(), std::vector<int>());
    take(sds::Ack, 1, now);
    EXPECT_EQ(packetsSent(), std::vector<int>());
    EXPECT_FALSE(sender.Ended());
    for (quint32 trigger = 2; trigger + 1 < Packets; ++trigger) {
        SCOPED_TRACE(trigger);
        const TSender::TArm next = sender.Arm();
        ASSERT_NE(next.Packet, nullptr);
        EXPECT_EQ(next.Trigger, trigger);
        EXPECT_EQ(next.Index, trigger + 1);
        sender.ArmedPacketWent(now += 30ms);
        EXPECT_EQ(packetsSent(), std::vector<int>());
        take(sds::Ack, quint8(trigger), now);
        EXPECT_EQ(packetsSent(), std::vector<int>());
    }
    take(sds::Ack, Packets - 1, now += 50ms);
    EXPECT_EQ(packetsSent(), std::vector<int>());
    EXPECT_TRUE(sender.Complete());
    EXPECT_EQ(sender.PacketsDone(), Packets);
}

// A NAK that answers no header (it names packet 3) comes while the header's answer is awaited, and
// the header goes again. The sampler answers both copies: the second ACK is the header's too, not
// packet 0's, which goes on it and is lost; only the sampler's ACK of a copy of packet 0 completes
// the send.
TEST(SampleDumpSenderTest, AStrayNakBeforeTheHeadersAnswerLetsNoHeaderAckConfirmAPacket)
{
    TDriven send(40);
    send.Take(sds::Nak, 3, 5ms);
    EXPECT_EQ(send.Sent(), (std::vector<int>{-sds::DumpHeader, -sds::DumpHeader}));
    send.Take(sds::Ack, 0, 5ms);
    send.Take(sds::Ack, 0, 5ms);
    EXPECT_FALSE(send.Sender.Ended()) << "complete at 15 ms with packet 0 lost";
    EXPECT_EQ(send.Sent(), (std::vector<int>{0}));  // lost on its way
    send.WakeUntil(send.Now + 200ms);
    EXPECT_EQ(send.Sent(), (std::vector<int>{0}));
    send.Take(sds::Ack, 0, 5ms);
    EXPECT_TRUE(send.Sender.Complete());
}

// Copies of the sampler's answers that come with them (a link that doubles messages): the copy of a
// NAK of the header refuses no copy sent for that NAK, and the copy of an ACK answers no further copy.
// Of three headers the sampler refused the first and took the other two: packet 0 goes only once both
// were answered, and only an ACK after it completes the send. A one-packet send whose header went
// once still waits a moment for a copy of the header's ACK.
TEST(SampleDumpSenderTest, CopiesOfTheHeadersAnswersConfirmNoPacket)
{
    TDriven send(40);
    send.Take(sds::Nak, 0, 8ms);
    send.Take(sds::Nak, 0, 0ms);
    EXPECT_EQ(send.Sent(), (std::vector<int>{-sds::DumpHeader, -sds::DumpHeader, -sds::DumpHeader}));
    send.Take(sds::Ack, 0, 8ms);
    send.Take(sds::Ack, 0, 0ms);
    EXPECT_EQ(send.Sent(), (std::vector<int>{})) << "packet 0 went while a copy of the header was unanswered";
    send.Take(sds::Ack, 0, 8ms);
    EXPECT_EQ(send.Sent(), (std::vector<int>{0}));
    EXPECT_FALSE(send.Sender.Ended());
    send.Take(sds::Ack, 0, 45ms);
    EXPECT_TRUE(send.Sender.Complete());

    for (const bool Copied : {false, true}) {
        SCOPED_TRACE(Copied ? "the header's ACK copied" : "one ACK of the header");
        TDriven once(40);
        once.Take(sds::Ack, 0, 8ms);
        EXPECT_EQ(once.Sent(), (std::vector<int>{-sds::DumpHeader}));
        if (Copied)
            once.Take(sds::Ack, 0, 1ms);
        else
            once.WakeUntil(once.Now + 30ms);
        EXPECT_EQ(once.Sent(), (std::vector<int>{0}));
        EXPECT_FALSE(once.Sender.Ended());
        once.Take(sds::Ack, 0, 45ms);
        EXPECT_TRUE(once.Sender.Complete());
    }
}

// The header's answers are lost and the send goes on without handshakes; packet 1 is lost too, and
// the sampler, still expecting it, NAKs it (lost) until packets 65 to 127 come, which it takes for
// copies of packets it holds (they lie less than half the packet numbers behind the one it expects)
// and acknowledges. Those ACKs confirm nothing: the send goes back to what the sampler holds, and
// completes only once the sampler has the whole sound, in order.
TEST(SampleDumpSenderTest, AcksFarAheadOfWhatTheSamplerConfirmedConfirmNothing)
{
    TKind kind;
    kind.CopyWindow = 64;
    TRun run(134 * 40, kind);
    run.LoseFirst(false, 4 + 1 + 63);  // the ACKs of four headers and of packet 0, the NAKs of packet 1
    run.LoseOnce(true, sds::DataPacket, 1);
    run.Go();
    EXPECT_TRUE(run.Complete) << run.Error.toStdString() << run.Notice.toStdString();
    EXPECT_EQ(run.Sampler.Data, run.Sound());
}

// A send the user chose open loop listens to nothing: an ACK fed to it (a late one of the header's)
// does not end it. It ends once its last packet has left the port, without a notice (the dialog then
// says "Transfer complete!"), the sampler having confirmed nothing. A send that went open loop because
// the header got no answer listened all along: a late ACK of a copy of the header confirms no packet,
// and the send ends saying it is unconfirmed.
TEST(SampleDumpSenderTest, AnOpenLoopSendEndsOnceItsLastPacketHasLeftThePort)
{
    for (const quint32 Packets : {1u, 3u}) {
        SCOPED_TRACE(Packets);
        TDriven send(Packets * 40, true);
        send.BlockLeft(7ms);
        EXPECT_EQ(send.Sent(), (std::vector<int>{-sds::DumpHeader, 0}));
        send.Take(sds::Ack, 0, 5ms);
        EXPECT_FALSE(send.Sender.Ended());
        for (quint32 packet = 1; packet < Packets; ++packet) {
            send.BlockLeft(36ms);
            EXPECT_EQ(send.Sent(), (std::vector<int>{int(packet)}));
        }
        EXPECT_FALSE(send.Sender.Ended());
        send.BlockLeft(36ms);
        ASSERT_TRUE(send.Sender.Ended());
        EXPECT_FALSE(send.Sender.Failed());
        EXPECT_FALSE(send.Sender.Complete());
        EXPECT_EQ(send.Sender.NoticeText(), QString());
    }
    TDriven fallback(40);
    fallback.WakeUntil(TTime{} + 3100ms);  // no port reports the headers gone: the packet goes a second later
    EXPECT_EQ(fallback.Sent().back(), 0);
    fallback.Take(sds::Ack, 0, 100ms);
    fallback.WakeUntil(fallback.Now + 30s);
    ASSERT_TRUE(fallback.Sender.Ended());
    EXPECT_FALSE(fallback.Sender.Complete());
    EXPECT_NE(fallback.Sender.NoticeText(), QString());
}

// A sampler that refused the header with a NAK takes part in the handshakes: when the copies after it
// get no answer (lost in a burst), no packet goes without them; the header goes on being sent, and the
// ACK of a copy starts the dump. A sampler silent after its NAK fails the send.
TEST(SampleDumpSenderTest, ASendWhoseHeaderWasRefusedNeverGoesOpenLoop)
{
    for (const bool Answered : {true, false}) {
        SCOPED_TRACE(Answered);
        TDriven send(3 * 40);
        send.Take(sds::Nak, 0, 10ms);
        send.WakeUntil(TTime{} + 3500ms);
        const std::vector<int> sent = send.Sent();
        EXPECT_EQ(std::count(sent.begin(), sent.end(), -sds::DumpHeader), int(sent.size())) << "a packet went";
        if (Answered) {
            send.Take(sds::Ack, 0, 10ms);
            EXPECT_EQ(send.Sent(), (std::vector<int>{0}));
        } else {
            send.WakeUntil(TTime{} + 10s);
            EXPECT_EQ(send.Sender.ErrorText(), QString::fromLatin1(sds::NoAnswerText));
        }
    }
}

// A send that went open loop because the header got no answer listened all along: once its last
// packet has left the port it gives the sampler time to answer, and the sampler's ACK a few ms later
// takes the handshakes up again. That ACK may still be one of the headers', so the packet goes again;
// the sampler answers each copy, and the send completes on an ACK that can only be the packet's.
TEST(SampleDumpSenderTest, ASendGoneOpenLoopHearsTheAnswerToItsLastPacket)
{
    TDriven send(40);
    send.WakeUntil(TTime{} + 2s);
    for (int header = 0; header < 4; ++header)
        send.BlockLeft(0ms);
    EXPECT_EQ(send.Sent().back(), 0);
    send.BlockLeft(41ms);
    EXPECT_FALSE(send.Sender.Ended()) << "ended as the packet left the port";
    send.Take(sds::Ack, 0, 5ms);
    while (!send.Sender.Ended() && send.Now < TTime{} + 20s) {
        send.WakeUntil(send.Sender.WakeAt());
        if (!send.Sent().empty())
            send.Take(sds::Ack, 0, 5ms);
    }
    EXPECT_TRUE(send.Sender.Complete()) << send.Sender.ErrorText().toStdString() << send.Sender.NoticeText().toStdString();
}

// A sampler holds packet 2 with a WAIT and, a second later, repeats the ACK of packet 1, then holds
// again, and so on. The repeated ACK brings nothing: the hold goes on from the first WAIT, and the
// send fails once it has lasted HoldLimit.
TEST(SampleDumpSenderTest, ARepeatedAckBetweenWaitsDoesNotProlongTheHold)
{
    TDriven send(3 * 40);
    send.Take(sds::Ack, 0, 10ms);
    send.Take(sds::Ack, 0, 50ms);
    send.Take(sds::Ack, 1, 50ms);
    EXPECT_EQ(send.Sent(), (std::vector<int>{-sds::DumpHeader, 0, 1, 2}));
    send.Take(sds::Wait, 2, 50ms);
    const TTime held = send.Now;
    while (!send.Sender.Ended() && send.Now < held + 600s) {
        send.WakeUntil(send.Now + 1s);
        send.Take(sds::Ack, 1, 0ms);
        send.Take(sds::Wait, 2, 10ms);
    }
    ASSERT_TRUE(send.Sender.Ended());
    EXPECT_LE(send.Now - held, TSender::TSettings().HoldLimit + 1s);
    EXPECT_EQ(send.Sender.ErrorText(), QString::fromLatin1(sds::HeldTooLongText));
    EXPECT_EQ(send.Sent().back(), -sds::Cancel);
}

// A sampler that keeps answering without ever taking the dump on: it holds packet 0 with a WAIT and,
// before the hold runs out, NAKs it, and holds it again. Each NAK brings the packet again, but the dump
// makes no step: the send fails once StallLimit has passed since the last one (the header's ACK).
TEST(SampleDumpSenderTest, ASamplerThatAnswersWithoutProgressFailsTheSendAfterTheStallLimit)
{
    TDriven send(3 * 40);
    send.Take(sds::Ack, 0, 10ms);
    const TTime progress = send.Now;
    while (!send.Sender.Ended() && send.Now < progress + 900s) {
        send.Take(sds::Wait, 0, 10ms);
        send.WakeUntil(send.Now + 50s);
        send.Take(sds::Nak, 0, 0ms);
    }
    ASSERT_TRUE(send.Sender.Ended());
    EXPECT_LE(send.Now - progress, send.Sender.StallLimit() + 1s);
    EXPECT_EQ(send.Sender.ErrorText(), QString::fromLatin1(TSender::StalledText));
    EXPECT_EQ(send.Sent().back(), -sds::Cancel);
}

// The wait for an answer follows the sampler's latest answers: a sampler that answered slowly at
// first and at once since gets the packet after an unanswered one as soon as its recent answers say
// the answer is late, not after the slow answers of the start.
TEST(SampleDumpSenderTest, TheWaitForAnAnswerFollowsTheLatestAnswers)
{
    TDriven send(60 * 40);
    send.Take(sds::Ack, 0, 10ms);
    for (int packet = 0; packet < 40; ++packet)
        send.Take(sds::Ack, quint8(packet), packet < 20 ? 250ms : 45ms);
    EXPECT_EQ(send.Sent().back(), 40);
    send.WakeUntil(send.Now + 100ms);
    EXPECT_EQ(send.Sent(), (std::vector<int>{41}));
}

// A NAK brings again the packet it names, and the status names that packet: the one resent.
TEST(SampleDumpSenderTest, ANakResendsThePacketItNamesAndTheStatusSaysWhich)
{
    for (const int Named : {0, 3}) {
        SCOPED_TRACE(Named);
        TDriven send(8 * 40);
        send.Take(sds::Ack, 0, 10ms);
        for (int packet = 0; packet < Named; ++packet)
            send.Take(sds::Ack, quint8(packet), 50ms);
        send.Sent();
        send.Sender.TakeStatus();
        send.Take(sds::Nak, quint8(Named), 50ms);
        EXPECT_EQ(send.Sent(), (std::vector<int>{Named}));
        EXPECT_EQ(send.Sender.TakeStatus(), QStringLiteral("Resending packet %1").arg(Named));
    }
}

}  // namespace
