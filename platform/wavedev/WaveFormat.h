#pragma once
// The PCM format a wave device is opened with: interleaved frames, 8-bit samples unsigned,
// 16, 24 and 32-bit samples signed little-endian.

#include <cstdint>

namespace plat {

struct WaveFormat {
    std::uint16_t channels = 0;
    std::uint32_t rate = 0;
    std::uint16_t bits = 0;

    std::uint32_t BlockAlign() const { return std::uint32_t(channels) * (bits / 8); }
    std::uint32_t BytesPerSecond() const { return BlockAlign() * rate; }
};

// True for a format the layer can convert: 8, 16, 24 or 32 bits, at least one channel, a rate above 0.
// Each back end narrows this further to what its devices take.
inline bool IsLinearPcm(const WaveFormat& Format)
{
    const bool bitsOk = Format.bits == 8 || Format.bits == 16 || Format.bits == 24 || Format.bits == 32;
    return bitsOk && Format.channels > 0 && Format.rate > 0;
}

}  // namespace plat
