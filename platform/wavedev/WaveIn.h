#pragma once
// Wave input: open a device with a PCM format, give it prepared buffers, get each back through the
// callback once it is full, with its bytesRecorded set.
//
// Buffers fill strictly in the order they were added, only between Start and Stop or Reset. The
// calls may come from any thread, but one thread at a time per device; the callback runs on the
// main thread unless the device was opened with WaveNotify::DeviceThread. An open input also feeds
// InputPeakMeter().

#include "platform/wavedev/WaveDevices.h"
#include "platform/wavedev/WaveFormat.h"
#include "platform/wavedev/WaveHeader.h"
#include "platform/wavedev/WaveNotices.h"

namespace plat {

struct WaveInDevice;
using HWaveIn = WaveInDevice*;

// Device is a number from 0 or WAVE_MAPPER. MMSYSERR_BADDEVICEID, WAVERR_BADFORMAT when the device
// cannot take Format, MMSYSERR_ALLOCATED when it is busy, MMSYSERR_ERROR for other failures.
MMResult WaveInOpen(HWaveIn* Handle, int Device, const WaveFormat& Format, WaveCallback Callback,
                    WaveNotify Notify = WaveNotify::MainThread);
// WAVERR_STILLPLAYING while buffers are queued (reset first). Notices not yet delivered are dropped.
MMResult WaveInClose(HWaveIn Handle);

MMResult WaveInPrepareHeader(HWaveIn Handle, WaveHeader* Header);
MMResult WaveInUnprepareHeader(HWaveIn Handle, WaveHeader* Header);
MMResult WaveInAddBuffer(HWaveIn Handle, WaveHeader* Header);
MMResult WaveInStart(HWaveIn Handle);
// Stops recording; the buffer being filled comes back with the bytes it holds, if it holds any, and
// the empty buffers stay queued for the next Start.
MMResult WaveInStop(HWaveIn Handle);
// Stops recording and gives back every queued buffer, each with the bytes it holds. The notices
// arrive after the call, like any other.
MMResult WaveInReset(HWaveIn Handle);

}  // namespace plat
