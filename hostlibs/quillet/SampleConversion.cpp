/*
 * Turns an effect's float output into a clamped 16-bit sample.
 */
#include "hostlibs/quillet/SampleConversion.h"

#include <cmath>

namespace quillet {

int16_t FloatToSample(float X)
{
    if (std::isnan(X))
        return 0;
    if (X >= 1.0f)
        return INT16_MAX;
    if (X <= -1.0f)
        return INT16_MIN;
    // 0.5 gives 1073741824, whose top 16 bits are 16384.
    const int32_t Scaled = int32_t(double(X) * 2147483648.0);
    return int16_t(Scaled >> 16);
}

}  // namespace quillet
