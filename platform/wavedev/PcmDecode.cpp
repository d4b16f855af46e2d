/*
 * Turns little-endian PCM bytes into floats scaled to [-1, 1) and splits a packed volume into a
 * gain for each side; DecodeFrames applies both to whole frames, one sample at a time.
 */
#include "platform/wavedev/PcmDecode.h"

namespace plat {

float DecodeSample(const char* Sample, int Bits)
{
    const auto* b = reinterpret_cast<const unsigned char*>(Sample);
    switch (Bits) {
    case 8:
        // 8-bit PCM is unsigned with 128 as silence, so 0 gives -1.0 and 255 gives about 0.992.
        return (int(b[0]) - 128) / 128.0f;
    case 16:
        return std::int16_t(b[0] | (b[1] << 8)) / 32768.0f;
    case 24: {
        // The three bytes go into the top of a 32-bit word, and the shift right by 8 carries the
        // sign down: bytes 00 00 80 give -8388608, so -1.0.
        const std::int32_t v = std::int32_t(std::uint32_t(b[0]) << 8 | std::uint32_t(b[1]) << 16 |
                                            std::uint32_t(b[2]) << 24) >> 8;
        return v / 8388608.0f;
    }
    case 32: {
        const std::int32_t v = std::int32_t(std::uint32_t(b[0]) | std::uint32_t(b[1]) << 8 |
                                            std::uint32_t(b[2]) << 16 | std::uint32_t(b[3]) << 24);
        return float(v / 2147483648.0);
    }
    default:
        return 0.0f;
    }
}

float LeftGain(std::uint32_t Volume)
{
    return (Volume & 0xFFFF) / 65535.0f;
}

float RightGain(std::uint32_t Volume)
{
    return (Volume >> 16) / 65535.0f;
}

void DecodeFrames(const char* Source, std::uint32_t Frames, const WaveFormat& Format, int OutChannels,
                  float LeftGain, float RightGain, float* Out)
{
    const int bytesPerSample = Format.bits / 8;
    for (std::uint32_t frame = 0; frame < Frames; ++frame) {
        const char* in = Source + std::size_t(frame) * Format.BlockAlign();
        for (int c = 0; c < OutChannels; ++c) {
            const int source = Format.channels == 1 ? 0 : c;
            const float gain = c % 2 == 0 ? LeftGain : RightGain;
            *Out++ = DecodeSample(in + source * bytesPerSample, Format.bits) * gain;
        }
    }
}

}  // namespace plat
