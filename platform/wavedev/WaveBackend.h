#pragma once
// What a sound system provides to the wave layer: numbered output and input devices, and streams
// that move sound between an open device and its queue. Device numbers reach a back end already
// checked: -1 (the default device) up to the count - 1.

#include "platform/wavedev/InputQueue.h"
#include "platform/wavedev/OutputQueue.h"
#include "platform/wavedev/WaveFormat.h"

#include <QString>

#include <cstdint>
#include <memory>

namespace plat {

// A running output: pulls from its queue on its own thread until destroyed.
class WaveOutputStream {
public:
    virtual ~WaveOutputStream() = default;
    // Packed volume, left in the low 16 bits, right in the high 16 bits.
    virtual void SetVolume(std::uint32_t Volume) = 0;
};

// A running input: pushes into its queue on its own thread until destroyed.
class WaveInputStream {
public:
    virtual ~WaveInputStream() = default;
};

class WaveBackend {
public:
    virtual ~WaveBackend() = default;

    virtual int OutputCount() const = 0;
    virtual int InputCount() const = 0;
    // Device is 0 to the count - 1.
    virtual QString OutputName(int Device) const = 0;
    virtual QString InputName(int Device) const = 0;

    // Starts a stream on Device for Format, feeding from / into Queue, which outlives the stream.
    // WAVERR_BADFORMAT when the device cannot take Format, MMSYSERR_ALLOCATED when it is busy.
    virtual MMResult OpenOutput(int Device, const WaveFormat& Format, OutputQueue& Queue,
                                std::unique_ptr<WaveOutputStream>& Stream) = 0;
    virtual MMResult OpenInput(int Device, const WaveFormat& Format, InputQueue& Queue,
                               std::unique_ptr<WaveInputStream>& Stream) = 0;
};

// The back end of this process, chosen at the first call and kept: the null device when the
// environment variable QUORVEL_WAVEDEV is "null" or PortAudio finds no device, else PortAudio.
WaveBackend& ActiveWaveBackend();

}  // namespace plat
