/*
 * Implements the source filter and its output pin. The pin offers and accepts only the filter's
 * exact PCM format and sizes its allocator from that format. The filter holds at most one
 * undelivered sample, FCurrent, between GetDeliveryBlock and DeliverBlock. Each delivered sample
 * is stamped with a stream time that advances by the bytes sent.
 */
#include "hostlibs/marnex/HostSourceFilter.h"

#include "hostlibs/marnex/HostFilterIds.h"
#include "platform/dshow/MediaType.h"

using namespace plat;

CHostSourcePin::CHostSourcePin(CHostSourceFilter* Filter)
    : CBaseOutputPin(u"Output", Filter, Filter->FilterLock())
    , FSource(Filter)
{
}

HRESULT CHostSourcePin::GetMediaType(int Position, CMediaType* Type)
{
    // Counted per enumeration: a connection attempt that tries every offered type does not use up
    // the offers of later connections.
    if (Position < 0 || Position >= CHostSourceFilter::MediaTypesPerEnumeration)
        return E_INVALIDARG;
    *Type = PcmMediaType(FSource->Channels(), FSource->Rate(), FSource->Bits());
    return S_OK;
}

HRESULT CHostSourcePin::CheckMediaType(const CMediaType* Type)
{
    CAutoLock Lock(m_pLock);
    WAVEFORMATEX Format;
    if (!IsEqualGUID(Type->majortype, MEDIATYPE_Audio) || !ReadWaveFormat(*Type, Format) || Format.wFormatTag != WAVE_FORMAT_PCM
        || Format.nSamplesPerSec != FSource->Rate() || Format.nChannels != FSource->Channels()
        || Format.wBitsPerSample != FSource->Bits())
        return E_INVALIDARG;
    return S_OK;
}

HRESULT CHostSourcePin::SetMediaType(const CMediaType* Type)
{
    CAutoLock Lock(m_pLock);
    return CBaseOutputPin::SetMediaType(Type);
}

HRESULT CHostSourcePin::DecideBufferSize(IMemAllocator* Allocator, ALLOCATOR_PROPERTIES* Props)
{
    CAutoLock Lock(m_pLock);
    // Integer divisions, for example: stereo 44100 Hz 16-bit gives 2 x 5 x 2 / 2 = 10 buffers, and
    // mono 22050 Hz 8-bit gives 1 x 2 x 1 / 2 = 1. Rates below 8192 give 0, which is raised to 1.
    LONG Count = LONG(FSource->Channels()) * LONG(FSource->Rate() / 8192) * LONG(FSource->Bits() / 8) / 2;
    Props->cbBuffer = CHostSourceFilter::BufferBytes;
    Props->cBuffers = Count < 1 ? 1 : Count;
    ALLOCATOR_PROPERTIES Actual;
    const HRESULT Hr = Allocator->SetProperties(Props, &Actual);
    if (FAILED(Hr))
        return Hr;
    // An allocator that grants smaller buffers fails the connection, so every block handed out
    // holds at least BufferBytes.
    return Actual.cbBuffer < CHostSourceFilter::BufferBytes ? E_FAIL : S_OK;
}

HRESULT CHostSourcePin::QueryInternalConnections(IPin**, ULONG*)
{
    return E_NOTIMPL;
}

CHostSourceFilter::CHostSourceFilter()
    : CBaseFilter(CLSID_HostSourceFilter, &FLock)
    , FPin(std::make_unique<CHostSourcePin>(this))
{
}

CHostSourceFilter::~CHostSourceFilter()
{
    // A block that was fetched but never delivered is given back here.
    if (FCurrent)
        FCurrent->Release();
}

CBasePin* CHostSourceFilter::GetPin(int)
{
    return FPin.get();
}

HRESULT CHostSourceFilter::Stop()
{
    CAutoLock Lock(&FLock);
    // The base Stop's result is dropped; Stop always answers S_OK.
    CBaseFilter::Stop();
    return S_OK;
}

HRESULT CHostSourceFilter::Pause()
{
    CAutoLock Lock(&FLock);
    const HRESULT Hr = CBaseFilter::Pause();
    // An unconnected output sends end of stream downstream at once, on Pause as on Run.
    if (!FPin->IsConnected())
        FPin->DeliverEndOfStream();
    return Hr;
}

HRESULT CHostSourceFilter::Run(REFERENCE_TIME Start)
{
    CAutoLock Lock(&FLock);
    const HRESULT Hr = CBaseFilter::Run(Start);
    if (!FPin->IsConnected())
        FPin->DeliverEndOfStream();
    return Hr;
}

void CHostSourceFilter::SetFormat(std::uint32_t Rate, std::uint16_t Bits, std::uint16_t Channels)
{
    CAutoLock Lock(&FLock);
    FRate = Rate;
    FBits = Bits;
    FChannels = Channels;
}

std::uint8_t* CHostSourceFilter::GetDeliveryBlock()
{
    {
        CAutoLock Lock(&FLock);
        // The undelivered block goes back to the pool before the wait. Otherwise, with a single
        // buffer, the wait below could never be satisfied.
        if (FCurrent) {
            FCurrent->Release();
            FCurrent = nullptr;
        }
    }
    IMediaSample* Sample = nullptr;
    // This waits outside FLock, so a Stop on another thread can take the lock and end the wait.
    if (FAILED(FPin->GetDeliveryBuffer(&Sample, nullptr, nullptr, 0)) || !Sample)
        return nullptr;
    std::uint8_t* Data = nullptr;
    if (FAILED(Sample->GetPointer(&Data))) {
        Sample->Release();
        return nullptr;
    }
    CAutoLock Lock(&FLock);
    // Another call may have stored a sample meanwhile; it is released so that only one is ever
    // held.
    if (FCurrent)
        FCurrent->Release();
    FCurrent = Sample;
    return Data;
}

LONG CHostSourceFilter::CurrentBlockSize()
{
    CAutoLock Lock(&FLock);
    // GetSize is the buffer's capacity, not the length last delivered.
    return FCurrent ? FCurrent->GetSize() : 0;
}

HRESULT CHostSourceFilter::DeliverBlock(std::uint16_t Bytes)
{
    CAutoLock Lock(&FLock);
    if (!FCurrent)
        return VFW_E_BUFFER_NOTSET;
    IMediaSample* Sample = FCurrent;
    // Taken out of FCurrent under the lock, so it is released exactly once, at the end of this
    // method, on every path.
    FCurrent = nullptr;
    HRESULT Hr = Sample->SetActualDataLength(Bytes);
    if (FAILED(Hr)) {
        Sample->Release();
        return Hr;
    }
    REFERENCE_TIME Start = FStreamTime;
    // Stereo 44100 Hz 16-bit is 176400 bytes/s. 8192 bytes then advance time by 8192 x 10000000 /
    // 176400 = 464399 units of 100 ns; the truncated remainder is lost each block. A zero format
    // leaves the time unchanged.
    const std::int64_t BytesPerSecond = std::int64_t(FChannels) * FRate * FBits / 8;
    if (BytesPerSecond > 0)
        FStreamTime += std::int64_t(Bytes) * 10000000 / BytesPerSecond;
    REFERENCE_TIME End = FStreamTime;
    Sample->SetTime(&Start, &End);
    try {
        // Delivery runs while FLock is held, so a Stop waits until the effect has taken the block.
        Hr = FPin->Deliver(Sample);
    } catch (...) {
        Hr = -1;
    }
    Sample->Release();
    return Hr;
}
