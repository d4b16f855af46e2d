#pragma once
// TMidiSend: the Sample Dump sender thread. Sends the header and the data packets of the segment
// the driver's segment reader has begun, and CANCEL when the transfer was aborted. Created, started
// and, at its completion, ended by TSDSDriver.
//
// The handshakes follow the Sample Dump Standard, so that a lost, late or repeated message costs
// time, never the transfer:
// - the header waits HeaderTimeout for an answer, and goes again every quarter of it meanwhile;
//   with none the sampler is taken to listen without handshakes and the packets go out as the port
//   takes them (open loop), until it answers after all; the ACKs of the header's copies that come
//   after the packets began are no answers to packet 0 (which the sampler may not have);
// - a packet waits for its ACK until its wire time, the port's latency and PacketReplyTime have
//   passed; with none it goes again, PacketTries times in all, and then the next packet goes (a
//   receiver whose ACKs were lost may ignore copies), up to ScanPackets from the first packet not
//   acknowledged (one more each time round), and then that one again (a receiver that missed it may
//   ignore the packets after it); an ACK of an older packet is late and changes nothing; an ACK
//   confirms the packets before it too; packet 0 counts as not acknowledged here until a later
//   packet is, since a link that delivers the header's ACK twice makes the copy look like its ACK;
// - a NAK sends the packet it names again, also one sent earlier (the packets from there on go
//   again), unless the sampler has acknowledged it (a late NAK); more than MaxNaks NAKs without
//   progress fail the send;
// - a WAIT holds the header or packet until the next message; when nothing comes for SilenceLimit
//   (the answer after the WAIT may have been lost) it goes again, or the packet after it (a sampler
//   that took it may ignore copies), PacketTries times at most, and the hold fails the send HoldLimit
//   after its first WAIT;
// - a sampler that answered the header and then for SilenceLimit gives no ACK of a new packet, asks
//   for none again and holds nothing fails the send, with a text that says what it did instead;
// - the last packet, with every packet before it acknowledged, goes again on each time-out for as
//   long (the sampler may store the sound before it answers);
// - a send whose last packet the sampler acknowledged is complete; one whose packets the sampler
//   acknowledged up to the last but one is done, with a notice, after that silence (a lost last ACK
//   and a sampler that stopped look the same). An open-loop send is done with a notice unless the
//   sampler acknowledged every packet.

#include "platform/threads/Thread.h"
#include "sampler/SampleDumpLink.h"
#include "sampler/SampleDumpMessages.h"

#include <deque>

class TSDSDriver;

class TMidiSend : public plat::TThread {
public:
    explicit TMidiSend(TSDSDriver& Driver) : FDriver(Driver) {}

protected:
    void Execute() override;

private:
    using TClock = TSampleDumpLink::TClock;

    // False when the transfer was aborted or failed.
    bool SendHeader(const sds::TMessage& Header);
    bool SendPackets();
    // Packet Index (from 0), built from the reader when it is the next one, else from the packets
    // kept for resending.
    const sds::TMessage& Packet(quint32 Index);
    // Index of the packet numbered Number among those still kept, up to Newest; -1 when none.
    qint64 KeptPacket(quint8 Number, quint32 Newest) const;
    // The index of the newest packet sent.
    quint32 Newest() const { return FSent; }
    // The packet after Sent goes out in the cycle that brings the ACK of Sent, where the input's
    // process cycle answers (SampleDumpAnswers.h); Disarm takes the arm back and notes the packet
    // when it went.
    void ArmNext(quint32 Sent);
    void Disarm();
    // Sends Message, then waits until the port has taken it (open loop).
    bool SendUnanswered(const sds::TMessage& Message);

    // A WAIT's hold of the message last sent.
    struct THold {
        bool Held = false;
        TClock::time_point Since;  // the first WAIT
        int Resends = 0;
    };
    // A WAIT came: the deadline of the wait for the next message.
    TClock::time_point Waited(THold& Hold) const;
    // Nothing came by the deadline of a hold: Message goes again, or every other time After when
    // given (PacketTries messages at most in one hold), and Deadline moves on; false when the hold
    // has lasted HoldLimit (the send then fails) or the message could not go.
    bool HoldOn(THold& Hold, const sds::TMessage& Message, const sds::TMessage* After, TClock::time_point& Deadline);
    TClock::time_point ReplyDeadline(const sds::TMessage& Message) const;
    // Reply is the ACK of a copy of the header still owed before packet 0 was acknowledged: it is
    // taken (true) and answers no packet.
    bool HeaderAnswer(const TSampleDumpLink::TReply& Reply, qint64 Acknowledged);

    TSDSDriver& FDriver;
    quint32 FFrames = 0;
    quint32 FPackets = 0;
    bool FOpenLoop = false;
    // The packets last built, for NAKs of packets sent earlier: FKept[0] is packet FKeptFrom.
    std::deque<sds::TMessage> FKept;
    quint32 FKeptFrom = 0;
    quint8 FNumber = 0;  // the number of the packet last sent
    int FHeaderAcksOwed = 0;  // ACKs the sampler may still send for copies of the header
    quint32 FSent = 0;
    qint64 FArmed = -1;  // the packet armed
    qint64 FWent = -1;   // a packet that went so and that the send has not reached yet
    quint64 FSeen = 0;   // the input's events up to the last answer taken
};
