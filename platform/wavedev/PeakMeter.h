#pragma once
// Input level meter: the largest sample magnitude per channel since the last read, computed from
// the data the wave inputs record. The recording meters read InputPeakMeter(), which every open
// input feeds (before Start as well, so an armed input shows its level); with no input open it
// reads 0. A meter is there when WaveInGetNumDevs() is above 0.

#include "platform/wavedev/WaveFormat.h"

#include <atomic>
#include <cstdint>

namespace plat {

class PeakMeter {
public:
    // Full scale of a reading, whatever the bits of the input.
    static constexpr std::int32_t Maximum = 32767;

    // Audio thread: Count bytes of frames in Format. Mono feeds both sides; channels past the
    // second are not metered. Lock-free.
    void Feed(const char* Data, std::uint32_t Count, const WaveFormat& Format);
    // Any thread: the peaks since the previous read, 0 to Maximum; starts the next period.
    void Read(std::int32_t& Left, std::int32_t& Right);

private:
    std::atomic<std::int32_t> FLeft{0};
    std::atomic<std::int32_t> FRight{0};
};

PeakMeter& InputPeakMeter();

}  // namespace plat
