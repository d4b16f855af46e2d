// The conversions between 16-bit samples and the floats of effect plug-ins.

#include "platform/dshow/SampleConversion.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

using namespace plat;

TEST(SampleConversion, FloatsRoundToTheNearestSampleAndClampAtFullScale)
{
    struct TCase {
        float Value;
        std::int16_t Sample;
    };
    const float Step = 1.0f / 32768.0f;
    const TCase Cases[] = {
        {0.0f, 0},
        {0.5f * Step, 0},            // ties go to the even sample
        {1.5f * Step, 2},
        {-2.5f * Step, -2},
        {0.49f * Step, 0},
        {-0.51f * Step, -1},
        {0.5f, 16384},
        {1.0f, 32767},               // clamped
        {32767.5f * Step, 32767},
        {-1.0f, -32768},
        {-1.5f, -32768},
        {1e30f, 32767},
        {std::numeric_limits<float>::infinity(), 32767},
        {-std::numeric_limits<float>::infinity(), -32768},
        {std::numeric_limits<float>::quiet_NaN(), 0},
        {-std::numeric_limits<float>::quiet_NaN(), 0},
        {std::numeric_limits<float>::denorm_min(), 0},
    };
    // Each value in the right channel of stereo frames, in a block longer than one pass of the loop;
    // the left channel keeps its bytes.
    const long Frames = 3000;
    std::vector<float> Source(Frames, 0.25f);
    std::vector<std::uint8_t> Target(std::size_t(Frames) * 4, 0xA5);
    for (std::size_t I = 0; I < std::size(Cases); ++I)
        Source[1020 + I] = Cases[I].Value;  // across the end of the first pass
    FloatsToSamples(Source.data(), Frames, 2, Target.data() + 2);
    for (std::size_t I = 0; I < std::size(Cases); ++I) {
        const std::uint8_t* P = &Target[(1020 + I) * 4 + 2];
        EXPECT_EQ(std::int16_t(P[0] | (P[1] << 8)), Cases[I].Sample) << Cases[I].Value;
    }
    for (long I = 0; I < Frames; ++I) {
        EXPECT_EQ(Target[std::size_t(I) * 4], 0xA5);
        ASSERT_EQ(Target[std::size_t(I) * 4 + 1], 0xA5);
    }
    EXPECT_EQ(Target[2999 * 4 + 2] | (Target[2999 * 4 + 3] << 8), 8192);
}

TEST(SampleConversion, EverySampleComesBackUnchanged)
{
    std::vector<std::uint8_t> Samples(65536 * 2);
    for (int Value = -32768; Value < 32768; ++Value) {
        const auto Bits = std::uint16_t(Value);
        Samples[std::size_t(Value + 32768) * 2] = std::uint8_t(Bits);
        Samples[std::size_t(Value + 32768) * 2 + 1] = std::uint8_t(Bits >> 8);
    }
    std::vector<float> Floats(65536);
    SamplesToFloats(Samples.data(), 1, 65536, Floats.data());
    EXPECT_EQ(Floats[0], -1.0f);
    EXPECT_EQ(Floats[32768], 0.0f);
    EXPECT_EQ(Floats[32769], 1.0f / 32768.0f);
    std::vector<std::uint8_t> Back(Samples.size());
    FloatsToSamples(Floats.data(), 65536, 1, Back.data());
    EXPECT_EQ(Back, Samples);
}
