/*
 * Gives each open input device its notice queue, buffer queue and back-end stream, and routes the
 * public wave-in calls to them. Open and close go through the shared handle helpers. Start, Stop
 * and Reset run through WithWaveDevice. Buffers go straight to the queue, and headers use the
 * common prepare and unprepare steps after only a null-handle check.
 */
#include "platform/wavedev/WaveIn.h"

#include "platform/wavedev/WaveBackend.h"
#include "platform/wavedev/WaveDeviceHandle.h"

namespace plat {

// Members are destroyed bottom up: the stream stops before its queue goes, the queue before the
// notices it posts to.
struct WaveInDevice {
    // Notices is declared before Queue, so it is built first and the queue gets a finished object
    // to post to; the queue also feeds InputPeakMeter().
    WaveInDevice(const WaveFormat& Format, WaveCallback Callback, WaveNotify Notify)
        : Notices(std::move(Callback), Notify), Queue(Format, Notices, InputPeakMeter())
    {
    }

    static int DeviceCount(const WaveBackend& Backend) { return Backend.InputCount(); }
    // Opens the back end's input stream for Device in Format, delivering into Queue and filling
    // Stream.
    MMResult StartStream(WaveBackend& Backend, int Device, const WaveFormat& Format)
    {
        return Backend.OpenInput(Device, Format, Queue, Stream);
    }

    WaveNotices Notices;
    InputQueue Queue;
    std::unique_ptr<WaveInputStream> Stream;
};

MMResult WaveInOpen(HWaveIn* Handle, int Device, const WaveFormat& Format, WaveCallback Callback,
                    WaveNotify Notify)
{
    return OpenWaveDevice(Handle, Device, Format, Format, std::move(Callback), Notify);
}

MMResult WaveInClose(HWaveIn Handle)
{
    return CloseWaveDevice(Handle);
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
    // The buffer goes to the queue directly; the only check made here is for a null handle.
    return Handle ? Handle->Queue.Add(Header) : MMSYSERR_INVALHANDLE;
}

MMResult WaveInStart(HWaveIn Handle)
{
    return WithWaveDevice(Handle, [](WaveInDevice& Device) { Device.Queue.Start(); });
}

MMResult WaveInStop(HWaveIn Handle)
{
    return WithWaveDevice(Handle, [](WaveInDevice& Device) { Device.Queue.Stop(); });
}

MMResult WaveInReset(HWaveIn Handle)
{
    return WithWaveDevice(Handle, [](WaveInDevice& Device) { Device.Queue.Reset(); });
}

}  // namespace plat
