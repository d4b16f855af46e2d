#pragma once
// Conversions between the program's 16-bit PCM and the effect's 32-bit floats. Pure functions.

#include <cstdint>

namespace quillet {

// A 16-bit sample as the effect sees it: Sample x (1 / 32767).
inline float SampleToFloat(int16_t Sample)
{
    return float(Sample) * (1.0f / 32767.0f);
}

// An effect's output as a 16-bit sample: the top 16 bits of X x 2^31 truncated toward zero (X x 32768
// rounded down); X at or beyond +-1.0 gives the largest value of its sign, NaN gives 0.
int16_t FloatToSample(float X);

}  // namespace quillet
