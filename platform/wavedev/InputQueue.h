#pragma once
// The buffers given to one open input device, filled strictly in order.
//
// Add, Start, Stop and Reset are called on the caller's threads; Push on the back end's audio
// thread. Every call holds one lock only for as long as it copies or relinks; Push never allocates.

#include "platform/wavedev/HeaderFifo.h"
#include "platform/wavedev/PeakMeter.h"
#include "platform/wavedev/WaveFormat.h"
#include "platform/wavedev/WaveNotices.h"

#include <atomic>
#include <cstdint>
#include <mutex>

namespace plat {

class InputQueue {
public:
    InputQueue(const WaveFormat& Format, WaveNotices& Notices, PeakMeter& Meter)
        : FFormat(Format), FNotices(Notices), FMeter(Meter)
    {
    }

    // Appends a prepared buffer; its bytesRecorded starts at 0. WAVERR_UNPREPARED,
    // WAVERR_STILLPLAYING when it is already queued, MMSYSERR_NOMEM.
    MMResult Add(WaveHeader* Header);
    void Start();
    // Stops recording; the buffer being filled comes back with what it holds, empty buffers stay.
    void Stop();
    // Stops recording and gives back every buffer, each with the bytes it holds.
    void Reset();
    bool Started() const { return FStarted; }
    bool HasQueued() const;

    // Audio thread: Count bytes of input in the device's format. They feed the peak meter always,
    // and the queued buffers while started; a buffer that becomes full is posted as done. Returns
    // the bytes the buffers took: fewer than Count when they ran out (the rest is lost to a real
    // device), 0 when not started.
    std::uint32_t Push(const char* Data, std::uint32_t Count);

private:
    const WaveFormat FFormat;
    WaveNotices& FNotices;
    PeakMeter& FMeter;
    std::atomic<bool> FStarted{false};  // also read without the lock, to skip input before Start
    mutable std::mutex FMutex;          // guards FQueued and the buffers' bytesRecorded
    HeaderFifo FQueued;
};

}  // namespace plat
