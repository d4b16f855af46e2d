#pragma once
// Shared by the wave device tests: every test runs on the null device with a clean record, and
// waits for notices by running the main thread's events.

#include "platform/wavedev/NullWaveDevice.h"
#include "platform/wavedev/PeakMeter.h"
#include "platform/wavedev/WaveFormat.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <QByteArray>
#include <QCoreApplication>
#include <QElapsedTimer>

#include <functional>

// 16-bit mono at 8,000 Hz: 16 bytes per millisecond.
inline const plat::WaveFormat Mono16{1, 8000, 16};
constexpr int BytesPerMs = 16;

class WaveDevTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_NE(QCoreApplication::instance(), nullptr);
        qputenv("QUORVEL_WAVEDEV", "null");
        plat::NullWaveDevice::Clear();
        std::int32_t left = 0;
        std::int32_t right = 0;
        plat::InputPeakMeter().Read(left, right);
    }

    // Runs the main thread's events until Done() holds; false after a generous 10 s without it.
    static bool PumpUntil(const std::function<bool()>& Done) { return WaitUntil(Done, 10000); }

    static void PumpFor(int Milliseconds)
    {
        QElapsedTimer timer;
        timer.start();
        PumpUntil([&] { return timer.elapsed() >= Milliseconds; });
    }

    // Count bytes, byte k holding (Seed + k * 7) & 0xFF: blocks that differ and show misplaced bytes.
    static QByteArray Pattern(int Count, int Seed)
    {
        QByteArray bytes(Count, 0);
        for (int k = 0; k < Count; ++k)
            bytes[k] = char((Seed + k * 7) & 0xFF);
        return bytes;
    }
};
