#pragma once
// A sampler that speaks the MIDI Sample Dump Standard, written from the public MIDI 1.0 document
// ("Sample Dump Standard"): it stores the dumps it is sent and sends the
// samples it holds when asked. It is independent of any transport: Receive takes one whole message
// from the wire, Transmit hands one to the wire. A loopback peer or a JACK client carries it.
//
// Messages (device channel cc, multi-byte fields least significant 7 bits first):
//   Dump Header  F0 7E cc 01 ss ss ee ff ff ff gg gg gg hh hh hh ii ii ii jj F7
//                ss sample number, ee bits per sample, ff sample period in ns, gg length in words,
//                hh / ii sustain loop start and end (words), jj loop type (7F: loop off)
//   Data Packet  F0 7E cc 02 kk <120 data bytes> ll F7
//                kk running packet count 0..127, ll = 7E xor cc xor 02 xor kk xor the data bytes
//   Dump Request F0 7E cc 03 ss ss F7
//   ACK 7F, NAK 7E, CANCEL 7D, WAIT 7C: F0 7E cc <id> pp F7
// A 16-bit sample travels left-justified in three 7-bit bytes, most significant first, as an
// unsigned value with the centre (silence) at 8000H.
//
// Handshakes as the standard describes them. Receiving, every packet is answered: ACK when it is the
// packet expected and its checksum is right, ACK again for a copy of the packet taken last (its ACK
// was lost), NAK of the packet expected for anything else. Sending, the sampler waits 2 s for an
// answer to its header (then it sends without handshakes), and PacketTimeout for the answer to a
// packet (then it goes on with the next; the last one goes again until it is answered, or until 2 s
// have passed without any answer); a NAK sends the packet it names again and goes on from there, a
// WAIT holds the dump until the next message, a CANCEL ends it.
//
// The standard does not say what a receiver does with a packet that is not the one it expects, nor
// which packet a sender resends for a NAK, and samplers differ. Two other readings are modes here: a
// receiver that answers only the packet it expects (IgnoreOutOfOrder), and a sender that takes each
// handshake as the standard words it, whatever packet it names (ResendLast: ACK "send the next
// packet", NAK "the last packet was received incorrectly", so the packet sent last goes again).
//
// A third reading resends the packet a NAK names only when it is one of the last 8 sent, and then
// goes on where it was (NamedInWindow).
//
// Samplers also differ in their pace, and some of their ways are options here. Sending: a sampler may
// wait much longer than 20 ms for each answer (PacketTimeout; some wait 2 s before they go on with
// the next packet), start that wait again with every message it hears, go on only on an ACK of the
// packet it sent last, or send its header twice. Receiving: a sampler may answer everything late,
// answer each packet only when the next one has come, take its time over the last packet (it stores
// the sound first, and answers nothing meanwhile), hold packets with a WAIT before their ACK, or send
// a NAK of a packet after its ACK of it (late, or a duplicate of the answer).
//
// The link may lose messages each way: every n-th one, and the ones a test script names, as a link
// with xruns or a noisy cable does.

#include <QtGlobal>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

class TSdsSampler {
public:
    using TBytes = std::vector<quint8>;

    // How the sampler answers a dump sent to it.
    enum class TReceiveMode {
        ClosedLoop,       // ACK every header and packet, NAK a packet whose checksum is wrong
        IgnoreOutOfOrder, // ACK the header and the packet expected, NAK that packet when its checksum
                          // is wrong, answer nothing else (copies, packets ahead)
        OpenLoop,         // never answers; takes the packets as they come
        NakPacket3Once,   // as ClosedLoop, but the first copy of packet 3 gets a NAK
        Wait200ms,        // as ClosedLoop, but packet 2 gets a WAIT, then 200 ms later its ACK
        CancelAtPacket5,  // as ClosedLoop until packet 5, which gets a CANCEL
        Silent,           // hears everything, answers nothing, stores nothing
        HeaderAckOnly,    // ACKs the header, then answers every packet with that same ACK (packet 0)
        NakForEver        // ACKs the header, then NAKs every packet
    };
    // Which packet the sampler's dump sends for a NAK.
    enum class TSendMode {
        GoBack,     // the packet the NAK names (the one sent most recently with its number), and the
                    // packets after it again
        ResendLast, // the packet sent last; any ACK sends the next packet
        NamedInWindow // the packet the NAK names when it is one of the last 8 sent (a NAK further back
                      // is not heard), then the dump goes on after the furthest packet sent; any ACK
                      // sends the next packet
    };
    // What goes wrong in a dump the sampler sends.
    enum class TSendFault {
        None,
        BadChecksumOnce,  // the first copy of packet 1 carries a wrong checksum
        BadChecksumAlways,// every packet carries a wrong checksum
        WaitForEver,      // after the header's ACK the sampler sends WAIT, then nothing
        WrongChannel,     // every message carries another device channel
        ZeroPeriod,       // the header gives a sample period of 0
        ShortHeader       // the header is cut to 15 bytes
    };
    // Which way a message goes: In to the sampler, Out from it.
    enum class TWay { In, Out };

    struct TSample {
        quint8 Bits = 16;
        quint32 PeriodNs = 0;
        quint32 LengthWords = 0;
        quint8 LoopType = 0x7F;
        quint32 LoopStart = 0;
        quint32 LoopEnd = 0;
        std::vector<qint16> Data;
        bool Complete = false;   // every word arrived
        bool Cancelled = false;  // the dump ended with a CANCEL
    };

    TSdsSampler(quint8 Channel, std::function<void(const TBytes&)> Transmit);
    // Ends a dump still being sent.
    ~TSdsSampler();

    // Set before traffic starts.
    TReceiveMode Mode = TReceiveMode::ClosedLoop;
    // Receiving (ClosedLoop or IgnoreOutOfOrder): after the header and this many packets the sampler
    // hears nothing more, as one that stopped half way; -1: never.
    int FallSilentAfter = -1;
    TSendMode SendMode = TSendMode::GoBack;
    TSendFault Fault = TSendFault::None;
    // How long a packet sent waits for its answer (20 ms, plus what the transport needs).
    std::chrono::milliseconds PacketTimeout{20};
    // The dump's header goes twice, one copy right after the other.
    bool HeaderTwice = false;
    // Only an ACK that names the packet sent last sends the next one (GoBack always works so); other
    // ACKs are late ones.
    bool GoesOnOnlyOnAckOfPacketSent = false;
    // Every message on the sampler's channel starts the dump's wait for an answer again (the header's
    // 2 s, a packet's PacketTimeout).
    bool WaitRestartsOnAnyMessage = false;
    // Dump requests the sampler still answers, set at any time: it ignores the ones after (below 0:
    // it answers every one).
    std::atomic<int> RequestsAnswered{-1};

    // Receiving (ClosedLoop or IgnoreOutOfOrder), set before traffic starts:
    // - every answer (to a header or a packet) goes a time between these two late, drawn for each,
    //   and the answers keep their order (0: at once); the delays below come on top;
    std::chrono::milliseconds AnswerDelayFrom{0};
    std::chrono::milliseconds AnswerDelayTo{0};
    // - the ACK of a packet taken goes when the next packet has been taken, the last packet's at once
    //   after the ACK of the one before it (not with WaitEvery, NakAfterAckEvery or Wait200ms);
    bool AcksOneBehind = false;
    // - the last packet's ACK comes a time between these two later (0: at once); the packets that
    //   arrive meanwhile get no answer;
    std::chrono::milliseconds LastAnswerFrom{0};
    std::chrono::milliseconds LastAnswerTo{0};
    // - every WaitEvery-th packet taken gets a WAIT at once and its ACK WaitHold later (0: none); with
    //   LoseAckAfterWait that ACK is lost on the link;
    int WaitEvery = 0;
    std::chrono::milliseconds WaitHold{500};
    bool LoseAckAfterWait = false;
    // - every NakAfterAckEvery-th packet taken also gets a NAK, LateNakDelay after its ACK (0: none).
    int NakAfterAckEvery = 0;
    std::chrono::milliseconds LateNakDelay{0};

    // Loss on the link, set at any time: every n-th message each way is lost (0: none).
    std::atomic<int> DropEvery{0};
    // Loses the Occurrence-th message with sub-id SubId that goes Way from now on (1: the next one).
    void Lose(TWay Way, quint8 SubId, int Occurrence);
    // Loses the next Count messages with sub-id SubId and packet number Number that go Way.
    void LoseNumbered(TWay Way, quint8 SubId, quint8 Number, int Count);
    // Messages lost so far, both ways.
    std::atomic<int> Dropped{0};

    // The transport's thread: one whole message that arrived.
    void Receive(const TBytes& Message);

    // Puts a sample into the sampler's memory (what a dump request then sends).
    void Store(int Number, const std::vector<qint16>& Data, quint32 PeriodNs);
    // Starts sending sample Number as if the user had started a dump on the sampler, on a thread of
    // the sampler's own (a dump still running ends first).
    void StartDump(int Number);
    // Every dump started has ended.
    bool DumpEnded() const;

    // A copy of sample Number as held now (empty when none).
    TSample Sample(int Number) const;
    // Every message received (and not lost on the way), in order.
    std::vector<TBytes> Heard() const;
    // Messages the sampler received with sub-id Id.
    int CountHeard(quint8 Id) const;
    // The last Count messages (3,000 at most) that went either way (lost ones too), one line each with
    // the time since the sampler was made, for the log of a failed transfer.
    std::string Story(std::size_t Count) const;
    // Waits (any thread but the transport's) until Pred holds, at most Ms.
    bool WaitFor(const std::function<bool()>& Pred, int Ms);

    // The standard's sample coding.
    static TBytes EncodeWord(qint16 Value);
    static qint16 DecodeWord(const quint8* Bytes);

private:
    void OnHeader(const TBytes& M);
    void OnPacket(const TBytes& M);
    void OnHandshake(quint8 Id, quint8 Packet);
    // A request arrived: whether the sampler answers it (RequestsAnswered).
    bool TakeRequest();
    void RunDump(TBytes Header, int Packets);
    // The dump thread: the next handshake (id, packet) until Deadline, or until Wait after the last
    // message heard (WaitRestartsOnAnyMessage) when that is later; false when the wait ran out.
    bool NextHandshake(std::pair<quint8, quint8>& Handshake, std::chrono::steady_clock::time_point Deadline,
                       std::chrono::milliseconds Wait);
    void SendPacket(int Index, bool Corrupt);
    void EndDump();
    // The transport's thread: answers a header or packet After from now (plus the answer delay, in
    // the order of the answers); Lose: lost on the link.
    void Answer(quint8 Id, quint8 Packet, std::chrono::milliseconds After = std::chrono::milliseconds(0),
                bool Lose = false);
    // The transport's thread: a time between From and To.
    std::chrono::milliseconds Draw(std::chrono::milliseconds From, std::chrono::milliseconds To);
    // Transmits Message at Due, from a thread of the sampler's own; Lose: lost on the link.
    void Later(std::chrono::steady_clock::time_point Due, TBytes Message, bool Lose);
    void RunLater();
    // Everything the sampler sends goes through here, and may be lost on the way.
    void Transmit(const TBytes& Message);
    // Counts Message going Way; true when the link loses it.
    bool Lost(TWay Way, const TBytes& Message);
    TBytes Field(quint32 Value, int Bytes) const;
    void Note(TWay Way, const TBytes& Message, bool Lost);

    const quint8 FChannel;
    std::function<void(const TBytes&)> FTransmit;
    std::mutex FTransmitMutex;  // one message at a time onto the transport, from any thread

    // Of the messages that go Way with sub-id SubId (and packet number Number, unless -1): Pass go,
    // then Count are lost.
    struct TScriptedLoss {
        TWay Way;
        quint8 SubId;
        int Number;
        int Pass;
        int Count;
    };
    std::mutex FLossMutex;  // guards the loss script and counts
    std::vector<TScriptedLoss> FScript;
    int FPassed[2] = {0, 0};  // messages so far each way

    mutable std::mutex FMutex;
    std::condition_variable FChanged;
    std::vector<TBytes> FHeard;
    std::map<int, TSample> FSamples;
    // The dump being received.
    int FReceiving = -1;
    int FPacketsTaken = 0;
    bool FNakGiven = false;
    // The dump being sent, by FDumper.
    int FSending = -1;
    bool FCorruptGiven = false;
    bool FStopDump = false;
    std::deque<std::pair<quint8, quint8>> FHandshakes;  // for the dump thread
    std::chrono::steady_clock::time_point FHeardAt;     // the last message on the sampler's channel
    std::thread FDumper;
    // Receiving, on the transport's thread: the draws of late answers, and when the latest goes.
    quint32 FDraw = 1;
    std::chrono::steady_clock::time_point FLastAnswerDue;

    // Messages to transmit later, by FLaterThread (started on first use).
    struct TLater {
        std::chrono::steady_clock::time_point Due;
        TBytes Message;
        bool Lose;
    };
    std::mutex FLaterMutex;
    std::condition_variable FLaterChanged;
    std::vector<TLater> FLater;
    bool FLaterStop = false;
    std::thread FLaterThread;

    // What went either way, newest last, for Story.
    mutable std::mutex FStoryMutex;
    std::deque<std::string> FStory;
    const std::chrono::steady_clock::time_point FMade = std::chrono::steady_clock::now();
};
