/*
 * Receives a Sample Dump into FStore and answers it. Receive sorts each arriving message by
 * sub-id; TakePacket stores the packet expected next, and AnswerTaken picks its WAIT, ACK and
 * extra NAK. Every answer is queued in FOutbox through Answer with the time it is due, and Advance
 * later hands out those whose time has come. Because Answer never lets a due time fall before an
 * earlier one, the outbox stays in time order, so Advance and NextWake read only its front. Delays
 * come from FRandom, seeded from the options, so a seed gives the same run each time.
 */
#include "tests/peers/sdssim/SimReceivingSampler.h"

#include "tests/peers/sdssim/SimSdsWire.h"

#include <algorithm>

TSimReceivingSampler::TSimReceivingSampler(TSimReceiverOptions Options)
    : FOptions(std::move(Options)), FRandom(FOptions.Seed)
{
}

quint32 TSimReceivingSampler::WordsTaken() const
{
    // The last packet may be only partly filled, so packets times 40 can pass the length: 100
    // words with 3 packets taken gives 120, clamped to 100.
    return std::min(FWords, quint32(FTaken) * simsds::WordsPerPacket);
}

TSimMs TSimReceivingSampler::Draw(TSimMs From, TSimMs To)
{
    // An inclusive range: From 30, To 80 gives 30 plus 0..50. When To <= From, no number is drawn,
    // so the sequence of later draws is unchanged.
    return To <= From ? From : From + TSimMs(FRandom() % quint32(To - From + 1));
}

void TSimReceivingSampler::Answer(quint8 Id, int Number, TSimMs Due)
{
    // Lifting Due to the latest due time given keeps FOutbox sorted. The packet number is cut to 7
    // bits.
    FLastDue = std::max(FLastDue, Due);
    FOutbox.push_back({FLastDue, simsds::MakeHandshake(simsds::TId(Id), FOptions.Channel, quint8(Number & 0x7F))});
}

void TSimReceivingSampler::Receive(const TBytes& Message, TSimMs Now)
{
    // A message on another channel, or not framed as Sample Dump, gets id 0 and is ignored.
    switch (simsds::IdOf(Message, FOptions.Channel)) {
    case simsds::Header: {
        const quint32 Words = simsds::HeaderWords(Message);
        // A header giving no words or too many gets no answer at all.
        if (Words == 0 || Words > simsds::MaxWords)
            return;
        // NAKed headers are counted too: with NakHeaders 2, the third header is the first one
        // taken.
        if (++FHeaders <= FOptions.NakHeaders) {
            Answer(simsds::Nak, 0, Now + Draw(FOptions.AnswerDelayFrom, FOptions.AnswerDelayTo));
            return;
        }
        // A header repeated before any packet, with the same length, keeps the store; any other
        // header starts a fresh sample of zeros.
        if (!FReceiving || FTaken > 0 || Words != FWords) {
            FWords = Words;
            FPackets = simsds::PacketsOf(Words);
            FTaken = 0;
            FStore.assign(Words, 0);
        }
        FReceiving = true;
        FCancelled = false;
        const TSimMs Delay = Draw(FOptions.AnswerDelayFrom, FOptions.AnswerDelayTo);
        FHeld += Delay;
        Answer(simsds::Ack, 0, Now + Delay);
        break;
    }
    case simsds::Packet:
        if (!FReceiving)
            break;
        // Until the answer to the last packet goes, packets are counted as dropped and get no
        // answer.
        if (Now < FStoringUntil)
            ++FDropped;
        else
            TakePacket(Message, Now);
        break;
    case simsds::Cancel:
        FReceiving = false;
        FCancelled = true;
        // Answers queued but not yet handed out are thrown away too; the stored words stay.
        FOutbox.clear();
        break;
    default:
        break;
    }
}

void TSimReceivingSampler::TakePacket(const TBytes& Message, TSimMs Now)
{
    const int Number = simsds::NumberOf(Message);
    // Packet numbers wrap at 128, so the 130th packet taken expects number 2.
    const int Expected = FTaken & 0x7F;
    const TSimMs Due = Now + Draw(FOptions.AnswerDelayFrom, FOptions.AnswerDelayTo);
    if (FTaken < FPackets && Number == Expected) {
        if (!simsds::PacketIntact(Message)) {
            Answer(simsds::Nak, Expected, Due);
            return;
        }
        qint16 Words[simsds::WordsPerPacket];
        simsds::PacketWords(Message, Words);
        const quint32 First = quint32(FTaken) * simsds::WordsPerPacket;
        for (quint32 i = 0; i < simsds::WordsPerPacket && First + i < FWords; ++i)
            FStore[First + i] = Words[i];
        AnswerTaken(FTaken++, Now);
        return;
    }
    // A number among the 64 before the one expected is a copy: with FTaken 130, number 1 gives
    // (129 - 1) & 0x7F = 0, a copy of packet 129; number 3 gives 126, so it is answered with a NAK
    // of 2.
    const bool Copy = FTaken > 0 && ((FTaken - 1 - Number) & 0x7F) < 64;
    if (Copy) {
        if (!FOptions.IgnoresCopies)
            Answer(simsds::Ack, Number, Due);
    } else if (FTaken < FPackets) {
        Answer(simsds::Nak, Expected, Due);
    }
}

void TSimReceivingSampler::AnswerTaken(int Index, TSimMs Now)
{
    // The last packet's answer is delayed further, and FStoringUntil makes Receive drop packets
    // until it goes.
    const bool Last = Index == FPackets - 1;
    TSimMs Due = Now + Draw(FOptions.AnswerDelayFrom, FOptions.AnswerDelayTo);
    if (Last) {
        Due += Draw(FOptions.LastAnswerFrom, FOptions.LastAnswerTo);
        FStoringUntil = Due;
    } else if (FOptions.WaitEvery > 0 && (Index + 1) % FOptions.WaitEvery == 0) {
        Answer(simsds::Wait, Index, Due);
        Due += Draw(FOptions.WaitHoldFrom, FOptions.WaitHoldTo);
    }
    FHeld += Due - Now;
    // One behind: packet 0 gets no ACK of its own; packet n ACKs n - 1, and the last also ACKs
    // itself.
    if (!FOptions.AcksOneBehind)
        Answer(simsds::Ack, Index, Due);
    else {
        if (Index > 0)
            Answer(simsds::Ack, Index - 1, Due);
        if (Last)
            Answer(simsds::Ack, Index, Due);
    }
    if (!Last && FOptions.NakAfterAckEvery > 0 && (Index + 1) % FOptions.NakAfterAckEvery == 0)
        Answer(simsds::Nak, Index, Due + FOptions.NakAfterAckDelay);
}

std::vector<TSimParty::TBytes> TSimReceivingSampler::Advance(TSimMs Now)
{
    std::vector<TBytes> Out;
    while (!FOutbox.empty() && FOutbox.front().At <= Now) {
        Out.push_back(std::move(FOutbox.front().Message));
        FOutbox.pop_front();
    }
    return Out;
}

TSimMs TSimReceivingSampler::NextWake() const
{
    return FOutbox.empty() ? SimNever : FOutbox.front().At;
}
