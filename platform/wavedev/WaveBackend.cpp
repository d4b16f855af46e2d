#include "platform/wavedev/WaveBackend.h"

#include "platform/wavedev/NullWaveDevice.h"
#include "platform/wavedev/PortAudioDevice.h"

#include <QByteArray>

namespace plat {

namespace {

std::unique_ptr<WaveBackend> ChooseWaveBackend()
{
    const QByteArray forced = qgetenv("QUORVEL_WAVEDEV");
    if (forced != "null") {
        if (std::unique_ptr<WaveBackend> portAudio = PortAudioDevice::Create())
            return portAudio;
    }
    return std::make_unique<NullWaveDevice>();
}

}  // namespace

WaveBackend& ActiveWaveBackend()
{
    // Never destroyed: streams may still run while static objects are torn down at exit.
    static WaveBackend* const backend = ChooseWaveBackend().release();
    return *backend;
}

}  // namespace plat
