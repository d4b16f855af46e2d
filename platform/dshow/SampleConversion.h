#pragma once
// 16-bit PCM samples to and from the floats of audio-effect plug-ins, one channel of interleaved
// little-endian frames at a time. Both directions are exact inverses on every 16-bit value.

#include <cstddef>
#include <cstdint>

namespace plat {

// One channel of Frames frames of Channels samples, starting at Source (the channel's first sample),
// into Target: sample / 32768, in [-1, 1).
void SamplesToFloats(const std::uint8_t* Source, int Channels, long Frames, float* Target);

// Frames floats into one channel of frames of Channels samples, starting at Target (the channel's first
// sample): value * 32768 rounded to the nearest (ties to even, in the default rounding mode), clamped to
// [-32768, 32767]; NaN gives 0. The other channels' samples are left as they are.
void FloatsToSamples(const float* Source, long Frames, int Channels, std::uint8_t* Target);

}  // namespace plat
