#pragma once
// The layout of a MIDI Sample Dump data packet and its checksum, in the one place that both the
// Sample Dump driver and the process cycle's answers (SampleDumpAnswers.h) read it from. A data
// packet is F0 7E cc 02 pp, 120 data bytes, the checksum, F7: 127 bytes. Pure functions; any thread,
// the process thread too (no allocation).

#include <QtGlobal>

#include <cstddef>

namespace plat {

constexpr std::size_t SampleDumpPacketBytes = 127;
constexpr std::size_t SampleDumpChecksumAt = 125;

// The checksum a data packet must carry: the exclusive or of every byte from 7E to the last data
// byte, in 7 bits. Packet holds at least SampleDumpChecksumAt bytes.
quint8 SampleDumpChecksum(const quint8* Packet);

// A data packet that arrived whole: its length, its end byte and its checksum right.
bool SampleDumpPacketIsSound(const quint8* Bytes, std::size_t Length);

}  // namespace plat
