/*
 * Queues recording buffers and fills them in order from the audio thread. Each buffer is posted
 * back through the notices once it is full, or on Stop or Reset. The lock covers the list and the
 * fill counts; FStarted is also read without it.
 */
#include "platform/wavedev/InputQueue.h"

#include "platform/wavedev/HeaderAdmission.h"

#include <algorithm>
#include <cstring>

namespace plat {

MMResult InputQueue::Add(WaveHeader* Header)
{
    const MMResult admitted = AdmitHeader(Header, FNotices);
    if (admitted != MMSYSERR_NOERROR)
        return admitted;
    // Set before the header is linked, while no other thread can see it.
    Header->bytesRecorded = 0;
    std::lock_guard lock(FMutex);
    FQueued.PushBack(Header);
    return MMSYSERR_NOERROR;
}

void InputQueue::Start()
{
    std::lock_guard lock(FMutex);
    FStarted = true;
}

void InputQueue::Stop()
{
    std::lock_guard lock(FMutex);
    FStarted = false;
    WaveHeader* current = FQueued.Front();
    // Only a partly filled front buffer is returned; untouched buffers wait for the next Start.
    if (current && current->bytesRecorded > 0)
        FNotices.Post(FQueued.PopFront());
}

void InputQueue::Reset()
{
    std::lock_guard lock(FMutex);
    FStarted = false;
    while (WaveHeader* header = FQueued.PopFront())
        FNotices.Post(header);
}

bool InputQueue::HasQueued() const
{
    std::lock_guard lock(FMutex);
    return FQueued.Front() != nullptr;
}

std::uint32_t InputQueue::Push(const char* Data, std::uint32_t Count)
{
    FMeter.Feed(Data, Count, FFormat);
    // The unlocked check skips the lock while stopped; the second check catches a Stop or Reset
    // that ran before the lock was taken.
    if (!FStarted)
        return 0;
    std::lock_guard lock(FMutex);
    if (!FStarted)
        return 0;
    std::uint32_t used = 0;
    while (WaveHeader* header = FQueued.Front()) {
        // For example, a 100-byte buffer holding 60 bytes takes 40 of 70 incoming bytes, is
        // posted, and the next buffer takes the other 30.
        const std::uint32_t n = std::min(header->bufferLength - header->bytesRecorded, Count - used);
        if (n > 0)
            std::memcpy(header->data + header->bytesRecorded, Data + used, n);
        header->bytesRecorded += n;
        used += n;
        if (header->bytesRecorded < header->bufferLength)
            break;
        FNotices.Post(FQueued.PopFront());
    }
    return used;
}

}  // namespace plat
