/*
 * Keeps a peak for each side in two atomics: Feed raises them to the largest magnitudes in a
 * buffer without a lock, and Read swaps them for 0, so each reading covers the span since the
 * previous one.
 */
#include "platform/wavedev/PeakMeter.h"

#include "platform/wavedev/PcmDecode.h"

#include <algorithm>
#include <cmath>

namespace plat {

namespace {

std::int32_t Magnitude(const char* Sample, int Bits)
{
    // Scales to 16-bit units whatever the bit depth; a full negative sample gives 32768, which is
    // clamped to Maximum.
    const float v = std::fabs(DecodeSample(Sample, Bits)) * 32768.0f;
    return std::min(PeakMeter::Maximum, std::int32_t(std::lround(v)));
}

void RaiseTo(std::atomic<std::int32_t>& Peak, std::int32_t Value)
{
    std::int32_t old = Peak.load(std::memory_order_relaxed);
    // Retries only while Value is still higher; a failed exchange reloads old, so a larger peak
    // stored meanwhile ends the loop.
    while (Value > old && !Peak.compare_exchange_weak(old, Value, std::memory_order_relaxed)) {
    }
}

}  // namespace

void PeakMeter::Feed(const char* Data, std::uint32_t Count, const WaveFormat& Format)
{
    const std::uint32_t align = Format.BlockAlign();
    if (align == 0)
        return;
    const int bytesPerSample = Format.bits / 8;
    std::int32_t left = 0;
    std::int32_t right = 0;
    for (std::uint32_t at = 0; at + align <= Count; at += align) {
        left = std::max(left, Magnitude(Data + at, Format.bits));
        if (Format.channels > 1)
            right = std::max(right, Magnitude(Data + at + bytesPerSample, Format.bits));
    }
    if (Format.channels == 1)
        right = left;
    RaiseTo(FLeft, left);
    RaiseTo(FRight, right);
}

void PeakMeter::Read(std::int32_t& Left, std::int32_t& Right)
{
    Left = FLeft.exchange(0, std::memory_order_relaxed);
    Right = FRight.exchange(0, std::memory_order_relaxed);
}

PeakMeter& InputPeakMeter()
{
    static PeakMeter meter;
    return meter;
}

}  // namespace plat
