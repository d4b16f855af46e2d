/*
 * Implements the simulated SMDI sampler as a SCSI target. The bytes of a SEND (0A) go through
 * Other into TakeMessage, which checks the 11-byte head and hands the message to a handler for its
 * id. Handlers leave their reply through Answer or Reject in the single FAnswer slot, and the next
 * RECEIVE (08) hands it out. A transfer in either direction is tracked in FProcedure, FNumber,
 * FNextPacket and FOffset, and moves on one packet per SEND. Faults chosen by SetFault are checked
 * inside the handlers and counted from the moment they are set. All state sits under FLock; the
 * packet hook is copied under the lock and called after the lock is released.
 */
#include "tests/peers/smdi/SmdiSampler.h"

#include "tests/peers/scsi/SpcInquiry.h"

#include <algorithm>

namespace ScsiPeers {

namespace {

constexpr quint8 OpSend = 0x0A;
constexpr quint8 OpReceive = 0x08;
constexpr quint8 StatusGood = 0x00;
constexpr quint8 StatusCheckCondition = 0x02;
constexpr quint8 StatusBusy = 0x08;
constexpr quint8 AbortedCommand = 0x0B;

// Length of the fixed head: "SMDI" (4 bytes), id (2), sub-id (2) and the count of following bytes
// (3), 4 + 2 + 2 + 3 = 11.
constexpr int HeadLength = 11;

// Message ids of the description.
constexpr quint16 MsgIdentify = 0x0001;
constexpr quint16 MsgReject = 0x0002;
constexpr quint16 MsgAck = 0x0100;
constexpr quint16 MsgWait = 0x0102;
constexpr quint16 MsgSendNextPacket = 0x0103;
constexpr quint16 MsgEndOfProcedure = 0x0104;
constexpr quint16 MsgAbortProcedure = 0x0105;
constexpr quint16 MsgDataPacket = 0x0110;
constexpr quint16 MsgSampleHeaderRequest = 0x0120;
constexpr quint16 MsgSampleHeader = 0x0121;
constexpr quint16 MsgBeginSampleTransfer = 0x0122;
constexpr quint16 UnknownMessageId = 0x0FFF;

// Rejection codes and sub-codes.
constexpr quint16 RejectGeneral = 0x0002;
constexpr quint16 RejectUnknownMessage = 0x0000;
constexpr quint16 RejectOutOfPlace = 0x0001;
constexpr quint16 RejectSample = 0x0020;
constexpr quint16 RejectNoSample = 0x0002;
constexpr quint16 RejectBadPacket = 0x0006;

// Reads Bytes bytes at Offset as a big-endian number, e.g. 01 02 03 gives 0x010203. There is no
// bounds check, so Offset + Bytes must lie within In.
quint32 Big(const QByteArray& In, int Offset, int Bytes)
{
    quint32 Value = 0;
    for (int I = 0; I < Bytes; ++I)
        Value = Value << 8 | quint8(In[Offset + I]);
    return Value;
}

// Appends the low Bytes bytes of Value, most significant first; higher bytes are dropped, so
// 0x01000000 written in 3 bytes gives 00 00 00.
void AppendBig(QByteArray& Out, quint32 Value, int Bytes)
{
    for (int I = Bytes - 1; I >= 0; --I)
        Out.append(char(Value >> (8 * I)));
}

// The head carries the body's length in 3 bytes, so a body must stay below 16 MiB.
QByteArray Message(quint16 Id, quint16 SubId, const QByteArray& Body = {})
{
    QByteArray Out("SMDI");
    AppendBig(Out, Id, 2);
    AppendBig(Out, SubId, 2);
    AppendBig(Out, quint32(Body.size()), 3);
    return Out + Body;
}

// Three big-endian bytes, the form that sample numbers, packet numbers and packet lengths take in
// a body.
QByteArray Number3(quint32 Value)
{
    QByteArray Out;
    AppendBig(Out, Value, 3);
    return Out;
}

// A failed command: CHECK CONDITION, with sense data built by FixedSense for ABORTED COMMAND.
plat::TSimulatedScsiReply CheckCondition()
{
    plat::TSimulatedScsiReply Reply;
    Reply.Status = StatusCheckCondition;
    Reply.Sense = FixedSense(AbortedCommand, 0);
    return Reply;
}

}  // namespace

TSmdiSampler::TSmdiSampler()
    : TStandardTarget(ProcessorDevice, "SIMUL", "SMDI SAMPLER", "1.0")
{
}

// Replaces any sample already stored under Number; later header requests and transfers to the
// master read this copy.
void TSmdiSampler::PutSample(quint32 Number, const TSmdiStoredSample& Sample)
{
    std::lock_guard Guard(FLock);
    FSamples[Number] = Sample;
}

std::map<quint32, TSmdiStoredSample> TSmdiSampler::Samples() const
{
    std::lock_guard Guard(FLock);
    return FSamples;
}

// Affects only grants given after this call; a transfer already running keeps its FPacketLength.
void TSmdiSampler::SetPacketLimit(quint32 Bytes)
{
    std::lock_guard Guard(FLock);
    FPacketLimit = Bytes;
}

// Resets the counters, the one-time Wait and any held answer, so Argument counts from the next
// command or answer. An answer already waiting in FAnswer is kept.
void TSmdiSampler::SetFault(TSmdiFault Fault, quint32 Argument)
{
    std::lock_guard Guard(FLock);
    FFault = Fault;
    FArgument = Argument;
    FCommandsSinceFault = 0;
    FAnswersSinceFault = 0;
    FWaitUsed = false;
    FBusyPollsLeft = 0;
    FHeldAnswer.clear();
}

void TSmdiSampler::SetPacketHook(std::function<void(quint32)> Hook)
{
    std::lock_guard Guard(FLock);
    FPacketHook = std::move(Hook);
}

std::vector<TSmdiMessageSeen> TSmdiSampler::MessagesReceived() const
{
    std::lock_guard Guard(FLock);
    return FMessages;
}

// Counts every logged request, rejected ones included.
int TSmdiSampler::HeaderRequests() const
{
    std::lock_guard Lock(FLock);
    return int(std::count_if(FMessages.begin(), FMessages.end(),
                             [](const TSmdiMessageSeen& M) { return M.Id == MsgSampleHeaderRequest; }));
}

std::vector<int> TSmdiSampler::DataPacketSizes() const
{
    std::lock_guard Guard(FLock);
    return FPacketSizes;
}

int TSmdiSampler::BusyPolls() const
{
    std::lock_guard Guard(FLock);
    return FBusyPolls;
}

// While a Wait holds an answer back, the first FBusyPollsLeft polls report BUSY and are counted.
// The next poll moves the held answer into FAnswer for the next RECEIVE. With Argument 2 the polls
// give BUSY, BUSY, then GOOD with the answer ready.
quint8 TSmdiSampler::TestUnitReadyStatus()
{
    std::lock_guard Guard(FLock);
    if (FBusyPollsLeft > 0) {
        --FBusyPollsLeft;
        ++FBusyPolls;
        return StatusBusy;
    }
    if (!FHeldAnswer.isEmpty()) {
        FAnswer = FHeldAnswer;
        FHasAnswer = true;
        FHeldAnswer.clear();
    }
    return StatusGood;
}

plat::TSimulatedScsiReply TSmdiSampler::Other(std::span<const quint8> Cdb, std::span<const quint8> DataOut,
                                              std::size_t DataInRoom)
{
    // Only SEND and RECEIVE with at least 6 CDB bytes are SMDI; every other command goes to the
    // standard target.
    if (Cdb.size() < 6 || (Cdb[0] != OpSend && Cdb[0] != OpReceive))
        return TStandardTarget::Other(Cdb, DataOut, DataInRoom);
    // The transfer length is the 3-byte field in CDB bytes 2 to 4, e.g. 00 01 00 gives 256.
    const quint32 Length = quint32(Cdb[2]) << 16 | quint32(Cdb[3]) << 8 | Cdb[4];

    // 0xFFFFFFFF means that no packet moved, so the hook is not called.
    quint32 HookPacket = 0xFFFFFFFF;
    std::function<void(quint32)> Hook;
    plat::TSimulatedScsiReply Reply;
    {
        std::lock_guard Guard(FLock);
        Hook = FPacketHook;
        // Every SEND and RECEIVE increments the counter, so only the command numbered Argument
        // fails, before anything is logged, stored or handed out.
        if (FFault == TSmdiFault::FailedCommand && quint32(++FCommandsSinceFault) == FArgument)
            return CheckCondition();
        if (Cdb[0] == OpSend) {
            // Takes as many bytes as both the CDB length and the data sent allow; if the message
            // is cut short, its count no longer fits and TakeMessage rejects it.
            const std::size_t Count = std::min<std::size_t>(Length, DataOut.size());
            const QByteArray Bytes(reinterpret_cast<const char*>(DataOut.data()), qsizetype(Count));
            // A processor without SMDI logs only the id at bytes 4 and 5 (0 when the message is
            // shorter) and never answers.
            if (FFault == TSmdiFault::NotSmdi)
                FMessages.push_back({quint16(Bytes.size() >= 6 ? Big(Bytes, 4, 2) : 0), 0});
            else
                TakeMessage(Bytes, HookPacket);
        } else if (FFault == TSmdiFault::NotSmdi) {
            // RECEIVE then gives zeroes, as many as were asked for and fit the room.
            Reply.DataIn.assign(std::min<std::size_t>(Length, DataInRoom), 0);
        } else if (FHasAnswer) {
            // The answer is handed out once, then cleared; a second RECEIVE fails unless a Wait is
            // pending.
            Reply.DataIn.assign(FAnswer.begin(), FAnswer.end());
            FHasAnswer = false;
            FAnswer.clear();
        } else if (FBusyPollsLeft > 0 || !FHeldAnswer.isEmpty()) {
            Reply.Status = StatusBusy;
        } else {
            return CheckCondition();
        }
    }
    // The hook runs after the lock is released, so a test may call back into the sampler from it.
    if (Hook && HookPacket != 0xFFFFFFFF)
        Hook(HookPacket);
    return Reply;
}

void TSmdiSampler::TakeMessage(const QByteArray& Bytes, quint32& HookPacket)
{
    // A message shorter than the head, without "SMDI", or whose count claims more bytes than
    // arrived is logged as 0xFFFF/0xFFFF and rejected. Bytes beyond the count are ignored.
    if (Bytes.size() < HeadLength || !Bytes.startsWith("SMDI") || qsizetype(HeadLength + Big(Bytes, 8, 3)) > Bytes.size()) {
        FMessages.push_back({0xFFFF, 0xFFFF});
        Reject(RejectGeneral, RejectUnknownMessage);
        return;
    }
    const quint16 Id = quint16(Big(Bytes, 4, 2));
    const quint16 SubId = quint16(Big(Bytes, 6, 2));
    const quint32 Following = Big(Bytes, 8, 3);
    FMessages.push_back({Id, SubId});
    const QByteArray Body = Bytes.mid(HeadLength, qsizetype(Following));

    switch (Id) {
    // Master Identify (sub-id 0) is answered with sub-id 1; any other sub-id is out of place.
    case MsgIdentify:
        if (SubId == 0)
            Answer(Message(MsgIdentify, 1));
        else
            Reject(RejectGeneral, RejectOutOfPlace);
        return;
    case MsgSampleHeaderRequest: {
        if (Body.size() < 3) {
            Reject(RejectGeneral, RejectUnknownMessage);
            return;
        }
        const quint32 Number = Big(Body, 0, 3);
        const auto Found = FSamples.find(Number);
        if (Found != FSamples.end()) {
            Answer(HeaderFor(Number, Found->second));
        } else if (FFault == TSmdiFault::EveryNumber) {
            TSmdiStoredSample MadeUp;
            MadeUp.Name = "N" + QByteArray::number(Number);
            MadeUp.Words = 10;
            Answer(HeaderFor(Number, MadeUp));
        } else {
            Reject(RejectSample, RejectNoSample);
        }
        return;
    }
    case MsgSampleHeader:
        // Parses the whole message, because the header offsets count from its start.
        TakeSampleHeader(Bytes);
        return;
    case MsgBeginSampleTransfer:
        // The body holds the sample number, then the packet length, 3 bytes each.
        if (SubId != 0 || Body.size() < 6) {
            Reject(RejectGeneral, RejectOutOfPlace);
            return;
        }
        TakeBeginTransfer(Big(Body, 0, 3), Big(Body, 3, 3));
        return;
    case MsgDataPacket:
        if (Body.size() < 3) {
            Reject(RejectGeneral, RejectUnknownMessage);
            return;
        }
        TakeDataPacket(Big(Body, 0, 3), Body.mid(3), HookPacket);
        return;
    case MsgSendNextPacket:
        if (Body.size() < 3) {
            Reject(RejectGeneral, RejectUnknownMessage);
            return;
        }
        TakeSendNextPacket(Big(Body, 0, 3), HookPacket);
        return;
    case MsgAbortProcedure:
        // Ends a procedure in either direction and forgets a header accepted from the master.
        FProcedure = TProcedure::None;
        FHeaderAccepted = false;
        Answer(Message(MsgAck, 0));
        return;
    case MsgAck:
        // The master's answer to an abort of ours: nothing follows.
        return;
    default:
        Reject(RejectGeneral, RejectUnknownMessage);
        return;
    }
}

// Sub-id 0: number, bits, channels, period, length, loop start, loop end, loop control, pitch, pitch
// fraction, name length, name. Sub-id 1 (a key zone) puts root, low and high key before the name length.
void TSmdiSampler::TakeSampleHeader(const QByteArray& Bytes)
{
    // Offsets count from the message start: number at 11 to 13, bits 14, channels 15, period 16 to
    // 18, words 19 to 22, loop start 23 to 26, loop end 27 to 30, loop control 31, pitch 32 to 35,
    // then the name length at 36, or at 39 after three key bytes.
    const bool KeyZone = Big(Bytes, 6, 2) == 1;
    const int NameLengthAt = KeyZone ? 39 : 36;
    // The message must hold the length byte and the whole name; a 5-byte name with its length at
    // 36 needs at least 36 + 1 + 5 = 42 bytes.
    if (Bytes.size() <= NameLengthAt || Bytes.size() < NameLengthAt + 1 + quint8(Bytes[NameLengthAt])) {
        Reject(RejectGeneral, RejectUnknownMessage);
        return;
    }
    TSmdiStoredSample Sample;
    FNumber = Big(Bytes, 11, 3);
    Sample.Bits = quint8(Bytes[14]);
    Sample.Channels = quint8(Bytes[15]);
    Sample.Period = Big(Bytes, 16, 3);
    Sample.Words = Big(Bytes, 19, 4);
    Sample.LoopStart = Big(Bytes, 23, 4);
    Sample.LoopEnd = Big(Bytes, 27, 4);
    Sample.LoopControl = quint8(Bytes[31]);
    Sample.PitchInteger = quint16(Big(Bytes, 32, 2));
    Sample.PitchFraction = quint16(Big(Bytes, 34, 2));
    if (KeyZone) {
        Sample.KeyZone = true;
        Sample.RootKey = quint8(Bytes[36]);
        Sample.LowKey = quint8(Bytes[37]);
        Sample.HighKey = quint8(Bytes[38]);
    }
    Sample.Name = Bytes.mid(NameLengthAt + 1, quint8(Bytes[NameLengthAt]));
    // A header with zero channels, bits, words or period is refused, and FHeaderAccepted keeps its
    // earlier value.
    if (Sample.Channels == 0 || Sample.Bits == 0 || Sample.Words == 0 || Sample.Period == 0) {
        Reject(RejectSample, RejectBadPacket);
        return;
    }
    FIncoming = Sample;
    FHeaderAccepted = true;
    // Any running procedure ends here. The Acknowledge (sub-id 1) carries the number and the
    // grant: Argument under the Grant fault, otherwise the packet limit.
    FProcedure = TProcedure::None;
    FGranted = FFault == TSmdiFault::Grant ? FArgument : FPacketLimit;
    Answer(Message(MsgBeginSampleTransfer, 1, Number3(FNumber) + Number3(FGranted)));
}

// The direction depends on the number: after an accepted header with the same number, the master
// sends; otherwise the number must name a stored sample, which goes to the master.
void TSmdiSampler::TakeBeginTransfer(quint32 Number, quint32 PacketLength)
{
    QByteArray Reply;
    if (FHeaderAccepted && Number == FNumber) {
        // A sample from the master: the length it will use may not exceed the grant.
        if (PacketLength == 0 || PacketLength > FGranted) {
            Reject(RejectSample, RejectBadPacket);
            return;
        }
        // The accepted header is used up; FIncoming's data are rebuilt packet by packet from
        // offset 0.
        FHeaderAccepted = false;
        FProcedure = TProcedure::FromMaster;
        FPacketLength = PacketLength;
        FNextPacket = 0;
        FOffset = 0;
        FIncoming.Data.clear();
        Reply = Message(MsgSendNextPacket, 0, Number3(0));
    } else {
        const auto Found = FSamples.find(Number);
        // An unknown number or a zero length is refused, and the running procedure stays as it
        // was.
        if (Found == FSamples.end() || PacketLength == 0) {
            Reject(RejectSample, RejectNoSample);
            return;
        }
        FProcedure = TProcedure::ToMaster;
        FNumber = Number;
        // Grants the smaller of the length asked for and the limit; a request for 65,536 with a
        // limit of 32,768 gets 32,768.
        FGranted = FFault == TSmdiFault::Grant ? FArgument : std::min(PacketLength, FPacketLimit);
        FPacketLength = FGranted;
        FNextPacket = 0;
        FOffset = 0;
        Reply = Message(MsgBeginSampleTransfer, 1, Number3(Number) + Number3(FGranted));
    }
    // Only the first Begin Sample Transfer after SetFault(Wait) answers Wait and parks the real
    // reply until TestUnitReadyStatus releases it after Argument BUSY polls.
    if (FFault == TSmdiFault::Wait && !FWaitUsed) {
        FWaitUsed = true;
        FHeldAnswer = Reply;
        FBusyPollsLeft = int(FArgument);
        Answer(Message(MsgWait, 0));
        return;
    }
    Answer(Reply);
}

void TSmdiSampler::TakeDataPacket(quint32 Packet, const QByteArray& Data, quint32& HookPacket)
{
    // Only packet FNextPacket of a transfer from the master is taken; a repeated or skipped number
    // is out of place but leaves the procedure running.
    if (FProcedure != TProcedure::FromMaster || Packet != FNextPacket) {
        Reject(RejectGeneral, RejectOutOfPlace);
        return;
    }
    // Every packet must be FPacketLength bytes, the last one the remainder; 10 mono 16-bit words
    // make 20 bytes, which at length 8 go as 8, 8, 4.
    const quint32 Total = DataBytes(FIncoming);
    const quint32 Expected = std::min(FPacketLength, Total - FOffset);
    // Size and hook number are recorded before the fault and size checks, so a refused packet
    // still shows in the log.
    FPacketSizes.push_back(int(Data.size()));
    HookPacket = Packet;
    if (FFault == TSmdiFault::RejectPacket && Packet == FArgument) {
        FProcedure = TProcedure::None;
        Reject(RejectSample, RejectBadPacket);
        return;
    }
    if (FFault == TSmdiFault::AbortAt && Packet == FArgument) {
        FProcedure = TProcedure::None;
        Answer(Message(MsgAbortProcedure, 0));
        return;
    }
    if (quint32(Data.size()) != Expected) {
        FProcedure = TProcedure::None;
        Reject(RejectSample, RejectBadPacket);
        return;
    }
    FIncoming.Data += Data;
    FOffset += Expected;
    ++FNextPacket;
    if (FOffset < Total) {
        Answer(Message(MsgSendNextPacket, 0, Number3(FNextPacket)));
        return;
    }
    // The finished sample replaces whatever was stored under that number.
    FSamples[FNumber] = FIncoming;
    FProcedure = TProcedure::None;
    Answer(Message(MsgEndOfProcedure, 0));
}

void TSmdiSampler::TakeSendNextPacket(quint32 Packet, quint32& HookPacket)
{
    const auto Found = FSamples.find(FNumber);
    // The sample is looked up on every request, so a PutSample during the transfer changes what is
    // read.
    if (FProcedure != TProcedure::ToMaster || Found == FSamples.end() || Packet != FNextPacket) {
        Reject(RejectGeneral, RejectOutOfPlace);
        return;
    }
    const TSmdiStoredSample& Sample = Found->second;
    // Limited by the stored Data, so a sample whose data are shorter than its header implies ends
    // early.
    const quint32 Total = std::min<quint32>(DataBytes(Sample), quint32(Sample.Data.size()));
    // With 20 bytes at length 8, requests 0, 1 and 2 get 8, 8 and 4 bytes, and request 3 gets End
    // of Procedure.
    if (FOffset >= Total) {
        FProcedure = TProcedure::None;
        Answer(Message(MsgEndOfProcedure, 0));
        return;
    }
    HookPacket = Packet;
    if (FFault == TSmdiFault::AbortAt && Packet == FArgument) {
        FProcedure = TProcedure::None;
        Answer(Message(MsgAbortProcedure, 0));
        return;
    }
    // FOffset and FNextPacket move on only after the packet is queued, so the next request must
    // name the following number.
    const quint32 Count = std::min(FPacketLength, Total - FOffset);
    Answer(Message(MsgDataPacket, 0, Number3(Packet) + Sample.Data.mid(qsizetype(FOffset), qsizetype(Count))));
    FOffset += Count;
    ++FNextPacket;
}

void TSmdiSampler::Answer(QByteArray Reply)
{
    // Every reply passes through here, Rejects included, so UnknownId counts all of them; reply
    // number Argument gets id 0x0FFF in bytes 4 and 5. A new answer replaces one not yet read.
    if (FFault == TSmdiFault::UnknownId && quint32(++FAnswersSinceFault) == FArgument) {
        Reply[4] = char(UnknownMessageId >> 8);
        Reply[5] = char(UnknownMessageId & 0xFF);
    }
    FAnswer = Reply;
    FHasAnswer = true;
}

void TSmdiSampler::Reject(quint16 Code, quint16 SubCode)
{
    QByteArray Body;
    // The Reject body is the code, then the sub-code, 2 bytes each.
    AppendBig(Body, Code, 2);
    AppendBig(Body, SubCode, 2);
    Answer(Message(MsgReject, 0, Body));
}

quint32 TSmdiSampler::DataBytes(const TSmdiStoredSample& Sample) const
{
    // Words times channels times bytes per word, with bits rounded up to whole bytes: 10 stereo
    // 12-bit words give 10 × 2 × 2 = 40. The 64-bit product is clamped, so HugeLength does not
    // wrap.
    const quint64 Bytes = quint64(Sample.Words) * Sample.Channels * ((Sample.Bits + 7) / 8);
    return quint32(std::min<quint64>(Bytes, 0xFFFFFFFF));
}

QByteArray TSmdiSampler::HeaderFor(quint32 Number, const TSmdiStoredSample& Sample) const
{
    // Always writes the sub-id 0 layout that TakeSampleHeader reads, so key-zone fields are never
    // sent; PeriodZero and HugeLength replace their fields.
    QByteArray Body = Number3(Number);
    Body.append(char(Sample.Bits));
    Body.append(char(Sample.Channels));
    AppendBig(Body, FFault == TSmdiFault::PeriodZero ? 0 : Sample.Period, 3);
    AppendBig(Body, FFault == TSmdiFault::HugeLength ? 0xFFFFFFFF : Sample.Words, 4);
    AppendBig(Body, Sample.LoopStart, 4);
    AppendBig(Body, Sample.LoopEnd, 4);
    Body.append(char(Sample.LoopControl));
    AppendBig(Body, Sample.PitchInteger, 2);
    AppendBig(Body, Sample.PitchFraction, 2);
    // The name is cut to 255 bytes so that its length fits in the one length byte.
    const QByteArray Name = Sample.Name.left(255);
    Body.append(char(Name.size()));
    Body += Name;
    return Message(MsgSampleHeader, 0, Body);
}

}  // namespace ScsiPeers
