/*
 * Pools fixed-size media samples for one allocator. SetProperties records the buffer count and
 * size, and Commit fills the free list up to that count, counting samples still out. GetBuffer
 * waits on FFree until a sample is free or the pool is decommitted, then hands the sample out with
 * one reference and takes a reference on the allocator. A sample's last Release calls
 * ReleaseBuffer, which pools or deletes the sample and then drops that allocator reference. FLock
 * guards the properties, the committed flag, the outstanding count and the free list.
 */
#include "platform/dshow/MemAllocator.h"

namespace plat {

// ---- CMediaSample ---------------------------------------------------------------------------------

CMediaSample::CMediaSample(CMemAllocator* Allocator, LONG Size)
    : FAllocator(Allocator)
    , FBuffer(new std::uint8_t[std::size_t(Size)]())
    , FSize(Size)
{
}

CMediaSample::~CMediaSample()
{
    DeleteMediaType(FType);
}

HRESULT CMediaSample::QueryInterface(REFIID Iid, void** Object)
{
    if (!Object)
        return E_POINTER;
    if (IsEqualGUID(Iid, IID_IUnknown) || IsEqualGUID(Iid, IID_IMediaSample))
        return GetInterface(static_cast<IMediaSample*>(this), Object);
    *Object = nullptr;
    return E_NOINTERFACE;
}

ULONG CMediaSample::AddRef()
{
    return ULONG(++FRef);
}

ULONG CMediaSample::Release()
{
    // Count is kept in a local because at zero ReleaseBuffer may delete this sample, so no member
    // may be read after that call.
    const LONG Count = --FRef;
    if (Count == 0)
        FAllocator->ReleaseBuffer(this);
    return ULONG(Count);
}

void CMediaSample::ResetProperties()
{
    FActual = 0;
    FTimeValid = FStopValid = FMediaTimeValid = false;
    FSyncPoint = FPreroll = FDiscontinuity = false;
    // The attached type is freed here, so a reused sample never carries the previous user's type.
    DeleteMediaType(FType);
    FType = nullptr;
}

HRESULT CMediaSample::GetPointer(std::uint8_t** Buffer)
{
    if (!Buffer)
        return E_POINTER;
    *Buffer = FBuffer.get();
    return S_OK;
}

LONG CMediaSample::GetSize()
{
    return FSize;
}

// Without a stop time, End reports Start + 1 and the result is VFW_S_NO_STOP_TIME: a Start of 1000
// gives an End of 1001.
HRESULT CMediaSample::GetTime(REFERENCE_TIME* Start, REFERENCE_TIME* End)
{
    if (!FTimeValid)
        return VFW_E_SAMPLE_TIME_NOT_SET;
    if (Start)
        *Start = FStart;
    if (End)
        *End = FStopValid ? FEnd : FStart + 1;
    return FStopValid ? S_OK : VFW_S_NO_STOP_TIME;
}

HRESULT CMediaSample::SetTime(REFERENCE_TIME* Start, REFERENCE_TIME* End)
{
    // A null Start clears both times. An End given without a Start is stored but stays invalid,
    // because FStopValid needs both.
    FTimeValid = Start != nullptr;
    FStopValid = Start && End;
    if (Start)
        FStart = *Start;
    if (End)
        FEnd = *End;
    return S_OK;
}

HRESULT CMediaSample::IsSyncPoint()
{
    return FSyncPoint ? S_OK : S_FALSE;
}

HRESULT CMediaSample::SetSyncPoint(BOOL SyncPoint)
{
    FSyncPoint = SyncPoint != 0;
    return S_OK;
}

HRESULT CMediaSample::IsPreroll()
{
    return FPreroll ? S_OK : S_FALSE;
}

HRESULT CMediaSample::SetPreroll(BOOL Preroll)
{
    FPreroll = Preroll != 0;
    return S_OK;
}

LONG CMediaSample::GetActualDataLength()
{
    return FActual;
}

HRESULT CMediaSample::SetActualDataLength(LONG Length)
{
    // The length must lie in [0, FSize]: with FSize 4096, a length of 4096 is accepted and 4097
    // fails.
    if (Length < 0 || Length > FSize)
        return VFW_E_BUFFER_OVERFLOW;
    FActual = Length;
    return S_OK;
}

HRESULT CMediaSample::GetMediaType(AM_MEDIA_TYPE** Type)
{
    if (!Type)
        return E_POINTER;
    *Type = nullptr;
    // With no type attached, the result is S_FALSE and a null pointer. Otherwise the caller gets
    // its own task-memory copy, to be freed with DeleteMediaType.
    if (!FType)
        return S_FALSE;
    *Type = CreateMediaType(FType);
    return *Type ? S_OK : E_OUTOFMEMORY;
}

HRESULT CMediaSample::SetMediaType(AM_MEDIA_TYPE* Type)
{
    // The old type is freed first, so a null Type just clears it, and an out-of-memory copy leaves
    // the sample with no type.
    DeleteMediaType(FType);
    FType = nullptr;
    if (!Type)
        return S_OK;
    FType = CreateMediaType(Type);
    return FType ? S_OK : E_OUTOFMEMORY;
}

HRESULT CMediaSample::IsDiscontinuity()
{
    return FDiscontinuity ? S_OK : S_FALSE;
}

HRESULT CMediaSample::SetDiscontinuity(BOOL Discontinuity)
{
    FDiscontinuity = Discontinuity != 0;
    return S_OK;
}

HRESULT CMediaSample::GetMediaTime(std::int64_t* Start, std::int64_t* End)
{
    if (!FMediaTimeValid)
        return VFW_E_MEDIA_TIME_NOT_SET;
    if (Start)
        *Start = FMediaStart;
    if (End)
        *End = FMediaEnd;
    return S_OK;
}

HRESULT CMediaSample::SetMediaTime(std::int64_t* Start, std::int64_t* End)
{
    // Both pointers are needed: if either is null, the media times become invalid and nothing is
    // stored.
    FMediaTimeValid = Start && End;
    if (FMediaTimeValid) {
        FMediaStart = *Start;
        FMediaEnd = *End;
    }
    return S_OK;
}

// ---- CMemAllocator --------------------------------------------------------------------------------

CMemAllocator::~CMemAllocator()
{
    for (CMediaSample* Sample : FFreeList)
        delete Sample;
}

HRESULT CMemAllocator::NonDelegatingQueryInterface(REFIID Iid, void** Object)
{
    if (!Object)
        return E_POINTER;
    if (IsEqualGUID(Iid, IID_IUnknown) || IsEqualGUID(Iid, IID_IMemAllocator))
        return GetInterface(static_cast<IMemAllocator*>(this), Object);
    *Object = nullptr;
    return E_NOINTERFACE;
}

HRESULT CMemAllocator::SetProperties(ALLOCATOR_PROPERTIES* Request, ALLOCATOR_PROPERTIES* Actual)
{
    if (!Request || !Actual)
        return E_POINTER;
    std::lock_guard<std::mutex> Guard(FLock);
    if (FCommitted)
        return VFW_E_ALREADY_COMMITTED;
    // Properties cannot change while buffers are out, even after a decommit, because returning
    // samples are checked against FProps.
    if (FOutstanding > 0)
        return VFW_E_BUFFERS_OUTSTANDING;
    // An alignment of 0 or below counts as 1. The power-of-two test clears the lowest set bit: 8 &
    // 7 is 0 and passes, while 12 & 11 is 8 and fails.
    const LONG Align = Request->cbAlign <= 0 ? 1 : Request->cbAlign;
    if ((Align & (Align - 1)) != 0)
        return VFW_E_BADALIGN;
    if (Request->cbBuffer < 0 || Request->cBuffers < 0 || Request->cbPrefix < 0)
        return E_INVALIDARG;
    // Zero counts are raised to 1: a request for 0 buffers of 4096 bytes comes back as 1 x 4096.
    FProps.cBuffers = Request->cBuffers < 1 ? 1 : Request->cBuffers;
    FProps.cbBuffer = Request->cbBuffer < 1 ? 1 : Request->cbBuffer;
    FProps.cbAlign = Align;
    FProps.cbPrefix = Request->cbPrefix;
    FPropsSet = true;
    *Actual = FProps;
    return S_OK;
}

HRESULT CMemAllocator::GetProperties(ALLOCATOR_PROPERTIES* Props)
{
    if (!Props)
        return E_POINTER;
    std::lock_guard<std::mutex> Guard(FLock);
    *Props = FProps;
    return S_OK;
}

HRESULT CMemAllocator::Commit()
{
    std::lock_guard<std::mutex> Guard(FLock);
    if (!FPropsSet)
        return VFW_E_SIZENOTSET;
    if (FCommitted)
        return S_OK;
    try {
        // Only the shortfall is created: with cBuffers 4 and one sample still out from before a
        // decommit, 3 are made. On a failed allocation, the samples already made stay in the free
        // list and FCommitted stays false, so a retry makes only the rest.
        while (LONG(FFreeList.size()) + FOutstanding < FProps.cBuffers)
            FFreeList.push_back(new CMediaSample(this, FProps.cbBuffer));
    } catch (...) {
        return E_OUTOFMEMORY;
    }
    FCommitted = true;
    return S_OK;
}

HRESULT CMemAllocator::Decommit()
{
    std::lock_guard<std::mutex> Guard(FLock);
    if (!FCommitted)
        return S_OK;
    // Outstanding samples are not touched here. With FCommitted false, ReleaseBuffer deletes each
    // one when it comes back, and notify_all makes every waiting GetBuffer return
    // VFW_E_NOT_COMMITTED.
    FCommitted = false;
    for (CMediaSample* Sample : FFreeList)
        delete Sample;
    FFreeList.clear();
    FFree.notify_all();
    return S_OK;
}

HRESULT CMemAllocator::GetBuffer(IMediaSample** Sample, REFERENCE_TIME*, REFERENCE_TIME*, DWORD)
{
    if (!Sample)
        return E_POINTER;
    *Sample = nullptr;
    std::unique_lock<std::mutex> Guard(FLock);
    FFree.wait(Guard, [this] { return !FCommitted || !FFreeList.empty(); });
    if (!FCommitted)
        return VFW_E_NOT_COMMITTED;
    CMediaSample* Free = FFreeList.back();
    FFreeList.pop_back();
    ++FOutstanding;
    // The sample now belongs to this caller alone, so it is reset without the lock. The allocator
    // reference lasts until ReleaseBuffer drops it.
    Guard.unlock();
    NonDelegatingAddRef();
    Free->ResetProperties();
    // The count is set directly, since a pooled sample's count reached 0 in its last Release.
    Free->FRef = 1;
    *Sample = Free;
    return S_OK;
}

HRESULT CMemAllocator::ReleaseBuffer(IMediaSample* Released)
{
    auto* Sample = static_cast<CMediaSample*>(Released);
    {
        std::lock_guard<std::mutex> Guard(FLock);
        // FOutstanding drops first so the test below does not count this sample: with cBuffers 2,
        // one sample free and this one the only one out, 1 + 0 < 2 keeps it.
        --FOutstanding;
        // A buffer that comes back after a decommit, or that the pool no longer needs, is freed.
        if (FCommitted && Sample->FSize == FProps.cbBuffer && LONG(FFreeList.size()) + FOutstanding < FProps.cBuffers) {
            FFreeList.push_back(Sample);
            FFree.notify_one();
        } else {
            delete Sample;
        }
    }
    // This releases the reference GetBuffer took. It is done after the guard's scope, because it
    // may destroy the allocator and its mutex.
    NonDelegatingRelease();
    return S_OK;
}

HRESULT CreateMemAllocator(REFIID Iid, void** Object)
{
    if (!Object)
        return E_POINTER;
    *Object = nullptr;
    auto* Allocator = new (std::nothrow) CMemAllocator;
    if (!Allocator)
        return E_OUTOFMEMORY;
    // The reference held across the query keeps the object alive during it. If the query fails,
    // the closing release is the last one; on success, the caller's reference remains.
    Allocator->NonDelegatingAddRef();
    const HRESULT Hr = Allocator->NonDelegatingQueryInterface(Iid, Object);
    Allocator->NonDelegatingRelease();
    return Hr;
}

}  // namespace plat
