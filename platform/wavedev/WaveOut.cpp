#include "platform/wavedev/WaveOut.h"

#include "platform/wavedev/WaveBackend.h"

namespace plat {

// Members are destroyed bottom up: the stream stops before its queue goes, the queue before the
// notices it posts to.
struct WaveOutDevice {
    WaveOutDevice(WaveCallback Callback, WaveNotify Notify) : Notices(std::move(Callback), Notify), Queue(Notices)
    {
    }

    WaveNotices Notices;
    OutputQueue Queue;
    std::uint32_t Volume = 0xFFFFFFFF;
    std::unique_ptr<WaveOutputStream> Stream;
};

MMResult WaveOutOpen(HWaveOut* Handle, int Device, const WaveFormat& Format, WaveCallback Callback,
                     WaveNotify Notify)
{
    if (!Handle)
        return MMSYSERR_INVALPARAM;
    *Handle = nullptr;
    WaveBackend& backend = ActiveWaveBackend();
    if (!IsWaveDevice(Device, backend.OutputCount()))
        return MMSYSERR_BADDEVICEID;
    if (!IsLinearPcm(Format))
        return WAVERR_BADFORMAT;
    auto device = std::make_unique<WaveOutDevice>(std::move(Callback), Notify);
    const MMResult result = backend.OpenOutput(Device, Format, device->Queue, device->Stream);
    if (result == MMSYSERR_NOERROR)
        *Handle = device.release();
    return result;
}

MMResult WaveOutClose(HWaveOut Handle)
{
    if (!Handle)
        return MMSYSERR_INVALHANDLE;
    if (Handle->Queue.HasQueued())
        return WAVERR_STILLPLAYING;
    delete Handle;
    return MMSYSERR_NOERROR;
}

MMResult WaveOutPrepareHeader(HWaveOut Handle, WaveHeader* Header)
{
    return Handle ? PrepareWaveHeader(Header) : MMSYSERR_INVALHANDLE;
}

MMResult WaveOutUnprepareHeader(HWaveOut Handle, WaveHeader* Header)
{
    return Handle ? UnprepareWaveHeader(Header) : MMSYSERR_INVALHANDLE;
}

MMResult WaveOutWrite(HWaveOut Handle, WaveHeader* Header)
{
    return Handle ? Handle->Queue.Write(Header) : MMSYSERR_INVALHANDLE;
}

MMResult WaveOutReset(HWaveOut Handle)
{
    if (!Handle)
        return MMSYSERR_INVALHANDLE;
    Handle->Queue.Reset();
    return MMSYSERR_NOERROR;
}

MMResult WaveOutPause(HWaveOut Handle)
{
    if (!Handle)
        return MMSYSERR_INVALHANDLE;
    Handle->Queue.SetPaused(true);
    return MMSYSERR_NOERROR;
}

MMResult WaveOutRestart(HWaveOut Handle)
{
    if (!Handle)
        return MMSYSERR_INVALHANDLE;
    Handle->Queue.SetPaused(false);
    return MMSYSERR_NOERROR;
}

MMResult WaveOutGetPosition(HWaveOut Handle, std::uint32_t& Bytes)
{
    if (!Handle)
        return MMSYSERR_INVALHANDLE;
    Bytes = Handle->Queue.Position();
    return MMSYSERR_NOERROR;
}

MMResult WaveOutSetVolume(HWaveOut Handle, std::uint32_t Volume)
{
    if (!Handle)
        return MMSYSERR_INVALHANDLE;
    Handle->Volume = Volume;
    Handle->Stream->SetVolume(Volume);
    return MMSYSERR_NOERROR;
}

MMResult WaveOutGetVolume(HWaveOut Handle, std::uint32_t& Volume)
{
    if (!Handle)
        return MMSYSERR_INVALHANDLE;
    Volume = Handle->Volume;
    return MMSYSERR_NOERROR;
}

}  // namespace plat
