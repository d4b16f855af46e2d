#pragma once
// The memory allocator and its media samples: a fixed pool of equal buffers. GetBuffer waits for a
// free buffer while the allocator is committed; Decommit wakes every waiter (VFW_E_NOT_COMMITTED), so a
// thread blocked for a buffer is released when its graph stops. A sample handed out holds a reference
// on its allocator, so the pool outlives every outstanding buffer.
//
// Threads: every operation may be called from any thread.

#include "platform/dshow/DshowInterfaces.h"
#include "platform/dshow/MediaType.h"
#include "platform/dshow/Unknown.h"

#include <condition_variable>
#include <memory>
#include <mutex>
#include <vector>

namespace plat {

class CMemAllocator;

class CMediaSample final : public IMediaSample {
public:
    CMediaSample(CMemAllocator* Allocator, LONG Size);
    ~CMediaSample();

    HRESULT QueryInterface(REFIID Iid, void** Object) override;
    ULONG AddRef() override;
    // The last release gives the buffer back to the allocator.
    ULONG Release() override;

    HRESULT GetPointer(std::uint8_t** Buffer) override;
    LONG GetSize() override;
    HRESULT GetTime(REFERENCE_TIME* Start, REFERENCE_TIME* End) override;
    HRESULT SetTime(REFERENCE_TIME* Start, REFERENCE_TIME* End) override;
    HRESULT IsSyncPoint() override;
    HRESULT SetSyncPoint(BOOL SyncPoint) override;
    HRESULT IsPreroll() override;
    HRESULT SetPreroll(BOOL Preroll) override;
    LONG GetActualDataLength() override;
    HRESULT SetActualDataLength(LONG Length) override;
    HRESULT GetMediaType(AM_MEDIA_TYPE** Type) override;
    HRESULT SetMediaType(AM_MEDIA_TYPE* Type) override;
    HRESULT IsDiscontinuity() override;
    HRESULT SetDiscontinuity(BOOL Discontinuity) override;
    HRESULT GetMediaTime(std::int64_t* Start, std::int64_t* End) override;
    HRESULT SetMediaTime(std::int64_t* Start, std::int64_t* End) override;

private:
    friend class CMemAllocator;
    // Clears the per-use properties before the sample is handed out again.
    void ResetProperties();

    CMemAllocator* FAllocator;
    std::unique_ptr<std::uint8_t[]> FBuffer;
    LONG FSize;
    std::atomic<LONG> FRef{0};
    LONG FActual = 0;
    bool FTimeValid = false;
    bool FStopValid = false;
    REFERENCE_TIME FStart = 0;
    REFERENCE_TIME FEnd = 0;
    bool FMediaTimeValid = false;
    std::int64_t FMediaStart = 0;
    std::int64_t FMediaEnd = 0;
    bool FSyncPoint = false;
    bool FPreroll = false;
    bool FDiscontinuity = false;
    AM_MEDIA_TYPE* FType = nullptr;
};

class CMemAllocator : public CUnknown, public IMemAllocator {
public:
    CMemAllocator() = default;
    ~CMemAllocator() override;
    DECLARE_IUNKNOWN
    HRESULT NonDelegatingQueryInterface(REFIID Iid, void** Object) override;

    // Alignment must be a power of two; the count and size are taken as asked (at least 1 each).
    HRESULT SetProperties(ALLOCATOR_PROPERTIES* Request, ALLOCATOR_PROPERTIES* Actual) override;
    HRESULT GetProperties(ALLOCATOR_PROPERTIES* Props) override;
    HRESULT Commit() override;
    HRESULT Decommit() override;
    HRESULT GetBuffer(IMediaSample** Sample, REFERENCE_TIME* Start, REFERENCE_TIME* End, DWORD Flags) override;
    HRESULT ReleaseBuffer(IMediaSample* Sample) override;

private:
    std::mutex FLock;
    std::condition_variable FFree;
    ALLOCATOR_PROPERTIES FProps{0, 0, 1, 0};
    bool FPropsSet = false;
    bool FCommitted = false;
    LONG FOutstanding = 0;
    std::vector<CMediaSample*> FFreeList;
};

HRESULT CreateMemAllocator(REFIID Iid, void** Object);

}  // namespace plat
