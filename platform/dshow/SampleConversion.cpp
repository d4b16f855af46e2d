#include "platform/dshow/SampleConversion.h"

#include <QtEndian>

#include <algorithm>

namespace plat {

namespace {

// Floats converted in one pass of the vectorisable loop.
constexpr long PieceFrames = 1024;

}  // namespace

void SamplesToFloats(const std::uint8_t* Source, int Channels, long Frames, float* Target)
{
    const std::size_t Stride = std::size_t(Channels) * 2;
    for (long I = 0; I < Frames; ++I)
        Target[I] = float(qFromLittleEndian<std::int16_t>(Source + std::size_t(I) * Stride)) * (1.0f / 32768.0f);
}

void FloatsToSamples(const float* Source, long Frames, int Channels, std::uint8_t* Target)
{
    // Adding and taking away 1.5 * 2^23 rounds a float of magnitude below 2^22 to an integer. The
    // conversion loop has no calls, branches or stores of unknown stride, so that it vectorises (this
    // file is compiled without trapping floating-point comparisons for that).
    constexpr float Rounder = 12582912.0f;
    const std::size_t Stride = std::size_t(Channels) * 2;
    std::int16_t Converted[PieceFrames];
    for (long Done = 0; Done < Frames; Done += PieceFrames) {
        const long Count = std::min(PieceFrames, Frames - Done);
        const float* From = Source + Done;
        for (long I = 0; I < Count; ++I) {
            float Scaled = From[I] * 32768.0f;
            Scaled = Scaled == Scaled ? Scaled : 0.0f;
            Scaled = std::max(Scaled, -32768.0f);
            Scaled = std::min(Scaled, 32767.0f);
            Converted[I] = std::int16_t(std::int32_t((Scaled + Rounder) - Rounder));
        }
        std::uint8_t* To = Target + std::size_t(Done) * Stride;
        for (long I = 0; I < Count; ++I)
            qToLittleEndian(Converted[I], To + std::size_t(I) * Stride);
    }
}

}  // namespace plat
