#pragma once
// The wave devices of the machine, by number: 0 to the count - 1, and -1 for the wave mapper, the
// default device. Any thread.

#include "platform/wavedev/WaveResult.h"

#include <QString>

namespace plat {

constexpr int WAVE_MAPPER = -1;

struct WaveDevCaps {
    QString productName;  // at most 32 characters
};

int WaveOutGetNumDevs();
// MMSYSERR_BADDEVICEID for a number out of range; the mapper has caps while any device exists.
MMResult WaveOutGetDevCaps(int Device, WaveDevCaps& Caps);
int WaveInGetNumDevs();
MMResult WaveInGetDevCaps(int Device, WaveDevCaps& Caps);

// True when Device is the mapper or a device number of a sound system with Count devices.
inline bool IsWaveDevice(int Device, int Count)
{
    return Count > 0 && Device >= WAVE_MAPPER && Device < Count;
}

}  // namespace plat
