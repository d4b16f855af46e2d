#pragma once
// Wave output: open a device with a PCM format, queue prepared blocks, get each back through the
// callback once it has played.
//
// Blocks play strictly in the order they were written, with no gap between them while the queue is
// fed. The calls may come from any thread, but one thread at a time per device; the callback runs
// on the main thread unless the device was opened with WaveNotify::DeviceThread.

#include "platform/wavedev/WaveDevices.h"
#include "platform/wavedev/WaveFormat.h"
#include "platform/wavedev/WaveHeader.h"
#include "platform/wavedev/WaveNotices.h"

#include <cstdint>

namespace plat {

struct WaveOutDevice;
using HWaveOut = WaveOutDevice*;

// Device is a number from 0 or WAVE_MAPPER. On success *Handle is the open device, with the volume
// at full on both sides. MMSYSERR_BADDEVICEID, WAVERR_BADFORMAT when the device cannot take Format,
// MMSYSERR_ALLOCATED when it is busy, MMSYSERR_ERROR for other failures of the sound system.
MMResult WaveOutOpen(HWaveOut* Handle, int Device, const WaveFormat& Format, WaveCallback Callback,
                     WaveNotify Notify = WaveNotify::MainThread);
// WAVERR_STILLPLAYING while blocks are queued (reset first). Notices not yet delivered are dropped.
MMResult WaveOutClose(HWaveOut Handle);

MMResult WaveOutPrepareHeader(HWaveOut Handle, WaveHeader* Header);
MMResult WaveOutUnprepareHeader(HWaveOut Handle, WaveHeader* Header);
// Queues a prepared block; an empty block comes back done when the blocks before it have played.
MMResult WaveOutWrite(HWaveOut Handle, WaveHeader* Header);
// Stops playing and gives back every queued block as done; the position returns to 0. The notices
// of the returned blocks arrive after the call, like any other. The paused state is kept.
MMResult WaveOutReset(HWaveOut Handle);
MMResult WaveOutPause(HWaveOut Handle);
MMResult WaveOutRestart(HWaveOut Handle);
// Bytes played since the open or the last reset.
MMResult WaveOutGetPosition(HWaveOut Handle, std::uint32_t& Bytes);
// Packed volume: left in the low 16 bits, right in the high 16 bits, 0xFFFF full. Applied as a gain
// by the layer, for this device handle only.
MMResult WaveOutSetVolume(HWaveOut Handle, std::uint32_t Volume);
MMResult WaveOutGetVolume(HWaveOut Handle, std::uint32_t& Volume);

}  // namespace plat
