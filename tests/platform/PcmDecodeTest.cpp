/*
 * Checks the PCM helpers on hand-built sample bytes, each table row under its own SCOPED_TRACE.
 * PeakMeter is fed raw frames in two pieces and must report, for each side, the largest magnitude
 * seen since its last Read, and then zero. DecodeFrames turns one frame into floats for a device
 * of a given channel count, scaling each side by the gain that LeftGain or RightGain takes from a
 * packed 32-bit volume.
 */
#include "platform/wavedev/PcmDecode.h"
#include "platform/wavedev/PeakMeter.h"

#include <gtest/gtest.h>

#include <QByteArray>

#include <vector>

using namespace plat;

namespace {

// Keeps only the low byte of each value, so samples are spelled little-endian byte by byte: 0xE0,
// 0xB1 reads back as the 16-bit sample 0xB1E0, which is -20000.
QByteArray PcmBytes(std::initializer_list<int> Values)
{
    QByteArray bytes;
    for (int v : Values)
        bytes.append(char(v & 0xFF));
    return bytes;
}

}  // namespace

TEST(WaveDevPcm, PeakMeterReadsEachSideSinceTheLastRead)
{
    struct Row {
        const char* name;
        WaveFormat format;
        QByteArray frames;
        std::int32_t left;
        std::int32_t right;
    };
    // Peaks are on a 16-bit scale: 8-bit unsigned 0x80+64 is 64, times 256 gives 16384; 24-bit
    // 0x400000 divided by 256 gives 16384; 32-bit 0xC0000000 is -0x40000000, divided by 65536
    // gives 16384; the 16-bit -32768 reports as 32767. Mono rows expect the same peak on both
    // sides.
    const Row rows[] = {
        // (100, -20000), (-300, 5)
        {"16-bit stereo", {2, 44100, 16}, PcmBytes({100, 0, 0xE0, 0xB1, 0xD4, 0xFE, 5, 0}), 300, 20000},
        {"16-bit mono full scale", {1, 44100, 16}, PcmBytes({0x00, 0x80, 0x10, 0x00}), 32767, 32767},
        {"8-bit mono, unsigned", {1, 8000, 8}, PcmBytes({0x80 + 64, 0x80 - 10}), 16384, 16384},
        // 0x400000 and -0x200000
        {"24-bit stereo", {2, 48000, 24}, PcmBytes({0, 0, 0x40, 0, 0, 0xE0}), 16384, 8192},
        {"32-bit mono", {1, 48000, 32}, PcmBytes({0, 0, 0, 0xC0}), 16384, 16384},
        {"third channel not metered", {3, 48000, 16}, PcmBytes({1, 0, 2, 0, 0xFF, 0x7F}), 1, 2},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        PeakMeter meter;
        // Fed in two pieces: the peak is kept across feeds until read.
        const qsizetype half = row.frames.size() / 2 / row.format.BlockAlign() * row.format.BlockAlign();
        meter.Feed(row.frames.constData(), std::uint32_t(half), row.format);
        meter.Feed(row.frames.constData() + half, std::uint32_t(row.frames.size() - half), row.format);
        std::int32_t left = -1;
        std::int32_t right = -1;
        meter.Read(left, right);
        EXPECT_EQ(left, row.left);
        EXPECT_EQ(right, row.right);
        // A second Read with nothing fed in between must give zero on both sides.
        meter.Read(left, right);
        EXPECT_EQ(left, 0);
        EXPECT_EQ(right, 0);
    }
}

TEST(WaveDevPcm, OutputGainFollowsEachSideOfThePackedVolume)
{
    struct Row {
        const char* name;
        WaveFormat format;
        int outChannels;
        QByteArray frame;
        std::uint32_t volume;
        std::vector<float> expected;
    };
    // 0x4000 is 16384 of 32768, so 0.5. The low 16 bits of the volume scale the left side and the
    // high 16 bits the right, so 0x80000000 silences the left and halves the right: -0.5 becomes
    // -0.25.
    const Row rows[] = {
        {"stereo, full", {2, 44100, 16}, 2, PcmBytes({0x00, 0x40, 0x00, 0xC0}), 0xFFFFFFFF, {0.5f, -0.5f}},
        {"stereo, left only", {2, 44100, 16}, 2, PcmBytes({0x00, 0x40, 0x00, 0xC0}), 0x0000FFFF, {0.5f, 0.0f}},
        {"stereo, right half", {2, 44100, 16}, 2, PcmBytes({0x00, 0x40, 0x00, 0xC0}), 0x80000000, {0.0f, -0.25f}},
        {"mono to both sides, right only", {1, 44100, 16}, 2, PcmBytes({0x00, 0x40}), 0xFFFF0000, {0.0f, 0.5f}},
        {"8-bit mono on a mono device", {1, 8000, 8}, 1, PcmBytes({0x80 + 32}), 0xFFFFFFFF, {0.25f}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // Filled with 9.0 so that any channel DecodeFrames leaves unwritten fails the check.
        std::vector<float> out(row.expected.size(), 9.0f);
        DecodeFrames(row.frame.constData(), 1, row.format, row.outChannels, LeftGain(row.volume),
                     RightGain(row.volume), out.data());
        for (std::size_t c = 0; c < out.size(); ++c)
            EXPECT_NEAR(out[c], row.expected[c], 1e-4) << "channel " << c;
    }
}
