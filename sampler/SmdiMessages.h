#pragma once
// The SMDI messages the SMDI driver sends and reads: an 11-byte head ("SMDI", message id, sub-id, the
// count of bytes that follow, all numbers big-endian) and the fields of each message. Pure byte
// builders and readers over caller-owned buffers: any thread.
//
// Readers take the bytes that really arrived (a SCSI RECEIVE's transferred count, never the room)
// and check every length against them.

#include <QByteArray>
#include <QString>
#include <QtGlobal>

#include <span>

namespace smdi {

inline constexpr int HeadBytes = 11;
inline constexpr int NumberBytes = 3;
inline constexpr int RequestBytes = HeadBytes + NumberBytes;          // 14: header request, next packet
inline constexpr int BeginTransferBytes = HeadBytes + 2 * NumberBytes; // 17
inline constexpr int PacketHeadBytes = HeadBytes + NumberBytes;        // 14 before a packet's data
inline constexpr int SampleHeaderBytes = 292;
inline constexpr int KeyZoneHeaderBytes = 295;
inline constexpr int NameFieldBytes = 255;
inline constexpr quint32 HighestNumber = 0xFFFFFF;   // sample and packet numbers are 24-bit
inline constexpr quint32 HighestPeriod = 0xFFFFFF;   // nanoseconds, 24-bit

// Message ids and sub-ids.
inline constexpr quint16 IdIdentify = 0x0001;
inline constexpr quint16 SubMasterIdentify = 0x0000;
inline constexpr quint16 SubSlaveIdentify = 0x0001;
inline constexpr quint16 IdMessageReject = 0x0002;
inline constexpr quint16 IdAck = 0x0100;
inline constexpr quint16 IdWait = 0x0102;
inline constexpr quint16 IdSendNextPacket = 0x0103;
inline constexpr quint16 IdEndOfProcedure = 0x0104;
inline constexpr quint16 IdAbortProcedure = 0x0105;
inline constexpr quint16 IdDataPacket = 0x0110;
inline constexpr quint16 IdSampleHeaderRequest = 0x0120;
inline constexpr quint16 IdSampleHeader = 0x0121;
inline constexpr quint16 SubKeyZone = 0x0001;
inline constexpr quint16 IdBeginSampleTransfer = 0x0122;
inline constexpr quint16 SubBeginTransferAck = 0x0001;

void PutBigEndian(quint8* At, quint32 Value, int Bytes);
quint32 GetBigEndian(const quint8* At, int Bytes);

// Writes the head of a message into Out (at least 11 bytes); returns 11.
int PutHead(std::span<quint8> Out, quint16 Id, quint16 SubId, quint32 Following);
// A message of only a head (identify, ACK, abort): 11 bytes.
int PutPlain(std::span<quint8> Out, quint16 Id, quint16 SubId = 0);
// Sample Header Request or Send Next Packet: the head and a 24-bit number, 14 bytes.
int PutNumbered(std::span<quint8> Out, quint16 Id, quint32 Number);
// Begin Sample Transfer: the sample number and the packet length, 17 bytes.
int PutBeginTransfer(std::span<quint8> Out, quint32 Number, quint32 PacketLength);

// The head of an answer, when Bytes begin with "SMDI" and hold a whole head.
struct THead {
    bool Valid = false;
    quint16 Id = 0;
    quint16 SubId = 0;
    quint32 Following = 0;
};
THead ReadHead(std::span<const quint8> Bytes);
// True when Bytes begin with the four characters "SMDI".
bool HasTag(std::span<const quint8> Bytes);

struct TSampleHeader {
    quint32 Number = 0;
    quint8 Bits = 16;
    quint8 Channels = 1;
    quint32 Period = 0;       // nanoseconds
    quint32 Words = 0;        // sample length in words, per channel
    quint32 LoopStart = 0;
    quint32 LoopEnd = 0;
    quint8 LoopControl = 0;
    quint16 PitchInteger = 0;
    quint16 PitchFraction = 0;
    QByteArray Name;          // at most 255 bytes
    // The key-zone form (sub-id 1): root, low and high key before the name.
    bool KeyZone = false;
    quint8 RootKey = 0;
    quint8 LowKey = 0;
    quint8 HighKey = 0;
};
// The Sample Header (292 bytes) or, with KeyZone, the Sample Header with key zone (295 bytes); the
// name field beyond the name is zero. Returns the bytes written; Out must hold them.
int PutSampleHeader(std::span<quint8> Out, const TSampleHeader& Header);
// A plain Sample Header answer (id 0x0121, sub-id 0) whose name lies within Bytes; false otherwise.
bool ReadSampleHeader(std::span<const quint8> Bytes, TSampleHeader& Header);

// round(1e9 / Rate); 0 when Rate is 0 or the period does not fit 24 bits.
quint32 PeriodForRate(quint32 Rate);
// round(1e9 / Period); 0 for a period of 0.
quint32 RateForPeriod(quint32 Period);

// A name as the sampler's name field takes it: at most 255 characters, each outside printable ASCII
// a blank.
QByteArray NameBytes(const QString& Name);
// A received name as a document may be named after it: control characters and "/" dropped, blanks
// at both ends trimmed.
QString FileSafeName(const QByteArray& Bytes);

}  // namespace smdi
