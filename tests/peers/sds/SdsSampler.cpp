/*
 * Simulates a sampler speaking the MIDI Sample Dump Standard in tests. It takes dumps sent to it,
 * answers dump requests by sending stored samples, and many switches make it misbehave in set
 * ways. Receive runs on the caller's thread, decodes header, packet, request and handshake
 * messages under FMutex, and answers through Answer: either at once, or by way of a thread started
 * on first use that sends scheduled messages when they are due. A dump request starts a dump
 * thread that sends a header and packets and reads the handshakes Receive queues for it. Every
 * message in either direction passes Lost, which applies the losses asked for and logs the
 * message.
 */
#include "tests/peers/sds/SdsSampler.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <thread>

using namespace std::chrono_literals;

namespace {

constexpr int WordsPerPacket = 40;
constexpr int DataBytes = 120;
constexpr int NakWindow = 8;  // NamedInWindow: the packets sent last that a NAK may name

// Reads Count 7-bit groups, least significant first: {0x10, 0x01} gives (1 << 7) | 0x10 = 144.
quint32 Field7(const quint8* Bytes, int Count)
{
    quint32 Value = 0;
    for (int i = Count - 1; i >= 0; --i)
        Value = (Value << 7) | Bytes[i];
    return Value;
}

}  // namespace

TSdsSampler::TSdsSampler(quint8 Channel, std::function<void(const TBytes&)> Transmit)
    : FChannel(Channel), FTransmit(std::move(Transmit))
{
}

TSdsSampler::~TSdsSampler()
{
    // The dump thread is stopped and joined first. Then FLaterStop wakes the scheduling thread so
    // its loop exits; messages still scheduled are never sent.
    EndDump();
    {
        std::lock_guard Lock(FLaterMutex);
        FLaterStop = true;
    }
    FLaterChanged.notify_all();
    if (FLaterThread.joinable())
        FLaterThread.join();
}

TSdsSampler::TBytes TSdsSampler::EncodeWord(qint16 Value)
{
    // The signed word is offset to unsigned and split into three 7-bit bytes. 0 becomes 0x8000,
    // shifted to 0x100000, giving {0x40, 0, 0}; 32767 gives {0x7F, 0x7F, 0x60}; -32768 gives {0,
    // 0, 0}.
    const quint32 Unsigned = quint32(qint32(Value) + 32768);
    const quint32 Justified = Unsigned << 5;  // 16 bits left-justified in 21
    return {quint8((Justified >> 14) & 0x7F), quint8((Justified >> 7) & 0x7F), quint8(Justified & 0x7F)};
}

qint16 TSdsSampler::DecodeWord(const quint8* Bytes)
{
    const quint32 Justified = (quint32(Bytes[0]) << 14) | (quint32(Bytes[1]) << 7) | Bytes[2];
    // The inverse of EncodeWord: the 5 low padding bits are dropped before the offset is removed.
    return qint16(qint32(Justified >> 5) - 32768);
}

TSdsSampler::TBytes TSdsSampler::Field(quint32 Value, int Bytes) const
{
    TBytes Out;
    for (int i = 0; i < Bytes; ++i)
        Out.push_back(quint8((Value >> (7 * i)) & 0x7F));
    return Out;
}

void TSdsSampler::Lose(TWay Way, quint8 SubId, int Occurrence)
{
    std::lock_guard Lock(FLossMutex);
    // Occurrence - 1 matching messages pass, and the next one is lost: with Occurrence 2 the first
    // match only counts down, and the second is lost.
    FScript.push_back({Way, SubId, -1, Occurrence - 1, 1});
}

void TSdsSampler::LoseNumbered(TWay Way, quint8 SubId, quint8 Number, int Count)
{
    std::lock_guard Lock(FLossMutex);
    // Only messages with this packet number match, and the first Count of them are lost.
    FScript.push_back({Way, SubId, Number, 0, Count});
}

bool TSdsSampler::Lost(TWay Way, const TBytes& Message)
{
    const quint8 SubId = Message.size() > 3 ? Message[3] : 0;
    const int Number = Message.size() > 4 ? Message[4] : -1;
    bool Lose = false;
    {
        std::lock_guard Lock(FLossMutex);
        // Messages are counted per direction; with DropEvery 3 the 3rd, 6th and so on are lost.
        // Every matching script entry is checked, and an entry that is used up stays in the list
        // doing nothing.
        const int Passed = ++FPassed[int(Way)];
        const int Every = DropEvery.load();
        Lose = Every > 0 && Passed % Every == 0;
        for (TScriptedLoss& Loss : FScript) {
            if (Loss.Way != Way || Loss.SubId != SubId || (Loss.Number >= 0 && Loss.Number != Number))
                continue;
            if (Loss.Pass > 0) {
                --Loss.Pass;
            } else if (Loss.Count > 0) {
                --Loss.Count;
                Lose = true;
            }
        }
    }
    if (Lose)
        ++Dropped;
    Note(Way, Message, Lose);
    return Lose;
}

void TSdsSampler::Note(TWay Way, const TBytes& Message, bool Lost)
{
    // Each line holds the milliseconds since FMade, the direction, the sub-id in hex and the
    // packet number (-1 when absent). Only the last 3000 lines are kept.
    constexpr std::size_t Kept = 3000;  // a one-second dump with its answers
    const auto Ms = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - FMade);
    char Line[64];
    std::snprintf(Line, sizeof Line, "%8lld ms %s %02X %3d%s", static_cast<long long>(Ms.count()),
                  Way == TWay::In ? "in " : "out", Message.size() > 3 ? Message[3] : 0,
                  Message.size() > 4 ? int(Message[4]) : -1, Lost ? " lost" : "");
    std::lock_guard Lock(FStoryMutex);
    FStory.emplace_back(Line);
    if (FStory.size() > Kept)
        FStory.pop_front();
}

std::string TSdsSampler::Story(std::size_t Count) const
{
    std::lock_guard Lock(FStoryMutex);
    std::string Text;
    // Returns the last Count lines, or all of them if there are fewer.
    for (std::size_t i = FStory.size() > Count ? FStory.size() - Count : 0; i < FStory.size(); ++i)
        Text += FStory[i] + '\n';
    return Text;
}

void TSdsSampler::Transmit(const TBytes& Message)
{
    if (Lost(TWay::Out, Message))
        return;
    // Lost messages stop here. The mutex keeps calls to FTransmit from overlapping, since the
    // receiving thread, the dump thread and the scheduling thread all send.
    std::lock_guard Lock(FTransmitMutex);
    FTransmit(Message);
}

void TSdsSampler::Later(std::chrono::steady_clock::time_point Due, TBytes Message, bool Lose)
{
    {
        std::lock_guard Lock(FLaterMutex);
        FLater.push_back({Due, std::move(Message), Lose});
        // The scheduling thread is started with the first scheduled message; the notify lets it
        // re-check which entry is due first.
        if (!FLaterThread.joinable())
            FLaterThread = std::thread([this] { RunLater(); });
    }
    FLaterChanged.notify_all();
}

void TSdsSampler::RunLater()
{
    std::unique_lock Lock(FLaterMutex);
    while (!FLaterStop) {
        if (FLater.empty()) {
            FLaterChanged.wait(Lock);
            continue;
        }
        // The earliest due entry goes first; among equal times min_element takes the one queued
        // first, so order is kept.
        const auto First = std::min_element(FLater.begin(), FLater.end(),
                                            [](const TLater& A, const TLater& B) { return A.Due < B.Due; });
        if (const auto Due = First->Due; std::chrono::steady_clock::now() < Due) {
            FLaterChanged.wait_until(Lock, Due);
            continue;
        }
        const TLater Due = *First;
        FLater.erase(First);
        // FLaterMutex is released while sending, so Later can still queue messages meanwhile.
        Lock.unlock();
        if (Due.Lose) {
            // A message scheduled as lost is only counted and logged, never sent.
            ++Dropped;
            Note(TWay::Out, Due.Message, true);
        } else {
            Transmit(Due.Message);
        }
        Lock.lock();
    }
}

void TSdsSampler::Receive(const TBytes& M)
{
    if (Lost(TWay::In, M))
        return;
    // A message is ours when it is a non-real-time SysEx of at least 5 bytes on this sampler's
    // channel. Every message that was not lost goes into FHeard, but only ours moves FHeardAt.
    const bool Ours = M.size() >= 5 && M[0] == 0xF0 && M[1] == 0x7E && M[2] == FChannel;
    {
        std::lock_guard Lock(FMutex);
        FHeard.push_back(M);
        if (Ours)
            FHeardAt = std::chrono::steady_clock::now();
    }
    FChanged.notify_all();
    if (!Ours)
        return;
    switch (M[3]) {
    case 0x01:
        OnHeader(M);
        break;
    case 0x02:
        OnPacket(M);
        break;
    case 0x03:
        // A sampler that answers a set number of requests ignores the ones after.
        if (M.size() == 7 && TakeRequest())
            StartDump(int(Field7(&M[4], 2)));
        break;
    case 0x7C:
    case 0x7D:
    case 0x7E:
    case 0x7F:
        OnHandshake(M[3], M[4]);
        break;
    default:
        break;
    }
    FChanged.notify_all();
}

void TSdsSampler::Answer(quint8 Id, quint8 Packet, std::chrono::milliseconds After, bool Lose)
{
    TBytes Message{0xF0, 0x7E, FChannel, Id, quint8(Packet & 0x7F), 0xF7};
    const bool Late = AnswerDelayTo > 0ms;
    // With no delay, no extra wait and no loss, the answer goes out at once on the caller's
    // thread; any other answer is scheduled.
    if (!Late && After == 0ms && !Lose) {
        Transmit(Message);
        return;
    }
    auto Due = std::chrono::steady_clock::now() + After;
    if (Late) {
        // A random delay is added, and a delayed answer is never due before the one delayed before
        // it. So if the first is due at now+7 ms and the second draws now+3 ms, the second is also
        // due at now+7 ms and goes after the first.
        Due = std::max(Due + Draw(AnswerDelayFrom, AnswerDelayTo), FLastAnswerDue);
        FLastAnswerDue = Due;
    }
    Later(Due, std::move(Message), Lose);
}

std::chrono::milliseconds TSdsSampler::Draw(std::chrono::milliseconds From, std::chrono::milliseconds To)
{
    // A linear congruential step; the result lies in From to To, both included: From 0 ms and To
    // 10 ms gives 0 to 10 ms. When To is not after From, the result is From.
    FDraw = FDraw * 1103515245u + 12345u;
    const auto Span = (To - From).count();
    return From + std::chrono::milliseconds(Span > 0 ? (FDraw >> 8) % quint32(Span + 1) : 0);
}

void TSdsSampler::OnHeader(const TBytes& M)
{
    // The header is 21 bytes: sample number in bytes 4-5, bit depth in 6, period, length, loop
    // start and loop end in three 7-bit bytes each, loop type in 19, and 0xF7 last.
    if (Mode == TReceiveMode::Silent || M.size() != 21 || M[20] != 0xF7)
        return;
    {
        std::lock_guard Lock(FMutex);
        TSample S;
        S.Bits = M[6];
        S.PeriodNs = Field7(&M[7], 3);
        S.LengthWords = Field7(&M[10], 3);
        S.LoopStart = Field7(&M[13], 3);
        S.LoopEnd = Field7(&M[16], 3);
        S.LoopType = M[19];
        FReceiving = int(Field7(&M[4], 2));
        // A header replaces any sample of that number and starts counting its packets from zero.
        FSamples[FReceiving] = S;
        FPacketsTaken = 0;
        FNakGiven = false;
    }
    if (Mode != TReceiveMode::OpenLoop)
        Answer(0x7F, 0);
}

void TSdsSampler::OnPacket(const TBytes& M)
{
    // A packet is 127 bytes: 5 lead bytes, 120 data bytes holding 40 words, a checksum at byte
    // 125, and 0xF7.
    if (Mode == TReceiveMode::Silent || M.size() != 127 || M[126] != 0xF7)
        return;
    const quint8 Packet = M[4];
    // The checksum is the XOR of 0x7E, the channel, 0x02, the packet number and all 120 data
    // bytes.
    quint8 Sum = quint8(0x7E ^ FChannel ^ 0x02 ^ Packet);
    for (int i = 0; i < DataBytes; ++i)
        Sum ^= M[5 + i];
    const bool Closed = Mode != TReceiveMode::OpenLoop;

    std::unique_lock Lock(FMutex);
    if (FReceiving < 0)
        return;
    TSample& S = FSamples[FReceiving];
    // Packet numbers run modulo 128, so the packet after 127 is numbered 0.
    const quint8 Expected = quint8(FPacketsTaken & 0x7F);
    // Once FallSilentAfter packets have been taken, later packets are neither stored nor answered.
    if (FallSilentAfter >= 0 && FPacketsTaken >= FallSilentAfter)
        return;
    // These modes never store data: every packet gets an ACK of 0, or a NAK of its own number.
    if (Mode == TReceiveMode::HeaderAckOnly || Mode == TReceiveMode::NakForEver) {
        Lock.unlock();
        Answer(Mode == TReceiveMode::NakForEver ? 0x7E : 0x7F, Mode == TReceiveMode::NakForEver ? Packet : 0);
        return;
    }
    if (Packet != Expected) {
        // A copy of the packet taken last (its ACK was lost) is acknowledged again; any other packet
        // gets a NAK of the one expected, which the sender then sends again. Unless only the packet
        // expected is answered.
        Lock.unlock();
        if (Mode == TReceiveMode::IgnoreOutOfOrder)
            return;
        // The duplicate test applies only in closed loop; in open loop a packet out of order is
        // dropped without an answer.
        if (Closed && FPacketsTaken > 0 && Packet == quint8((FPacketsTaken - 1) & 0x7F))
            Answer(0x7F, Packet);
        else if (Closed)
            Answer(0x7E, Expected);
        return;
    }
    // The fourth packet (index 3) is refused once per header.
    if (Mode == TReceiveMode::NakPacket3Once && FPacketsTaken == 3 && !FNakGiven) {
        FNakGiven = true;
        Lock.unlock();
        Answer(0x7E, Packet);
        return;
    }
    if (Mode == TReceiveMode::CancelAtPacket5 && FPacketsTaken == 5) {
        S.Cancelled = true;
        FReceiving = -1;
        Lock.unlock();
        Answer(0x7D, Packet);
        return;
    }
    // Only a closed loop checks the checksum; an open loop stores the packet whatever its
    // checksum.
    if (Closed && Sum != M[125]) {
        Lock.unlock();
        Answer(0x7E, Expected);
        return;
    }
    // Words beyond the length in the header are padding and are dropped. With 100 words, packets 0
    // and 1 each add 40 and packet 2 adds 20, which completes the sample.
    for (int w = 0; w < WordsPerPacket && S.Data.size() < S.LengthWords; ++w)
        S.Data.push_back(DecodeWord(&M[5 + 3 * w]));
    ++FPacketsTaken;
    const bool Wait = Mode == TReceiveMode::Wait200ms && FPacketsTaken == 3;
    const bool Hold = WaitEvery > 0 && FPacketsTaken % WaitEvery == 0;
    const bool LateNak = NakAfterAckEvery > 0 && FPacketsTaken % NakAfterAckEvery == 0;
    // After the increment, FPacketsTaken - 2 is the index of the packet taken before this one.
    const int Before = FPacketsTaken - 2;  // the packet taken before this one, -1: none
    const bool Last = S.Data.size() >= S.LengthWords;
    if (Last) {
        S.Complete = true;
        FReceiving = -1;
    }
    Lock.unlock();
    FChanged.notify_all();
    if (!Closed)
        return;
    // With AcksOneBehind, each packet gets the ACK of the packet before it, and only the last also
    // gets its own ACK.
    if (AcksOneBehind && Before >= 0)
        Answer(0x7F, quint8(Before & 0x7F));
    if (AcksOneBehind && !Last)
        return;
    if (Last && LastAnswerTo > 0ms) {
        Answer(0x7F, Packet, Draw(LastAnswerFrom, LastAnswerTo));
        return;
    }
    if (Hold) {
        Answer(0x7C, Packet);
        // A WAIT, then the ACK after WaitHold; that ACK is dropped if LoseAckAfterWait is set.
        Answer(0x7F, Packet, WaitHold, LoseAckAfterWait);
        return;
    }
    if (Wait) {
        Answer(0x7C, Packet);
        // The sleep holds up the thread that called Receive.
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
    }
    Answer(0x7F, Packet);
    // The NAK comes LateNakDelay after the ACK of the same packet.
    if (LateNak)
        Answer(0x7E, Packet, LateNakDelay);
}

void TSdsSampler::OnHandshake(quint8 Id, quint8 Packet)
{
    std::lock_guard Lock(FMutex);
    if (Id == 0x7D) {  // CANCEL ends whatever runs
        if (FReceiving >= 0)
            FSamples[FReceiving].Cancelled = true;
        FReceiving = -1;
        // CANCEL marks the sample being received as cancelled and stops a running dump. Other
        // handshakes are queued only while a dump runs; at any other time they are dropped.
        FStopDump = FSending >= 0;
    } else if (FSending >= 0) {
        FHandshakes.emplace_back(Id, Packet);
    }
}

bool TSdsSampler::NextHandshake(std::pair<quint8, quint8>& Handshake, std::chrono::steady_clock::time_point Deadline,
                                std::chrono::milliseconds Wait)
{
    std::unique_lock Lock(FMutex);
    const auto Ready = [&] { return FStopDump || !FHandshakes.empty(); };
    while (!Ready()) {
        // With WaitRestartsOnAnyMessage, the wait lasts until Wait after the last message on our
        // channel, if that is later than Deadline.
        const auto Until = WaitRestartsOnAnyMessage ? std::max(Deadline, FHeardAt + Wait) : Deadline;
        if (std::chrono::steady_clock::now() >= Until)
            break;
        FChanged.wait_until(Lock, Until);
    }
    // A stop ends the wait with false, even when handshakes are still queued.
    if (FStopDump || FHandshakes.empty())
        return false;
    Handshake = FHandshakes.front();
    FHandshakes.pop_front();
    return true;
}

// The dump thread.
void TSdsSampler::RunDump(TBytes Header, int Packets)
{
    using Clock = std::chrono::steady_clock;
    const auto Stopped = [this] {
        std::lock_guard Lock(FMutex);
        return FStopDump;
    };
    std::pair<quint8, quint8> Handshake;
    Transmit(Header);
    if (HeaderTwice)
        Transmit(Header);
    // The header: an ACK starts the packets, a NAK sends it again, a WAIT holds; without an answer
    // in 2 s the packets go without handshakes.
    bool Open = true;
    Clock::time_point Deadline = Clock::now() + std::chrono::seconds(2);
    // Before the packets: NAK sends the header again, WAIT extends the wait to an hour, any other
    // handshake gives 2 s more, and ACK makes the dump closed loop.
    while (NextHandshake(Handshake, Deadline, std::chrono::seconds(2))) {
        if (Handshake.first == 0x7F) {
            Open = false;
            break;
        }
        if (Handshake.first == 0x7E)
            Transmit(Header);
        Deadline = Clock::now() + (Handshake.first == 0x7C ? std::chrono::hours(1) : std::chrono::seconds(2));
    }
    // After an ACK this fault sends a WAIT and then no packets at all.
    if (Fault == TSendFault::WaitForEver && !Open) {
        Transmit({0xF0, 0x7E, FChannel, 0x7C, 0x00, 0xF7});
        Packets = 0;
    }
    int Index = 0;                          // the packet to send next
    int Furthest = -1;                      // the furthest packet sent
    int Resume = -1;                        // NamedInWindow: where the dump goes on after a packet sent again
    Clock::time_point Answered = Clock::now();  // the last handshake the dump heard
    // The packet that goes after Sent: the one after it, or where the dump was before a NAK sent Sent
    // again; the last packet again while it has not gone last.
    const auto After = [&](int Sent) {
        const int Next = Resume >= 0 ? Resume : Sent + 1;
        Resume = -1;
        // Example with 10 packets: Sent 3 with Resume 12 gives 9, so the last packet always goes.
        // Sent 9 gives 10, which ends the dump.
        return Next >= Packets && Sent + 1 < Packets ? Packets - 1 : Next;
    };
    while (Index < Packets && !Stopped()) {
        bool Corrupt = Fault == TSendFault::BadChecksumAlways;
        {
            std::lock_guard Lock(FMutex);
            // The packet at index 1 goes out with a bad checksum once per dump.
            if (Fault == TSendFault::BadChecksumOnce && Index == 1 && !FCorruptGiven)
                Corrupt = FCorruptGiven = true;
        }
        SendPacket(Index, Corrupt);
        Furthest = std::max(Furthest, Index);
        // 127 bytes on a 31,250-baud wire, then the time an answer may take.
        Deadline = Clock::now() + std::chrono::microseconds(127 * 320) + PacketTimeout;
        if (Open) {
            // An open loop does not wait for answers: each packet goes after its deadline.
            std::this_thread::sleep_until(Deadline);
            ++Index;
            continue;
        }
        const int Sent = Index;
        for (;;) {
            if (!NextHandshake(Handshake, Deadline, PacketTimeout)) {
                // No answer: the next packet goes; the last one goes again, until a receiver that has
                // gone quiet for 2 s is taken to have everything.
                if (const int Next = After(Sent); Next < Packets)
                    Index = Next;
                else if (Clock::now() - Answered >= std::chrono::seconds(2))
                    Index = Packets;
                break;
            }
            Answered = Clock::now();
            const auto [Id, Number] = Handshake;
            const bool Own = Number == quint8(Sent & 0x7F);
            // An ACK of another packet moves the dump on too, except in GoBack mode or when
            // GoesOnOnlyOnAckOfPacketSent is set.
            if (Id == 0x7F && (Own || (SendMode != TSendMode::GoBack && !GoesOnOnlyOnAckOfPacketSent))) {
                Index = After(Sent);
                break;
            }
            // The loop breaks with Index unchanged, so the same packet goes again.
            if (Id == 0x7E && SendMode == TSendMode::ResendLast)
                break;
            // A NAK names the packet sent most recently with its number: this many before the
            // furthest one (also while packets before it go again).
            const int Back = (Furthest - Number) & 0x7F;
            if (Id == 0x7E && SendMode == TSendMode::GoBack && Back <= Furthest) {
                // GoBack goes on in order from the packet the NAK names.
                Index = Furthest - Back;
                break;
            }
            if (Id == 0x7E && SendMode == TSendMode::NamedInWindow && Back < NakWindow && Back <= Furthest) {
                Index = Furthest - Back;
                // NamedInWindow takes only a NAK of one of the last 8 packets, sends that one
                // again, and then goes on after the furthest.
                Resume = Furthest + 1;
                break;
            }
            if (Id == 0x7C)
                Deadline = Clock::now() + std::chrono::hours(1);
            // a late ACK, or a NAK the dump does not hear: the packet still waits for its own answer
        }
    }
    std::lock_guard Lock(FMutex);
    // Clearing FSending and notifying lets DumpEnded and WaitFor see that the dump is over.
    FSending = -1;
    FChanged.notify_all();
}

void TSdsSampler::EndDump()
{
    {
        std::lock_guard Lock(FMutex);
        FStopDump = true;
    }
    FChanged.notify_all();
    if (FDumper.joinable())
        FDumper.join();
    std::lock_guard Lock(FMutex);
    // After the join the flags are reset, so the next dump starts with no stop set and no old
    // handshakes.
    FStopDump = false;
    FSending = -1;
    FHandshakes.clear();
}

bool TSdsSampler::DumpEnded() const
{
    std::lock_guard Lock(FMutex);
    return FSending < 0;
}

void TSdsSampler::SendPacket(int Index, bool Corrupt)
{
    TBytes M;
    {
        std::lock_guard Lock(FMutex);
        // With no dump running, for example after EndDump, nothing is sent.
        if (FSending < 0)
            return;
        const TSample& S = FSamples[FSending];
        // WrongChannel uses the next channel modulo 16: 15 becomes 0.
        const quint8 Channel = Fault == TSendFault::WrongChannel ? quint8((FChannel + 1) & 0x0F) : FChannel;
        M = {0xF0, 0x7E, Channel, 0x02, quint8(Index & 0x7F)};
        for (int w = 0; w < WordsPerPacket; ++w) {
            const std::size_t At = std::size_t(Index) * WordsPerPacket + std::size_t(w);
            // Words past the end of the sample go out as zero bytes.
            const TBytes Word = At < S.Data.size() ? EncodeWord(S.Data[At]) : TBytes{0, 0, 0};
            M.insert(M.end(), Word.begin(), Word.end());
        }
        quint8 Sum = quint8(0x7E ^ Channel ^ 0x02 ^ M[4]);
        for (int i = 0; i < DataBytes; ++i)
            Sum ^= M[5 + i];
        // Corrupt flips the low bit of the checksum.
        M.push_back(Corrupt ? quint8(Sum ^ 0x01) : Sum);
        M.push_back(0xF7);
    }
    Transmit(M);
}

void TSdsSampler::Store(int Number, const std::vector<qint16>& Data, quint32 PeriodNs)
{
    std::lock_guard Lock(FMutex);
    TSample S;
    S.PeriodNs = PeriodNs;
    S.LengthWords = quint32(Data.size());
    // A stored sample loops over its whole length and can be dumped at once.
    S.LoopEnd = S.LengthWords;
    S.Data = Data;
    S.Complete = true;
    FSamples[Number] = S;
}

bool TSdsSampler::TakeRequest()
{
    int left = RequestsAnswered.load();
    // Counts down while the value is above zero; compare_exchange_weak reloads left when it fails.
    // A value below zero answers every request: 2 answers two requests and ignores the third, and
    // 0 ignores them all.
    while (left > 0 && !RequestsAnswered.compare_exchange_weak(left, left - 1)) {
    }
    return left != 0;
}

void TSdsSampler::StartDump(int Number)
{
    // Any running dump is ended first, so a new request replaces it.
    EndDump();
    TBytes H;
    int Packets = 0;
    {
        std::lock_guard Lock(FMutex);
        const auto Found = FSamples.find(Number);
        // A sample still being received, or one that was cancelled, is not complete and is not
        // sent.
        if (Found == FSamples.end() || !Found->second.Complete)
            return;  // nothing to send: a real sampler would stay silent or refuse
        const TSample& S = Found->second;
        FSending = Number;
        FCorruptGiven = false;
        // Rounded up: 100 words make 3 packets.
        Packets = int((S.Data.size() + WordsPerPacket - 1) / WordsPerPacket);
        const quint8 Channel = Fault == TSendFault::WrongChannel ? quint8((FChannel + 1) & 0x0F) : FChannel;
        H = {0xF0, 0x7E, Channel, 0x01};
        const auto Add = [&](const TBytes& B) { H.insert(H.end(), B.begin(), B.end()); };
        Add(Field(quint32(Number), 2));
        // The bit depth is always 16.
        H.push_back(16);
        Add(Field(Fault == TSendFault::ZeroPeriod ? 0 : S.PeriodNs, 3));
        Add(Field(S.LengthWords, 3));
        Add(Field(S.LoopStart, 3));
        Add(Field(S.LoopEnd, 3));
        H.push_back(S.LoopType);
        H.push_back(0xF7);
        if (Fault == TSendFault::ShortHeader) {
            // Cut to 15 bytes, so a receiver checking for 21 bytes, as OnHeader does, ignores it.
            H.resize(14);
            H.push_back(0xF7);
        }
    }
    FDumper = std::thread([this, H, Packets] { RunDump(H, Packets); });
}

TSdsSampler::TSample TSdsSampler::Sample(int Number) const
{
    std::lock_guard Lock(FMutex);
    const auto Found = FSamples.find(Number);
    // An unknown number gives an empty default sample.
    return Found == FSamples.end() ? TSample{} : Found->second;
}

std::vector<TSdsSampler::TBytes> TSdsSampler::Heard() const
{
    std::lock_guard Lock(FMutex);
    return FHeard;
}

int TSdsSampler::CountHeard(quint8 Id) const
{
    std::lock_guard Lock(FMutex);
    int Count = 0;
    for (const TBytes& M : FHeard) {
        // Matches any channel, but only messages that were not lost, since Lost returns before
        // FHeard is filled.
        if (M.size() >= 5 && M[0] == 0xF0 && M[1] == 0x7E && M[3] == Id)
            ++Count;
    }
    return Count;
}

bool TSdsSampler::WaitFor(const std::function<bool()>& Pred, int Ms)
{
    const auto Deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(Ms);
    // Pred runs while FMutex is not held, so it may call Sample or Heard, which take that lock.
    // The 5 ms wait also checks again after changes that send no notify.
    while (!Pred()) {
        if (std::chrono::steady_clock::now() >= Deadline)
            return Pred();
        std::unique_lock Lock(FMutex);
        FChanged.wait_for(Lock, std::chrono::milliseconds(5));
    }
    return true;
}
