#pragma once
// The blocks queued on one open output device, played strictly in order.
//
// Write, Reset, SetPaused and Position are called on the caller's threads; Pull on the back end's
// audio thread. Every call holds one lock only for as long as it copies or relinks; Pull never
// allocates.

#include "platform/wavedev/HeaderFifo.h"
#include "platform/wavedev/WaveNotices.h"

#include <cstdint>
#include <mutex>

namespace plat {

class OutputQueue {
public:
    explicit OutputQueue(WaveNotices& Notices) : FNotices(Notices) {}

    // Appends a prepared header. WAVERR_UNPREPARED, WAVERR_STILLPLAYING when it is already queued,
    // MMSYSERR_NOMEM.
    MMResult Write(WaveHeader* Header);
    // Gives back every queued block as done, in queue order; the position returns to 0.
    void Reset();
    // While paused, Pull takes nothing and the position stands still.
    void SetPaused(bool Paused);
    bool HasQueued() const;
    // Bytes played since the open or the last reset.
    std::uint32_t Position() const;

    // Audio thread: copies up to Count bytes of the queued blocks into Dest, reading their memory
    // now. A block read to its end, or an empty block reached, is posted as done. Returns the bytes
    // copied: fewer than Count when the queue ran dry, 0 while paused.
    std::uint32_t Pull(char* Dest, std::uint32_t Count);

private:
    WaveNotices& FNotices;
    mutable std::mutex FMutex;  // guards everything below
    HeaderFifo FQueued;
    std::uint32_t FOffset = 0;  // bytes of the front block already played
    std::uint32_t FPosition = 0;
    bool FPaused = false;
};

}  // namespace plat
