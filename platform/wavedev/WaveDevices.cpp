/*
 * Reports how many wave outputs and inputs the active back end has and fills a device's caps with
 * its product name. The mapper number gets a fixed name instead of a back-end name, and every name
 * is cut to the 32 characters the caps hold.
 */
#include "platform/wavedev/WaveDevices.h"

#include "platform/wavedev/WaveBackend.h"

namespace plat {

namespace {

const QString MapperName = QStringLiteral("Sound Mapper");

QString ProductName(const QString& Name)
{
    constexpr int MaxLength = 32;
    QString cut = Name.left(MaxLength);
    // Cutting at 32 UTF-16 units can split a surrogate pair, so the lone high half is dropped: 31
    // plain characters followed by one outside the basic plane (33 units) come back as the 31
    // characters.
    if (cut.size() == MaxLength && cut.back().isHighSurrogate())
        cut.chop(1);
    return cut;
}

}  // namespace

int WaveOutGetNumDevs()
{
    return ActiveWaveBackend().OutputCount();
}

MMResult WaveOutGetDevCaps(int Device, WaveDevCaps& Caps)
{
    const WaveBackend& backend = ActiveWaveBackend();
    if (!IsWaveDevice(Device, backend.OutputCount()))
        return MMSYSERR_BADDEVICEID;
    Caps.productName = ProductName(Device == WAVE_MAPPER ? MapperName : backend.OutputName(Device));
    return MMSYSERR_NOERROR;
}

int WaveInGetNumDevs()
{
    return ActiveWaveBackend().InputCount();
}

MMResult WaveInGetDevCaps(int Device, WaveDevCaps& Caps)
{
    const WaveBackend& backend = ActiveWaveBackend();
    if (!IsWaveDevice(Device, backend.InputCount()))
        return MMSYSERR_BADDEVICEID;
    Caps.productName = ProductName(Device == WAVE_MAPPER ? MapperName : backend.InputName(Device));
    return MMSYSERR_NOERROR;
}

}  // namespace plat
