#pragma once
// Reading PCM samples as floats, for the output gain and the input peak meter. Real-time safe.

#include "platform/wavedev/WaveFormat.h"

#include <cstdint>

namespace plat {

// One sample of Bits bits (8, 16, 24 or 32, as in WaveFormat) as a value in [-1, 1).
float DecodeSample(const char* Sample, int Bits);

// Gain of each side of a packed device volume: left in the low 16 bits, right in the high 16 bits,
// 0xFFFF full.
float LeftGain(std::uint32_t Volume);
float RightGain(std::uint32_t Volume);

// Frames of Format into interleaved floats with OutChannels channels and the gains applied: even
// output channels take the left gain, odd ones the right; a mono source feeds every output channel,
// otherwise OutChannels equals Format.channels.
void DecodeFrames(const char* Source, std::uint32_t Frames, const WaveFormat& Format, int OutChannels,
                  float LeftGain, float RightGain, float* Out);

}  // namespace plat
