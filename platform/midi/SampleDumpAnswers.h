#pragma once
// The MIDI Sample Dump handshakes a JACK process cycle can give itself (MidiAnswerRule.h), so that a
// packet's handshake costs the cycles of the messages and not also the wait for a thread:
// - sending: the packet after the one sent goes out in the cycle that brings the ACK of exactly
//   that one. Any other handshake (NAK, WAIT, CANCEL, an ACK of another packet) leaves it unsent
//   and ends the arm: the sender decides on it as it would without;
// - receiving: a data packet that arrives whole with a good checksum, numbered as the one expected
//   next, is acknowledged in the cycle it arrived, and the next one is then expected, for as many
//   packets as the receiver said; any other message of the dump ends it.
//
// An arm holds only for what the arming thread has seen: it names the count of the input's
// messages it has taken (TMyMidiEvent::Ordinal + 1 of the last one), and takes only when no later
// message has arrived meanwhile. So the rule answers the first message after that one exactly as the
// arming thread would, and the rule and its user never disagree on what came before it. Every
// message the rule answered is still handed to the user (TMyMidiEvent::Answered), who must not
// answer it again.
//
// Threads: Reset before the rule is set on an input; ArmPacket and Disarm from one thread (a
// sender), or ArmAcknowledge and Disarm from one thread (the input's reader); Stop from any; Answer on
// the delivery thread. No lock: one atomic word holds the state.

#include "platform/midi/MidiAnswerRule.h"
#include "platform/midi/SampleDumpWire.h"

#include <array>
#include <atomic>
#include <cstdint>

namespace plat {

class SampleDumpAnswers final : public MidiAnswerRule {
public:
    // A data packet: F0 7E cc 02 pp, 120 data bytes, checksum, F7.
    static constexpr std::size_t PacketBytes = SampleDumpPacketBytes;
    // Packets one arm may acknowledge.
    static constexpr quint32 MaxAcknowledged = (1u << 17) - 1;

    // The device channel cc of the dump's messages; forgets every arm and what was seen.
    void Reset(quint8 Channel);

    // Sending: Packet (a whole message of at most PacketBytes) goes out in the cycle that brings an
    // ACK of the packet numbered Trigger, when that is the first handshake after the Seen-th message.
    // False, with nothing armed, when more messages than Seen have arrived, or something is still
    // armed or went without Disarm.
    bool ArmPacket(quint64 Seen, quint8 Trigger, const quint8* Packet, std::size_t Length);
    // Ends an arm of either kind; true when the armed packet went out (since the last Disarm).
    bool Disarm();
    // Ends any arm and answers nothing more, whatever is armed after, until Reset (the transfer has
    // ended or failed). Any thread.
    void Stop();

    // Receiving: from the message after the Seen-th, acknowledges packets numbered Next, Next + 1
    // ... (modulo 128) as they arrive, Count of them at most (0: none). False when more messages than
    // Seen have arrived (the arm does not take).
    bool ArmAcknowledge(quint64 Seen, quint8 Next, quint32 Count);

    bool Answer(const quint8* Bytes, std::size_t Length, quint64 Ordinal, MidiImmediateOutput& Output) override;

private:
    enum TKind : quint8 { None, Packet, Firing, Fired, Acknowledge, Stopped };
    struct TState {
        quint32 Seen = 0;  // the count of messages seen, modulo 2^32
        bool Known = false;  // Seen holds; before the first message it does not
        TKind Kind = None;
        quint8 Number = 0;  // the ACK's packet that sends the packet; the packet expected next
        quint32 Count = 0;  // packets still to acknowledge
    };
    static std::uint64_t Pack(const TState& State);
    static TState Unpack(std::uint64_t Word);

    bool OnChannel(const quint8* Bytes, std::size_t Length) const;

    std::atomic<std::uint64_t> FState{0};
    quint8 FChannel = 0;
    // The armed packet: written only while nothing is armed, read by the delivery thread while it
    // fires.
    std::array<quint8, PacketBytes> FPacket{};
    std::size_t FPacketLength = 0;
};

}  // namespace plat
