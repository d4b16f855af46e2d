/*
 * Sends a Sample Dump of FOptions.Sound when asked by a request or by StartDump. Receive only sets
 * flags and indexes (FStartDue, FHeaderDue, FNextDue, FHolding, FResend, FNext), and Advance acts
 * on them in a fixed order: a new dump, the header again, the next packet, a timeout, streaming.
 * Send collects each message in FOut and moves FWireFreeUs on to model the sampler's own port, so
 * each deadline counts from when the last byte has left. The state goes from Idle to HeaderSent,
 * then PacketSent or Streaming, and back to Idle through EndDump. NextWake answers 0 while a flag
 * is set, so the run loop calls Advance at once.
 */
#include "tests/peers/sdssim/SimSendingSampler.h"

#include "tests/peers/sdssim/SimSdsWire.h"

#include <algorithm>

TSimSendingSampler::TSimSendingSampler(TSimSenderOptions Options)
    : FOptions(std::move(Options)), FPackets(simsds::PacketsOf(quint32(FOptions.Sound.size())))
{
}

void TSimSendingSampler::StartDump()
{
    if (!Dumping())
        FStartDue = true;
}

int TSimSendingSampler::IndexOf(quint8 Number, int From, int To) const
{
    // Searches from To down, so the latest index with that 7-bit number wins: number 3 from 0 to
    // 200 gives 131, not 3.
    for (int i = To; i >= std::max(From, 0); --i)
        if ((i & 0x7F) == Number)
            return i;
    return -1;
}

void TSimSendingSampler::Receive(const TBytes& Message, TSimMs Now)
{
    const quint8 Id = simsds::IdOf(Message, FOptions.Channel);
    if (Id == 0)
        return;
    if (Id == simsds::Request) {
        // Only the first request is answered, unless AnswersLaterRequests allows one within
        // LaterRequestWindow after the last dump ended.
        const bool Answers = FDumps == 0 || (FOptions.AnswersLaterRequests && Now - FEndedAt <= LaterRequestWindow);
        if (simsds::RequestedNumber(Message) == FOptions.SampleNumber && !Dumping() && Answers)
            FStartDue = true;
    }
    if (FState == TState::Idle)
        return;

    const TSimMs Wait = FState == TState::HeaderSent ? FOptions.HeaderWait : FOptions.PacketWait;
    // The wait starts again only after a WAIT, or on any message with WaitRestarts; otherwise the
    // deadline set at sending stands.
    if (FHolding || FOptions.WaitRestarts)
        FDeadline = Now + Wait;
    FHolding = false;

    const quint8 Number = simsds::NumberOf(Message);
    switch (Id) {
    case simsds::Cancel:
        EndDump(Now);
        break;
    case simsds::Wait:
        FHolding = true;
        break;
    case simsds::Ack:
        if (FState == TState::HeaderSent) {
            // Unless GoOn is AnyAck, only an ACK of 0 answers the header.
            if (FOptions.GoOn == TSimSenderOptions::TGoOn::AnyAck || Number == 0) {
                FOpen = false;
                FNextDue = true;
            }
            break;
        }
        if (FOptions.GoOn == TSimSenderOptions::TGoOn::AckOfPacketSent && Number != (FLastSent & 0x7F))
            break;
        // Once a timeout has opened the loop under OpenAfterTimeout, ACKs no longer drive the
        // sending; streaming goes on.
        if (FOpen && FOptions.OpenAfterTimeout)
            break;
        FOpen = false;
        if (AllSent())
            EndDump(Now);
        else
            FNextDue = true;
        break;
    case simsds::Nak:
        if (FState == TState::HeaderSent) {
            FHeaderDue = true;
            break;
        }
        switch (FOptions.AfterNak) {
        case TSimSenderOptions::TAfterNak::ResendLast:
            // The last packet sent goes again, whatever number the NAK names.
            FResend = FLastSent;
            FNextDue = true;
            break;
        case TSimSenderOptions::TAfterNak::NamedInWindow:
            // Resent only when the named number is among the NakWindow packets before FNext; else
            // the NAK is ignored.
            if (const int Index = IndexOf(Number, FNext - NakWindow, FNext - 1); Index >= 0) {
                FResend = Index;
                FNextDue = true;
            }
            break;
        case TSimSenderOptions::TAfterNak::CountedBack:
            if (FLastSent >= 0) {
                // The distance back, mod 128: last sent 130 and number 127 give 3, so sending goes
                // on from 127. A distance reaching before packet 0 is ignored.
                const int Back = (FLastSent - Number) & 0x7F;
                if (Back <= FLastSent) {
                    FNext = FLastSent - Back;
                    FResend = -1;
                    FNextDue = true;
                }
            }
            break;
        case TSimSenderOptions::TAfterNak::NamedAndAfter:
            // Goes back to the latest packet carrying that number among the 64 before FNext, and
            // sends on from there.
            if (const int Index = IndexOf(Number, FNext - 64, std::min(FNext, FPackets - 1)); Index >= 0) {
                FNext = Index;
                FResend = -1;
                FNextDue = true;
            }
            break;
        }
        break;
    default:
        break;
    }
}

TSimMs TSimSendingSampler::Send(const TBytes& Message, int Index, TSimMs Now)
{
    FOut.push_back(Message);
    FSent.push_back(Index);
    // The port stays busy until earlier bytes have left, so messages sent at one moment queue: a
    // 127-byte packet takes 40,640 us.
    FWireFreeUs = std::max(FWireFreeUs, Now * 1000) + simsds::WireMicros(Message.size());
    return WireFree();
}

void TSimSendingSampler::SendHeader(TSimMs Now)
{
    const TBytes Header = simsds::MakeHeader(FOptions.Channel, FOptions.SampleNumber, FOptions.PeriodNs,
                                             quint32(FOptions.Sound.size()));
    Send(Header, -1, Now);
    if (FOptions.HeaderTwice)
        Send(Header, -1, Now);
    FState = TState::HeaderSent;
    FDeadline = WireFree() + FOptions.HeaderWait;
}

void TSimSendingSampler::SendNext(TSimMs Now)
{
    if (AllSent()) {
        EndDump(Now);
        return;
    }
    // A pending resend comes first; FNext moves on only for a packet not sent before.
    const int Index = FResend >= 0 ? FResend : FNext++;
    FResend = -1;
    const int First = Index * simsds::WordsPerPacket;
    const int Count = std::min(simsds::WordsPerPacket, int(FOptions.Sound.size()) - First);
    const TBytes Packet = simsds::MakePacket(FOptions.Channel, quint8(Index & 0x7F), FOptions.Sound.data() + First, Count);
    Send(Packet, Index, Now);
    if (FOptions.PacketsTwice)
        Send(Packet, Index, Now);
    FLastSent = Index;
    // Only in open mode is the next packet sent without an answer; the last packet always waits as
    // PacketSent.
    FState = FOpen && !AllSent() ? TState::Streaming : TState::PacketSent;
    FDeadline = WireFree() + FOptions.PacketWait;
}

void TSimSendingSampler::EndDump(TSimMs Now)
{
    FState = TState::Idle;
    FEndedAt = Now;
    FHeaderDue = FNextDue = FHolding = false;
}

std::vector<TSimParty::TBytes> TSimSendingSampler::Advance(TSimMs Now)
{
    FOut.clear();
    if (FStartDue) {
        FStartDue = false;
        ++FDumps;
        FNext = 0;
        FResend = FLastSent = -1;
        FOpen = FHolding = FNextDue = FHeaderDue = false;
        SendHeader(Now);
    }
    if (FHeaderDue) {
        FHeaderDue = false;
        SendHeader(Now);
    }
    if (FNextDue) {
        FNextDue = false;
        SendNext(Now);
    }
    // On a timeout after the header the loop always opens; after a packet it opens only with
    // OpenAfterTimeout, else the next packet goes and is waited for again. Once all are sent,
    // SendNext ends the dump.
    if (!FHolding && (FState == TState::HeaderSent || FState == TState::PacketSent) && Now >= FDeadline) {
        if (FState == TState::HeaderSent || FOptions.OpenAfterTimeout)
            FOpen = true;
        SendNext(Now);
    }
    // Streaming: the next packet goes as soon as the port is free.
    if (!FHolding && FState == TState::Streaming && Now >= WireFree())
        SendNext(Now);
    return std::move(FOut);
}

TSimMs TSimSendingSampler::NextWake() const
{
    if (FStartDue || FHeaderDue || FNextDue)
        return 0;
    if (FState == TState::Idle || FHolding)
        return SimNever;
    if (FState == TState::Streaming)
        return WireFree();
    return FDeadline;
}
