/*
 * Implements the sink filter and its input pin. The pin accepts only PCM audio at the requested
 * bit depth and offers the requested format as its single type. When a type is set, the pin stores
 * the format in the filter's atomic received fields. Receive then hands each sample's bytes to the
 * callback while holding the filter lock, the same lock that Stop and SetFormat take.
 */
#include "hostlibs/marnex/HostSinkFilter.h"

#include "hostlibs/marnex/HostFilterIds.h"
#include "platform/dshow/MediaType.h"

using namespace plat;

CHostSinkPin::CHostSinkPin(CHostSinkFilter* Filter)
    : CBaseInputPin(u"Input", Filter, Filter->FilterLock())
    , FSink(Filter)
{
}

HRESULT CHostSinkPin::Active()
{
    return S_OK;
}

HRESULT CHostSinkPin::Inactive()
{
    return S_OK;
}

HRESULT CHostSinkPin::CheckMediaType(const CMediaType* Type)
{
    WAVEFORMATEX Format;
    // pbFormat is checked before the format is read. Rate and channel count are not compared, so
    // any the effect chooses are accepted.
    if (!Type->pbFormat || !IsEqualGUID(Type->majortype, MEDIATYPE_Audio) || !ReadWaveFormat(*Type, Format)
        || Format.wFormatTag != WAVE_FORMAT_PCM || Format.wBitsPerSample != FSink->RequestedBits())
        return E_INVALIDARG;
    return S_OK;
}

HRESULT CHostSinkPin::SetMediaType(const CMediaType* Type)
{
    CAutoLock Lock(m_pLock);
    const HRESULT Hr = CBaseInputPin::SetMediaType(Type);
    WAVEFORMATEX Format;
    if (SUCCEEDED(Hr) && ReadWaveFormat(*Type, Format)) {
        // These are atomics, so the audio side can read the received format without taking the
        // lock.
        FSink->FReceivedChannels = Format.nChannels;
        FSink->FReceivedRate = Format.nSamplesPerSec;
        FSink->FReceivedBits = Format.wBitsPerSample;
        FSink->FReceivedBlockAlign = Format.nBlockAlign;
    }
    return Hr;
}

HRESULT CHostSinkPin::GetMediaType(int Position, CMediaType* Type)
{
    if (Position < 0)
        return E_INVALIDARG;
    if (Position > 0)
        return VFW_S_NO_MORE_ITEMS;
    *Type = PcmMediaType(FSink->RequestedChannels(), FSink->RequestedRate(), FSink->RequestedBits());
    return S_OK;
}

HRESULT CHostSinkPin::QueryInternalConnections(IPin**, ULONG*)
{
    return E_NOTIMPL;
}

HRESULT CHostSinkPin::Receive(IMediaSample* Sample)
{
    CAutoLock Lock(m_pLock);
    // A stopped filter drops the sample but still answers S_OK, so the delivering thread sees no
    // error.
    if (FSink->IsStopped())
        return S_OK;
    HRESULT Hr = CBaseInputPin::Receive(Sample);
    if (Hr != S_OK)
        return Hr;
    AM_MEDIA_TYPE* Type = nullptr;
    // A sample can carry a new media type mid-stream; only the channel count is taken from it.
    if (Sample->GetMediaType(&Type) == S_OK && Type) {
        WAVEFORMATEX Format;
        if (ReadWaveFormat(*Type, Format))
            FSink->FReceivedChannels = Format.nChannels;
        DeleteMediaType(Type);
    }
    std::uint8_t* Data = nullptr;
    Hr = Sample->GetPointer(&Data);
    if (FAILED(Hr))
        return Hr;
    // An exception from the callback is swallowed here, so it never unwinds into the effect's
    // streaming thread.
    if (FSink->FCallback) {
        try {
            FSink->FCallback(Data, Sample->GetActualDataLength());
        } catch (...) {
        }
    }
    return S_OK;
}

CHostSinkFilter::CHostSinkFilter()
    : CBaseFilter(CLSID_HostSinkFilter, &FLock)
    , FPin(std::make_unique<CHostSinkPin>(this))
{
}

CBasePin* CHostSinkFilter::GetPin(int)
{
    return FPin.get();
}

HRESULT CHostSinkFilter::Stop()
{
    CAutoLock Lock(&FLock);
    // A running filter is paused first, so Stop always passes through Paused. A failed pause
    // returns its error with the filter still running.
    if (m_State == State_Running) {
        const HRESULT Hr = CBaseFilter::Pause();
        if (FAILED(Hr))
            return Hr;
    }
    CBaseFilter::Stop();
    return S_OK;
}

HRESULT CHostSinkFilter::Run(REFERENCE_TIME Start)
{
    const HRESULT Hr = CBaseFilter::Run(Start);
    // An unconnected input can never receive data, so it reports end of stream as soon as the
    // filter runs.
    if (!FPin->IsConnected())
        FPin->EndOfStream();
    return Hr;
}

void CHostSinkFilter::SetFormat(std::uint32_t Rate, std::uint16_t Bits, std::uint16_t Channels)
{
    // The lock keeps a format change from interleaving with Stop or Receive.
    CAutoLock Lock(&FLock);
    FRate = Rate;
    FBits = Bits;
    FChannels = Channels;
}
