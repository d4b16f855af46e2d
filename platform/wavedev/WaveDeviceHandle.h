#pragma once
// What the wave input and output calls share: the open with its checks, the close, and the check of
// the handle that comes first in every other call. Device is the struct behind a handle (WaveInDevice,
// WaveOutDevice); it has a Queue with HasQueued(), DeviceCount(Backend), the count of its kind of
// device, and StartStream(Backend, Number, Format), which opens its stream on the back end.

#include "platform/wavedev/WaveBackend.h"
#include "platform/wavedev/WaveDevices.h"
#include "platform/wavedev/WaveFormat.h"

#include <memory>
#include <utility>

namespace plat {

// MMSYSERR_INVALPARAM without Handle; MMSYSERR_BADDEVICEID when Number is neither the mapper nor one
// of the active back end's devices; WAVERR_BADFORMAT for a format other than linear PCM. Otherwise
// makes a Device from Arguments and gives the result of starting its stream. *Handle is the new device
// when that succeeds, null in every other case.
template <typename Device, typename... Arguments>
MMResult OpenWaveDevice(Device** Handle, int Number, const WaveFormat& Format, Arguments&&... DeviceArguments)
{
    if (!Handle)
        return MMSYSERR_INVALPARAM;
    *Handle = nullptr;
    WaveBackend& backend = ActiveWaveBackend();
    if (!IsWaveDevice(Number, Device::DeviceCount(backend)))
        return MMSYSERR_BADDEVICEID;
    if (!IsLinearPcm(Format))
        return WAVERR_BADFORMAT;
    auto device = std::make_unique<Device>(std::forward<Arguments>(DeviceArguments)...);
    const MMResult result = device->StartStream(backend, Number, Format);
    if (result == MMSYSERR_NOERROR)
        *Handle = device.release();
    return result;
}

// MMSYSERR_INVALHANDLE without Handle, WAVERR_STILLPLAYING while its queue holds headers; otherwise
// frees the device.
template <typename Device>
MMResult CloseWaveDevice(Device* Handle)
{
    if (!Handle)
        return MMSYSERR_INVALHANDLE;
    if (Handle->Queue.HasQueued())
        return WAVERR_STILLPLAYING;
    delete Handle;
    return MMSYSERR_NOERROR;
}

// Runs Call on the device behind Handle: MMSYSERR_INVALHANDLE without one, else MMSYSERR_NOERROR.
template <typename Device, typename Action>
MMResult WithWaveDevice(Device* Handle, Action&& Call)
{
    if (!Handle)
        return MMSYSERR_INVALHANDLE;
    Call(*Handle);
    return MMSYSERR_NOERROR;
}

}  // namespace plat
