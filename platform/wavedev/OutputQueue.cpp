/*
 * Moves blocks from the caller to the audio thread under one mutex: Write appends an admitted
 * header, Pull copies bytes from the front of the queue and posts each finished block to the
 * notices, and Reset posts every block still queued.
 */
#include "platform/wavedev/OutputQueue.h"

#include "platform/wavedev/HeaderAdmission.h"

#include <algorithm>
#include <cstring>

namespace plat {

MMResult OutputQueue::Write(WaveHeader* Header)
{
    const MMResult admitted = AdmitHeader(Header, FNotices);
    if (admitted != MMSYSERR_NOERROR)
        return admitted;
    std::lock_guard lock(FMutex);
    FQueued.PushBack(Header);
    return MMSYSERR_NOERROR;
}

void OutputQueue::Reset()
{
    std::lock_guard lock(FMutex);
    while (WaveHeader* header = FQueued.PopFront())
        FNotices.Post(header);
    FOffset = 0;
    FPosition = 0;
}

void OutputQueue::SetPaused(bool Paused)
{
    std::lock_guard lock(FMutex);
    FPaused = Paused;
}

bool OutputQueue::HasQueued() const
{
    std::lock_guard lock(FMutex);
    return FQueued.Front() != nullptr;
}

std::uint32_t OutputQueue::Position() const
{
    std::lock_guard lock(FMutex);
    return FPosition;
}

std::uint32_t OutputQueue::Pull(char* Dest, std::uint32_t Count)
{
    std::lock_guard lock(FMutex);
    if (FPaused)
        return 0;
    std::uint32_t copied = 0;
    while (WaveHeader* header = FQueued.Front()) {
        const std::uint32_t n = std::min(header->bufferLength - FOffset, Count - copied);
        if (n > 0)
            std::memcpy(Dest + copied, header->data + FOffset, n);
        copied += n;
        FOffset += n;
        // Leaves when Count is filled partway through a block, keeping FOffset for the next Pull;
        // an empty block gives n of 0 yet is already at its end, so it is posted at once.
        if (FOffset < header->bufferLength)
            break;
        FQueued.PopFront();
        FOffset = 0;
        FNotices.Post(header);
    }
    FPosition += copied;
    return copied;
}

}  // namespace plat
