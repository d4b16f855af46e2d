#pragma once
// A sound system without hardware, for tests and for machines without a sound device: one output
// device "Null output" and one input device "Null input".
//
// Each open device runs a thread that moves sound at the real rate of its format, measured on the
// steady clock in steps of a few milliseconds, so a one-second block is done after about a second.
// An output consumes its queued blocks and keeps every byte it played; an input, while started,
// records the sound given by SetInputSound and silence after its end. An input never loses sound:
// while it has no buffer to fill, the sound waits (the input falls behind, as a late output does). The devices take linear PCM
// with 1 to 8 channels at 4,000 to 192,000 Hz.

#include "platform/wavedev/WaveBackend.h"

#include <QByteArray>

#include <cstdint>

namespace plat {

class NullWaveDevice : public WaveBackend {
public:
    int OutputCount() const override { return 1; }
    int InputCount() const override { return 1; }
    QString OutputName(int Device) const override;
    QString InputName(int Device) const override;
    MMResult OpenOutput(int Device, const WaveFormat& Format, OutputQueue& Queue,
                        std::unique_ptr<WaveOutputStream>& Stream) override;
    MMResult OpenInput(int Device, const WaveFormat& Format, InputQueue& Queue,
                       std::unique_ptr<WaveInputStream>& Stream) override;

    static bool Accepts(const WaveFormat& Format);

    // For tests; any thread. Forgets what was played, the volume and the input sound.
    static void Clear();
    // Every byte the null outputs played since Clear, in playing order.
    static QByteArray Played();
    // The volume last set on a null output; 0xFFFFFFFF after Clear.
    static std::uint32_t Volume();
    // What the null inputs record from now on, from its first byte, in the format they were opened
    // with; silence after its end.
    static void SetInputSound(const QByteArray& Sound);
    // Bytes of that sound not recorded yet.
    static qsizetype InputLeft();
};

}  // namespace plat
