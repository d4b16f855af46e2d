#include "platform/wavedev/WaveIn.h"

#include "platform/wavedev/WaveBackend.h"

namespace plat {

// Members are destroyed bottom up: the stream stops before its queue goes, the queue before the
// notices it posts to.
struct WaveInDevice {
    WaveInDevice(const WaveFormat& Format, WaveCallback Callback, WaveNotify Notify)
        : Notices(std::move(Callback), Notify), Queue(Format, Notices, InputPeakMeter())
    {
    }

    WaveNotices Notices;
    InputQueue Queue;
    std::unique_ptr<WaveInputStream> Stream;
};

MMResult WaveInOpen(HWaveIn* Handle, int Device, const WaveFormat& Format, WaveCallback Callback,
                    WaveNotify Notify)
{
    if (!Handle)
        return MMSYSERR_INVALPARAM;
    *Handle = nullptr;
    WaveBackend& backend = ActiveWaveBackend();
    if (!IsWaveDevice(Device, backend.InputCount()))
        return MMSYSERR_BADDEVICEID;
    if (!IsLinearPcm(Format))
        return WAVERR_BADFORMAT;
    auto device = std::make_unique<WaveInDevice>(Format, std::move(Callback), Notify);
    const MMResult result = backend.OpenInput(Device, Format, device->Queue, device->Stream);
    if (result == MMSYSERR_NOERROR)
        *Handle = device.release();
    return result;
}

MMResult WaveInClose(HWaveIn Handle)
{
    if (!Handle)
        return MMSYSERR_INVALHANDLE;
    if (Handle->Queue.HasQueued())
        return WAVERR_STILLPLAYING;
    delete Handle;
    return MMSYSERR_NOERROR;
}

MMResult WaveInPrepareHeader(HWaveIn Handle, WaveHeader* Header)
{
    return Handle ? PrepareWaveHeader(Header) : MMSYSERR_INVALHANDLE;
}

MMResult WaveInUnprepareHeader(HWaveIn Handle, WaveHeader* Header)
{
    return Handle ? UnprepareWaveHeader(Header) : MMSYSERR_INVALHANDLE;
}

MMResult WaveInAddBuffer(HWaveIn Handle, WaveHeader* Header)
{
    return Handle ? Handle->Queue.Add(Header) : MMSYSERR_INVALHANDLE;
}

MMResult WaveInStart(HWaveIn Handle)
{
    if (!Handle)
        return MMSYSERR_INVALHANDLE;
    Handle->Queue.Start();
    return MMSYSERR_NOERROR;
}

MMResult WaveInStop(HWaveIn Handle)
{
    if (!Handle)
        return MMSYSERR_INVALHANDLE;
    Handle->Queue.Stop();
    return MMSYSERR_NOERROR;
}

MMResult WaveInReset(HWaveIn Handle)
{
    if (!Handle)
        return MMSYSERR_INVALHANDLE;
    Handle->Queue.Reset();
    return MMSYSERR_NOERROR;
}

}  // namespace plat
