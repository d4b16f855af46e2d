#pragma once
// A simulated MIDI link between the host (the program's side) and a sampler. Each way keeps the order
// of its messages and delivers each one when all of its bytes have crossed the wire (320 us a byte,
// one message after the other) plus that way's latency. It loses messages by a pattern:
// - EveryNth: every Every-th message of each way;
// - Random: each message with a chance of Percent per cent (drawn from Seed);
// - Burst: runs of consecutive messages, counted over both ways, as Bursts names them;
// - Header / HeaderAck: the first dump header, or the first ACK that answers a header;
// - LastPacket / LastAck: the first copy of the dump's last packet, or the first ACK of it;
// - Cancel: the first CANCEL, either way.
// The dump's last packet is the one the last header that passed gives, counted from 0 with the
// packet numbers' wrap at 128 undone.

#include "tests/peers/sdssim/SimClock.h"

#include <QtGlobal>

#include <deque>
#include <random>
#include <string>
#include <vector>

enum class TSimWay { ToSampler, FromSampler };

enum class TSimLoss { None, EveryNth, Random, Burst, Header, HeaderAck, LastPacket, LastAck, Cancel };

const char* SimLossName(TSimLoss Loss);

struct TSimLinkOptions {
    TSimMs LatencyToSampler = 1;
    TSimMs LatencyFromSampler = 1;
    TSimLoss Loss = TSimLoss::None;
    int Every = 50;
    int Percent = 0;
    struct TBurst {
        int First = 0;   // the ordinal of its first message over both ways, from 0
        int Length = 0;
    };
    std::vector<TBurst> Bursts;
    quint32 Seed = 1;
};

class TSimLink {
public:
    using TBytes = std::vector<quint8>;

    explicit TSimLink(const TSimLinkOptions& Options);

    // Puts Message on the wire going Way at Now (behind the messages still on it); answers when its
    // last byte has left the sending port. A lost message leaves the port too.
    TSimMs Send(TSimWay Way, TBytes Message, TSimMs Now);
    // The messages going Way that have arrived by Now, in order.
    std::vector<TBytes> Deliver(TSimWay Way, TSimMs Now);
    // The next arrival either way (SimNever when nothing is under way).
    TSimMs NextDue() const;

    int Losses() const { return FLosses; }
    // Every message lost: when it was sent, which way, its sub-id, whether it was the dump's last
    // packet or came after it had passed (the dump's tail, where a sender waits longer between
    // copies), and whether the last message to pass was a WAIT (the dump is held).
    struct TLost {
        TSimMs Sent;
        TSimWay Way;
        quint8 Id;
        bool AfterLast;
        bool Held;
    };
    const std::vector<TLost>& Lost() const { return FLost; }
    // Each message sent Way, in the order sent: when, and whether it was lost.
    struct TSent {
        TSimMs At;
        bool Lost;
    };
    const std::vector<TSent>& Sent(TSimWay Way) const { return FSent[int(Way)]; }
    // When a message last went Way (lost or not), -1 before the first.
    TSimMs LastSent(TSimWay Way) const { return FLastSent[int(Way)]; }
    // The last Count messages either way, one line each: time sent, way, what it was, whether it was lost.
    std::string Story(std::size_t Count) const;

private:
    struct TFlight {
        TSimMs Due;
        TBytes Message;
    };

    bool Lose(TSimWay Way, const TBytes& Message);
    int PacketIndex(quint8 Number);

    TSimLinkOptions FOptions;
    std::mt19937 FRandom;
    std::deque<TFlight> FFlights[2];
    qint64 FWireFreeUs[2] = {0, 0};
    TSimMs FLastSent[2] = {-1, -1};
    int FCount[2] = {0, 0};
    int FOrdinal = 0;
    int FLosses = 0;
    std::vector<TLost> FLost;
    std::vector<TSent> FSent[2];

    // What the dump looks like as it passes, for the patterns that pick one message.
    int FLastIndex = -1;         // the dump's last packet, from the last header
    int FHighest = -1;           // the highest packet index seen since that header
    int FHeaderWay = -1;         // the way the last header went; the other way answers it
    bool FHeaderAnswerDue = false;
    bool FLastPassed = false;    // the last packet passed; its ACK is due the other way
    bool FInTail = false;        // the message last sent is the last packet, or came after it
    bool FHeld = false;          // the last message to pass was a WAIT
    bool FDone = false;          // the one message of a single-loss pattern is lost

    struct TNote {
        TSimMs Sent;
        TSimWay Way;
        bool Lost;
        TBytes Message;
    };
    std::deque<TNote> FStory;
};
