/*
 * Lets a MIDI input's delivery thread answer sample-dump handshakes itself. It either sends a
 * pre-armed packet when the matching handshake arrives, or acknowledges a run of expected data
 * packets. All state shared with the arming thread lives in one 64-bit atomic word, changed only
 * by compare-exchange. Seen holds the ordinal of the next message due, so an arm takes only if its
 * caller has seen every message so far. While the packet goes out, Kind is Firing: Disarm and Stop
 * spin, and only Answer leaves it.
 */
#include "platform/midi/SampleDumpAnswers.h"

#include <algorithm>
#include <cstring>
#include <thread>

namespace plat {

std::uint64_t SampleDumpAnswers::Pack(const TState& State)
{
    // Seen uses bits 0–31 and Known bit 32. Kind uses bits 33–35 and Number bits 36–42. Count
    // starts at bit 43, masked by MaxAcknowledged.
    return std::uint64_t(State.Seen) | std::uint64_t(State.Known) << 32 | std::uint64_t(State.Kind & 0x7) << 33
           | std::uint64_t(State.Number & 0x7F) << 36 | std::uint64_t(State.Count & MaxAcknowledged) << 43;
}

SampleDumpAnswers::TState SampleDumpAnswers::Unpack(std::uint64_t Word)
{
    TState state;
    state.Seen = quint32(Word);
    state.Known = (Word >> 32 & 1) != 0;
    state.Kind = TKind(Word >> 33 & 0x7);
    state.Number = quint8(Word >> 36 & 0x7F);
    state.Count = quint32(Word >> 43 & MaxAcknowledged);
    return state;
}

void SampleDumpAnswers::Reset(quint8 Channel)
{
    FChannel = Channel;
    FPacketLength = 0;
    // Known is now false, so both arm calls fail until Answer has seen a message.
    FState.store(0);
}

bool SampleDumpAnswers::OnChannel(const quint8* Bytes, std::size_t Length) const
{
    // At least five bytes, so Answer can read Bytes[3] and Bytes[4].
    return Length >= 5 && Bytes[0] == 0xF0 && Bytes[1] == 0x7E && Bytes[2] == FChannel;
}

bool SampleDumpAnswers::ArmPacket(quint64 Seen, quint8 Trigger, const quint8* Packet, std::size_t Length)
{
    if (Length == 0 || Length > PacketBytes)
        return false;
    std::uint64_t word = FState.load();
    TState state = Unpack(word);
    // Refused if anything is armed, or if Answer has seen a message the caller has not. Ordinals
    // are compared in 32 bits.
    if (state.Kind != None || !state.Known || state.Seen != quint32(Seen))
        return false;
    // Nothing is armed, so the delivery thread does not read the packet now.
    std::memcpy(FPacket.data(), Packet, Length);
    FPacketLength = Length;
    state.Kind = TKind::Packet;
    state.Number = Trigger & 0x7F;
    // If Answer changed the word meanwhile, the exchange fails. The copied packet then stays
    // unarmed.
    return FState.compare_exchange_strong(word, Pack(state));
}

bool SampleDumpAnswers::Disarm()
{
    for (;;) {
        std::uint64_t word = FState.load();
        TState state = Unpack(word);
        if (state.Kind == Firing) {  // the delivery thread is putting the packet out: a moment
            std::this_thread::yield();
            continue;
        }
        // Stopped is never undone here.
        if (state.Kind == None || state.Kind == Stopped)
            return false;
        // True only when the packet actually went out.
        const bool fired = state.Kind == Fired;
        state.Kind = None;
        if (FState.compare_exchange_weak(word, Pack(state)))
            return fired;
    }
}

void SampleDumpAnswers::Stop()
{
    for (;;) {
        std::uint64_t word = FState.load();
        TState state = Unpack(word);
        if (state.Kind == Firing) {
            std::this_thread::yield();
            continue;
        }
        state.Kind = Stopped;
        if (FState.compare_exchange_weak(word, Pack(state)))
            return;
    }
}

bool SampleDumpAnswers::ArmAcknowledge(quint64 Seen, quint8 Next, quint32 Count)
{
    for (;;) {
        std::uint64_t word = FState.load();
        TState state = Unpack(word);
        // May replace an existing Acknowledge arm; a Count of 0 clears it.
        if (!state.Known || state.Seen != quint32(Seen) || (state.Kind != None && state.Kind != Acknowledge))
            return false;
        state.Kind = Count > 0 ? Acknowledge : None;
        state.Number = Next & 0x7F;
        state.Count = std::min(Count, MaxAcknowledged);
        if (FState.compare_exchange_weak(word, Pack(state)))
            return true;
    }
}

// The delivery thread. An arm holds for the message after the one it was given for: anything else
// (a message the rule was not shown) ends it.
bool SampleDumpAnswers::Answer(const quint8* Bytes, std::size_t Length, quint64 Ordinal, MidiImmediateOutput& Output)
{
    const bool dump = OnChannel(Bytes, Length);
    const quint8 kind = dump ? Bytes[3] : 0;
    const bool handshake = dump && Length == SampleDumpHandshakeBytes && Bytes[5] == 0xF7 && kind >= SampleDumpWaitId;
    // The acknowledgement echoes the received message's packet number.
    const quint8 ack[SampleDumpHandshakeBytes] = {0xF0, 0x7E, FChannel, SampleDumpAckId, quint8(dump ? Bytes[4] & 0x7F : 0), 0xF7};
    for (;;) {
        std::uint64_t word = FState.load();
        const TState state = Unpack(word);
        TState next = state;
        // Every message moves Seen on, answered or not, so an arm made on an older view fails.
        next.Seen = quint32(Ordinal + 1);
        next.Known = true;
        // False for the first message after Reset, or when the arm was made for another ordinal;
        // the arm then ends.
        const bool inStep = state.Known && state.Seen == quint32(Ordinal);
        bool fire = false;
        bool acknowledge = false;
        if (state.Kind == TKind::Packet) {
            // Messages that are no handshake leave the sender where it was.
            if (!inStep) {
                next.Kind = None;
            } else if (handshake) {
                // Any other handshake ends the arm. So does a number mismatch, or an Output
                // without room for the packet.
                fire = kind == SampleDumpAckId && Bytes[4] == state.Number && Output.Fits(FPacketLength);
                next.Kind = fire ? Firing : None;
            }
        } else if (state.Kind == Acknowledge) {
            // A WAIT, and messages that are not the dump's, leave the receiver where it was.
            if (!inStep) {
                next.Kind = None;
            } else if (dump && !(handshake && kind == SampleDumpWaitId)) {
                // Numbers wrap at 128, so after packet 127 the next expected is 0.
                acknowledge = kind == SampleDumpPacketId && Bytes[4] == state.Number && SampleDumpPacketIsSound(Bytes, Length)
                              && Output.Fits(SampleDumpHandshakeBytes);
                if (acknowledge) {
                    next.Number = (state.Number + 1) & 0x7F;
                    next.Count = state.Count - 1;
                }
                // From Count 2 and Number 5: packet 5 gives Number 6 and Count 1, then packet 6
                // gives Count 0 and None.
                if (next.Count == 0 || !acknowledge)
                    next.Kind = None;
            }
        }
        // On contention the answer is decided again from the fresh word.
        if (!FState.compare_exchange_weak(word, Pack(next)))
            continue;
        if (acknowledge)
            return Output.Send(ack, SampleDumpHandshakeBytes);
        if (!fire)
            return false;
        const bool sent = Output.Send(FPacket.data(), FPacketLength);
        // Only this thread leaves Firing.
        next.Kind = sent ? Fired : None;
        // A plain store is enough. While Kind is Firing, Disarm and Stop wait, and both arm calls
        // refuse.
        FState.store(Pack(next));
        return sent;
    }
}

}  // namespace plat
