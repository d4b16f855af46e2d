/*
 * Computes a Sample Dump data packet's checksum and checks that an arrived packet has the right
 * length, end byte F7 and checksum.
 */
#include "platform/midi/SampleDumpWire.h"

namespace plat {

quint8 SampleDumpChecksum(const quint8* Packet)
{
    quint8 sum = 0;
    for (std::size_t i = 1; i < SampleDumpChecksumAt; ++i)
        sum ^= Packet[i];
    return quint8(sum & 0x7F);
}

bool SampleDumpPacketIsSound(const quint8* Bytes, std::size_t Length)
{
    return Length == SampleDumpPacketBytes && Bytes[Length - 1] == 0xF7
           && SampleDumpChecksum(Bytes) == Bytes[SampleDumpChecksumAt];
}

}  // namespace plat
