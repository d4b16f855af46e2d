#pragma once
// A simulated SMDI sampler on the SCSI bus, written from the public SMDI description: a processor
// device that takes SMDI messages with SCSI SEND (0A) and hands its answer out with RECEIVE (08).
//
// What it follows from the description: every message begins "SMDI", a 2-byte message id, a 2-byte
// sub-id and a 3-byte count of the bytes that follow, all numbers most significant byte first.
// Master Identify is answered with Slave Identify; a Sample Header Request with the Sample Header
// (its name field as long as the name) or, for a number it holds nothing under, with Message Reject.
// A sample from the master: its Sample Header is answered with Begin Sample Transfer Acknowledge
// carrying the packet length the sampler grants; the master's Begin Sample Transfer (with a packet
// length no larger) with Send Next Packet 0; each Data Packet n with Send Next Packet n + 1, and the
// last one with End of Procedure. A sample to the master: its Begin Sample Transfer is answered with
// the Acknowledge granting at most the length asked for; each Send Next Packet n with Data Packet n
// (granted length, the last one shorter), and a Send Next Packet past the end with End of Procedure.
// Abort Procedure from the master ends the procedure and is acknowledged (ACK); an unknown message or
// one out of place gets Message Reject. When busy, it answers Wait and holds its answer back until
// TEST UNIT READY no longer reports BUSY. The sample length counts words of one channel; data are
// the words as they travel (big-endian, channels interleaved).
//
// It reaches the code under test only through command blocks and data bytes of the simulated bus.
// Commands run on the command layer's worker; every member takes the peer's lock, so a test may read
// the store and the log while a chain runs.

#include "tests/peers/scsi/StandardTarget.h"

#include <QByteArray>
#include <QtGlobal>

#include <functional>
#include <map>
#include <mutex>
#include <vector>

namespace ScsiPeers {

struct TSmdiStoredSample {
    quint8 Bits = 16;
    quint8 Channels = 1;
    quint32 Period = 22676;    // ns
    quint32 Words = 0;         // per channel
    quint32 LoopStart = 0;
    quint32 LoopEnd = 0;
    quint8 LoopControl = 0x7F;
    quint16 PitchInteger = 60;
    quint16 PitchFraction = 0;
    QByteArray Name;
    // Set when it came as the key-zone form of the header (sub-id 1).
    bool KeyZone = false;
    quint8 RootKey = 0;
    quint8 LowKey = 0;
    quint8 HighKey = 0;
    QByteArray Data;
};

// The id and sub-id of a message the sampler received.
struct TSmdiMessageSeen {
    quint16 Id = 0;
    quint16 SubId = 0;
    friend bool operator==(const TSmdiMessageSeen&, const TSmdiMessageSeen&) = default;
};

enum class TSmdiFault {
    None,
    Wait,          // the first Begin Sample Transfer is answered with Wait; Argument polls then report BUSY
    AbortAt,       // packet Argument (from 0): answered with Abort Procedure (from the master), or sent as
                   // Abort Procedure (to the master)
    RejectPacket,  // Data Packet Argument (from 0) from the master is answered with Message Reject
    Grant,         // every Begin Sample Transfer Acknowledge grants Argument bytes
    PeriodZero,    // Sample Headers it sends carry the period 0
    HugeLength,    // Sample Headers it sends carry a length of 0xFFFFFFFF words
    UnknownId,     // its answer number Argument (from 1) carries the message id 0x0FFF
    FailedCommand, // SEND or RECEIVE number Argument (from 1) ends in CHECK CONDITION, without effect
    NotSmdi,       // a processor that knows no SMDI: takes SEND, answers RECEIVE with zero bytes of its own
    EveryNumber,   // every Sample Header Request is answered with a Sample Header: a number it holds
                   // nothing under gets a short sample named after the number
};

class TSmdiSampler : public TStandardTarget {
public:
    TSmdiSampler();

    // ---- the store ----
    void PutSample(quint32 Number, const TSmdiStoredSample& Sample);
    std::map<quint32, TSmdiStoredSample> Samples() const;
    // Longest packet the sampler grants (both directions). Default 32,768.
    void SetPacketLimit(quint32 Bytes);

    // ---- faults (counting starts when set) ----
    void SetFault(TSmdiFault Fault, quint32 Argument = 0);
    // Called (outside the lock) after each Data Packet the sampler takes (from the master) or hands out
    // (to the master), with its number; a test aborts from here.
    void SetPacketHook(std::function<void(quint32 Packet)> Hook);

    // ---- the log (every command block: Received()) ----
    std::vector<TSmdiMessageSeen> MessagesReceived() const;
    int HeaderRequests() const;                 // Sample Header Requests among them
    std::vector<int> DataPacketSizes() const;   // data bytes of each packet taken from the master
    int BusyPolls() const;                      // TEST UNIT READY answered with BUSY

protected:
    plat::TSimulatedScsiReply Other(std::span<const quint8> Cdb, std::span<const quint8> DataOut,
                                    std::size_t DataInRoom) override;
    quint8 TestUnitReadyStatus() override;

private:
    enum class TProcedure { None, FromMaster, ToMaster };

    void TakeMessage(const QByteArray& Message, quint32& HookPacket);
    void TakeSampleHeader(const QByteArray& Message);
    void TakeBeginTransfer(quint32 Number, quint32 PacketLength);
    void TakeDataPacket(quint32 Packet, const QByteArray& Data, quint32& HookPacket);
    void TakeSendNextPacket(quint32 Packet, quint32& HookPacket);
    void Answer(QByteArray Message);
    void Reject(quint16 Code, quint16 SubCode);
    quint32 DataBytes(const TSmdiStoredSample& Sample) const;
    QByteArray HeaderFor(quint32 Number, const TSmdiStoredSample& Sample) const;

    mutable std::mutex FLock;
    std::map<quint32, TSmdiStoredSample> FSamples;
    quint32 FPacketLimit = 32768;

    QByteArray FAnswer;           // handed out by the next RECEIVE
    bool FHasAnswer = false;
    QByteArray FHeldAnswer;       // the answer a Wait holds back
    int FBusyPollsLeft = 0;
    bool FWaitUsed = false;

    TProcedure FProcedure = TProcedure::None;
    quint32 FNumber = 0;
    TSmdiStoredSample FIncoming;  // from the master, until its last packet
    bool FHeaderAccepted = false; // a header from the master waits for its Begin Sample Transfer
    quint32 FGranted = 0;
    quint32 FPacketLength = 0;    // agreed by the Begin Sample Transfer
    quint32 FNextPacket = 0;
    quint32 FOffset = 0;          // data bytes moved so far

    TSmdiFault FFault = TSmdiFault::None;
    quint32 FArgument = 0;
    int FCommandsSinceFault = 0;
    int FAnswersSinceFault = 0;
    std::function<void(quint32)> FPacketHook;

    std::vector<TSmdiMessageSeen> FMessages;
    std::vector<int> FPacketSizes;
    int FBusyPolls = 0;
};

}  // namespace ScsiPeers
