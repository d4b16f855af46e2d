#pragma once
// A block of sound memory exchanged with a wave device, and its prepare/unprepare steps.
//
// The caller owns the header and its memory. From the Write (output) or AddBuffer (input) that queues
// it until it comes back with WHDR_DONE, the device reads or writes the memory on its own thread: the
// caller must not free it, and must not queue the header a second time. An output block's memory is
// read when it is played, so a block changed after queueing is heard as changed.

#include "platform/wavedev/WaveResult.h"

#include <atomic>
#include <cstdint>

namespace plat {

constexpr std::uint32_t WHDR_DONE = 0x01;      // came back from the device
constexpr std::uint32_t WHDR_PREPARED = 0x02;  // prepared, may be queued
constexpr std::uint32_t WHDR_INQUEUE = 0x10;   // queued on a device

struct WaveHeader {
    char* data = nullptr;
    std::uint32_t bufferLength = 0;
    std::uint32_t bytesRecorded = 0;  // input: bytes written into data, set when the header comes back
    std::uintptr_t user = 0;
    std::atomic<std::uint32_t> flags{0};  // changed by the device's threads
    WaveHeader* next = nullptr;           // the device's link while the header is queued
};

// Marks Header prepared. MMSYSERR_INVALPARAM for no header or no memory behind a non-empty length,
// WAVERR_STILLPLAYING while the header is queued.
MMResult PrepareWaveHeader(WaveHeader* Header);
// Clears the prepared mark; WAVERR_STILLPLAYING while the header is queued.
MMResult UnprepareWaveHeader(WaveHeader* Header);

}  // namespace plat
