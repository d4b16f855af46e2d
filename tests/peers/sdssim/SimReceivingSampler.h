#pragma once
// A simulated sampler that takes a Sample Dump into its memory and keeps what it stored. A pure object
// on the simulated clock.
//
// As the standard has it: a header is answered with ACK (a header again before any packet with ACK
// again; after packets, it starts a new sample); the packet expected next, with a right checksum, is
// stored and answered with ACK; a damaged one and one out of order get a NAK of the packet expected;
// a CANCEL ends the dump, and what arrived stays stored. Packets are taken only in order.
//
// The ways samplers differ in their answers are options: how late they answer, which ACK they send,
// what they do with a copy of a packet they took, and answers the standard does not ask for.

#include "tests/peers/sdssim/SimParty.h"

#include <deque>
#include <random>
#include <vector>

struct TSimReceiverOptions {
    quint8 Channel = 0;
    // The ACK of packet n goes when n + 1 has been taken; the last packet's ACK at once.
    bool AcksOneBehind = false;
    // Every answer goes a time between these two late (drawn for each).
    TSimMs AnswerDelayFrom = 0;
    TSimMs AnswerDelayTo = 0;
    // The last packet's answer goes that much later still: the sampler stores the sound first, and
    // answers nothing meanwhile.
    TSimMs LastAnswerFrom = 0;
    TSimMs LastAnswerTo = 0;
    // Every WaitEvery-th packet taken is answered with a WAIT, and its ACK follows a time between
    // these two later (0: none).
    int WaitEvery = 0;
    TSimMs WaitHoldFrom = 500;
    TSimMs WaitHoldTo = 1500;
    // The first this many headers are answered with a NAK and not taken.
    int NakHeaders = 0;
    // A copy of a packet already taken gets no answer; else it is answered with an ACK of it.
    bool IgnoresCopies = false;
    // Every NakAfterAckEvery-th packet taken (not the last) also gets a NAK, NakAfterAckDelay after its ACK.
    int NakAfterAckEvery = 0;
    TSimMs NakAfterAckDelay = 5;
    quint32 Seed = 1;
};

class TSimReceivingSampler : public TSimParty {
public:
    explicit TSimReceivingSampler(TSimReceiverOptions Options);

    void Receive(const TBytes& Message, TSimMs Now) override;
    std::vector<TBytes> Advance(TSimMs Now) override;
    TSimMs NextWake() const override;

    // The sample being or last received, as stored: its first WordsTaken words arrived.
    const std::vector<qint16>& Stored() const { return FStore; }
    quint32 WordsTaken() const;
    bool Complete() const { return FHeaders > 0 && FPackets > 0 && FTaken == FPackets; }
    bool Cancelled() const { return FCancelled; }
    // How long the sampler held the dump on purpose so far: the delays of its answers to the headers
    // and packets it took (late answers, the last packet's, WAITs).
    TSimMs Held() const { return FHeld; }
    // Packets that arrived while the sampler stored the sound, and that it dropped unanswered.
    int Dropped() const { return FDropped; }

private:
    void TakePacket(const TBytes& Message, TSimMs Now);
    void AnswerTaken(int Index, TSimMs Now);
    // Answer Id naming Number goes at Due, and never before an answer given earlier.
    void Answer(quint8 Id, int Number, TSimMs Due);
    TSimMs Draw(TSimMs From, TSimMs To);

    TSimReceiverOptions FOptions;
    std::mt19937 FRandom;
    struct TDue {
        TSimMs At;
        TBytes Message;
    };
    std::deque<TDue> FOutbox;
    TSimMs FLastDue = 0;
    TSimMs FStoringUntil = -1;

    bool FReceiving = false;
    int FHeaders = 0;
    quint32 FWords = 0;
    int FPackets = 0;
    int FTaken = 0;
    std::vector<qint16> FStore;
    bool FCancelled = false;
    TSimMs FHeld = 0;
    int FDropped = 0;
};
