/*
 * Builds and reads Sample Dump messages byte by byte. Numbers go as 7-bit groups, least
 * significant first, through Put7 and Get7; sample words go as three 7-bit groups each, 40 to a
 * packet. The packet checksum is the XOR of bytes 1 to 124, cut to 7 bits. The readers check a
 * message's size before reading past its first bytes and answer 0 or -1 for one of the wrong size.
 */
#include "tests/peers/sdssim/SimSdsWire.h"

namespace simsds {

namespace {

void Put7(TBytes& Message, quint32 Value, int Groups)
{
    // 300 in two groups, for example, goes as 2C 02.
    for (int i = 0; i < Groups; ++i)
        Message.push_back(quint8((Value >> (7 * i)) & 0x7F));
}

quint32 Get7(const TBytes& Message, std::size_t At, int Groups)
{
    quint32 Value = 0;
    // Reads from the highest group down, the reverse of Put7; At plus Groups must lie within
    // Message.
    for (int i = Groups - 1; i >= 0; --i)
        Value = (Value << 7) | (Message[At + std::size_t(i)] & 0x7F);
    return Value;
}

// 7E xor cc xor 02 xor kk xor the 120 data bytes, as the standard adds them up.
quint8 PacketSum(const TBytes& Message)
{
    quint8 Sum = 0;
    // Bytes 1 to 124 are 7E, the channel, 02, the number and the 120 data bytes; F0 and the
    // checksum slot at 125 are left out.
    for (std::size_t i = 1; i < 125; ++i)
        Sum ^= Message[i];
    return quint8(Sum & 0x7F);
}

}  // namespace

TBytes MakeHeader(quint8 Channel, int SampleNumber, quint32 PeriodNs, quint32 Words)
{
    // After F0 7E cc 01 come the sample number (bytes 4-5), the bit depth 16, the period (7-9),
    // the length (10-12, which HeaderWords reads), loop start 0, loop end Words - 1 (0 for an
    // empty sample), loop type 7F and F7: 21 bytes.
    TBytes Message{0xF0, 0x7E, Channel, Header};
    Put7(Message, quint32(SampleNumber), 2);
    Message.push_back(16);
    Put7(Message, PeriodNs, 3);
    Put7(Message, Words, 3);
    Put7(Message, 0, 3);
    Put7(Message, Words > 0 ? Words - 1 : 0, 3);
    Message.push_back(0x7F);
    Message.push_back(0xF7);
    return Message;
}

TBytes MakePacket(quint8 Channel, quint8 Number, const qint16* Words, int Count)
{
    TBytes Message{0xF0, 0x7E, Channel, Packet, quint8(Number & 0x7F)};
    for (int i = 0; i < WordsPerPacket; ++i) {
        // Unsigned with silence at 8000H, left-justified in 21 bits, most significant group first.
        const quint32 Unsigned = i < Count ? quint32(qint32(Words[i]) + 0x8000) : 0x8000;
        // Shifting 16 bits up by 5 fills the top of 21 bits: 8000H becomes 100000H, sent as 40 00
        // 00.
        const quint32 Justified = Unsigned << 5;
        Message.push_back(quint8((Justified >> 14) & 0x7F));
        Message.push_back(quint8((Justified >> 7) & 0x7F));
        Message.push_back(quint8(Justified & 0x7F));
    }
    // A placeholder for the checksum at 125 and F7 at 126 make 5 + 120 + 2 = 127 bytes; the sum is
    // filled in last, as it needs all the data.
    Message.push_back(0);
    Message.push_back(0xF7);
    Message[125] = PacketSum(Message);
    return Message;
}

TBytes MakeRequest(quint8 Channel, int SampleNumber)
{
    TBytes Message{0xF0, 0x7E, Channel, Request};
    Put7(Message, quint32(SampleNumber), 2);
    Message.push_back(0xF7);
    return Message;
}

TBytes MakeHandshake(TId Id, quint8 Channel, quint8 Number)
{
    return {0xF0, 0x7E, Channel, Id, quint8(Number & 0x7F), 0xF7};
}

quint8 IdOf(const TBytes& Message, quint8 Channel)
{
    if (Message.size() < 5 || Message[0] != 0xF0 || Message[1] != 0x7E || Message[2] != Channel
        || Message.back() != 0xF7)
        return 0;
    return Message[3];
}

quint8 NumberOf(const TBytes& Message)
{
    // Needs more than 5 bytes: a 6-byte handshake gives its byte 4.
    return Message.size() > 5 ? Message[4] : 0;
}

bool PacketIntact(const TBytes& Message)
{
    // The size is checked first, so PacketSum reads only bytes that exist.
    return Message.size() == PacketSize && Message.back() == 0xF7 && Message[125] == PacketSum(Message);
}

void PacketWords(const TBytes& Message, qint16 (&Words)[WordsPerPacket])
{
    for (int i = 0; i < WordsPerPacket; ++i) {
        const std::size_t At = 5 + std::size_t(3 * i);
        // The reverse of MakePacket: the 5 low bits are dropped. The size is not checked here;
        // callers pass a 127-byte packet.
        const quint32 Justified = (quint32(Message[At]) << 14) | (quint32(Message[At + 1]) << 7) | Message[At + 2];
        Words[i] = qint16(qint32(Justified >> 5) - 0x8000);
    }
}

int RequestedNumber(const TBytes& Message)
{
    return Message.size() == 7 ? int(Get7(Message, 4, 2)) : -1;
}

quint32 HeaderWords(const TBytes& Message)
{
    return Message.size() == HeaderSize ? Get7(Message, 10, 3) : 0;
}

std::string Describe(const TBytes& Message)
{
    // The sub-id is read without checking the channel or the framing.
    const quint8 Id = Message.size() > 3 ? Message[3] : 0;
    switch (Id) {
    case Header:
        return "header of " + std::to_string(HeaderWords(Message)) + " words";
    case Packet:
        return "packet " + std::to_string(NumberOf(Message)) + (PacketIntact(Message) ? "" : " (damaged)");
    case Request:
        return "request " + std::to_string(RequestedNumber(Message));
    case Wait:
        return "WAIT " + std::to_string(NumberOf(Message));
    case Cancel:
        return "CANCEL " + std::to_string(NumberOf(Message));
    case Nak:
        return "NAK " + std::to_string(NumberOf(Message));
    case Ack:
        return "ACK " + std::to_string(NumberOf(Message));
    default:
        return "other (" + std::to_string(Message.size()) + " bytes)";
    }
}

}  // namespace simsds
