#pragma once
// The wave devices of the machine through PortAudio (ALSA, PulseAudio or JACK, whichever it was
// built with and finds). Output devices are PortAudio's devices with output channels, in its order;
// input devices those with input channels. The default device is PortAudio's default. The output
// is played as floats with the device volume applied as a gain; a mono sound is sent to both sides
// of a stereo device, so that each side keeps its own gain.

#include "platform/wavedev/WaveBackend.h"

#include <string>
#include <vector>

namespace plat {

class PortAudioDevice : public WaveBackend {
public:
    // PortAudio initialised with at least one device; null otherwise.
    static std::unique_ptr<PortAudioDevice> Create();
    ~PortAudioDevice() override;

    int OutputCount() const override { return int(FOutputs.size()); }
    int InputCount() const override { return int(FInputs.size()); }
    QString OutputName(int Device) const override;
    QString InputName(int Device) const override;
    MMResult OpenOutput(int Device, const WaveFormat& Format, OutputQueue& Queue,
                        std::unique_ptr<WaveOutputStream>& Stream) override;
    MMResult OpenInput(int Device, const WaveFormat& Format, InputQueue& Queue,
                       std::unique_ptr<WaveInputStream>& Stream) override;

private:
    PortAudioDevice() = default;
    // Initialises PortAudio and lists its devices; null with the reason in Failure otherwise.
    static std::unique_ptr<PortAudioDevice> Probe(std::string& Failure);

    std::vector<int> FOutputs;  // PortAudio device indexes
    std::vector<int> FInputs;
};

}  // namespace plat
