/*
 * Gives each open output device its notice queue, block queue, stream and stored volume, and
 * routes the public wave-out calls to them. Open and close go through the shared handle helpers.
 * Reset, pause, restart, position and volume run through WithWaveDevice. Writes go straight to the
 * queue, and headers use the common prepare and unprepare steps after only a null-handle check.
 */
#include "platform/wavedev/WaveOut.h"

#include "platform/wavedev/WaveBackend.h"
#include "platform/wavedev/WaveDeviceHandle.h"

namespace plat {

// Members are destroyed bottom up: the stream stops before its queue goes, the queue before the
// notices it posts to.
struct WaveOutDevice {
    // Notices is declared before Queue, so it exists before the queue that posts finished blocks
    // to it.
    WaveOutDevice(WaveCallback Callback, WaveNotify Notify) : Notices(std::move(Callback), Notify), Queue(Notices)
    {
    }

    static int DeviceCount(const WaveBackend& Backend) { return Backend.OutputCount(); }
    MMResult StartStream(WaveBackend& Backend, int Device, const WaveFormat& Format)
    {
        return Backend.OpenOutput(Device, Format, Queue, Stream);
    }

    WaveNotices Notices;
    OutputQueue Queue;
    // Packed gain, with the low 16 bits for the left side and the high 16 for the right; all ones
    // is full on both sides. WaveOutGetVolume answers from this field, not from the stream.
    std::uint32_t Volume = 0xFFFFFFFF;
    std::unique_ptr<WaveOutputStream> Stream;
};

MMResult WaveOutOpen(HWaveOut* Handle, int Device, const WaveFormat& Format, WaveCallback Callback,
                     WaveNotify Notify)
{
    return OpenWaveDevice(Handle, Device, Format, std::move(Callback), Notify);
}

MMResult WaveOutClose(HWaveOut Handle)
{
    return CloseWaveDevice(Handle);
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
    // The block goes to the queue directly; the only check made here is for a null handle.
    return Handle ? Handle->Queue.Write(Header) : MMSYSERR_INVALHANDLE;
}

MMResult WaveOutReset(HWaveOut Handle)
{
    return WithWaveDevice(Handle, [](WaveOutDevice& Device) { Device.Queue.Reset(); });
}

MMResult WaveOutPause(HWaveOut Handle)
{
    // Pausing is a queue state, so Reset leaves it as it was.
    return WithWaveDevice(Handle, [](WaveOutDevice& Device) { Device.Queue.SetPaused(true); });
}

MMResult WaveOutRestart(HWaveOut Handle)
{
    return WithWaveDevice(Handle, [](WaveOutDevice& Device) { Device.Queue.SetPaused(false); });
}

MMResult WaveOutGetPosition(HWaveOut Handle, std::uint32_t& Bytes)
{
    // The count is the queue's, so it returns to 0 when Reset clears the queue.
    return WithWaveDevice(Handle, [&](WaveOutDevice& Device) { Bytes = Device.Queue.Position(); });
}

MMResult WaveOutSetVolume(HWaveOut Handle, std::uint32_t Volume)
{
    return WithWaveDevice(Handle, [&](WaveOutDevice& Device) {
        Device.Volume = Volume;
        // The field keeps the value for WaveOutGetVolume, and the stream applies it as a gain.
        Device.Stream->SetVolume(Volume);
    });
}

MMResult WaveOutGetVolume(HWaveOut Handle, std::uint32_t& Volume)
{
    return WithWaveDevice(Handle, [&](WaveOutDevice& Device) { Volume = Device.Volume; });
}

}  // namespace plat
