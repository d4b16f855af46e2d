/*
 * Implements the one-input, one-output transform filter. Each pin passes its connection hooks to
 * the filter's virtuals along with its direction. The input pin accepts a type through
 * CheckInputType and, once the output is connected, CheckTransform. The output pin refuses
 * everything until the input is connected. Input Receive holds the streaming lock while the filter
 * gets an output buffer, copies times and flags, calls Transform and delivers. Pause and Stop pair
 * StartStreaming and StopStreaming with leaving and entering the stopped state.
 */
#include "platform/dshow/TransformFilter.h"

namespace plat {

// ---- pins -----------------------------------------------------------------------------------------

CTransformInputPin::CTransformInputPin(CTransformFilter* Filter)
    : CBaseInputPin(u"In", Filter, Filter->FilterLock())
    , FTransform(Filter)
{
}

HRESULT CTransformInputPin::CheckMediaType(const CMediaType* Type)
{
    const HRESULT Hr = FTransform->CheckInputType(Type);
    // S_FALSE and other success codes besides S_OK become VFW_E_TYPE_NOT_ACCEPTED; failure codes
    // pass through unchanged.
    if (Hr != S_OK)
        return FAILED(Hr) ? Hr : VFW_E_TYPE_NOT_ACCEPTED;
    // Once the output is connected, a new input type must still suit it.
    CTransformOutputPin* Out = FTransform->OutputPin();
    if (Out->IsConnected())
        return FTransform->CheckTransform(Type, &Out->CurrentMediaType());
    return S_OK;
}

HRESULT CTransformInputPin::SetMediaType(const CMediaType* Type)
{
    // The base pin stores the type before the filter hook runs, and the hook's failure is returned
    // as it is.
    HRESULT Hr = CBasePin::SetMediaType(Type);
    if (SUCCEEDED(Hr))
        Hr = FTransform->SetMediaType(PINDIR_INPUT, Type);
    return Hr;
}

HRESULT CTransformInputPin::CheckConnect(IPin* Pin)
{
    const HRESULT Hr = FTransform->CheckConnect(PINDIR_INPUT, Pin);
    // The filter's check runs first, so it can refuse a pin before the base checks run.
    return FAILED(Hr) ? Hr : CBaseInputPin::CheckConnect(Pin);
}

HRESULT CTransformInputPin::BreakConnect()
{
    // The hook's result is ignored; only the base pin's result is returned.
    FTransform->BreakConnect(PINDIR_INPUT);
    return CBaseInputPin::BreakConnect();
}

HRESULT CTransformInputPin::CompleteConnect(IPin* Receiver)
{
    const HRESULT Hr = FTransform->CompleteConnect(PINDIR_INPUT, Receiver);
    return FAILED(Hr) ? Hr : CBaseInputPin::CompleteConnect(Receiver);
}

HRESULT CTransformInputPin::Receive(IMediaSample* Sample)
{
    CAutoLock Lock(FTransform->ReceiveLock());
    const HRESULT Hr = CBaseInputPin::Receive(Sample);
    // Anything other than S_OK from the base checks is returned without transforming the sample.
    if (Hr != S_OK)
        return Hr;
    return FTransform->Receive(Sample);
}

HRESULT CTransformInputPin::EndOfStream()
{
    // Taking the streaming lock orders end-of-stream after any Receive already in progress.
    CAutoLock Lock(FTransform->ReceiveLock());
    return FTransform->EndOfStream();
}

CTransformOutputPin::CTransformOutputPin(CTransformFilter* Filter)
    : CBaseOutputPin(u"Out", Filter, Filter->FilterLock())
    , FTransform(Filter)
{
}

HRESULT CTransformOutputPin::CheckMediaType(const CMediaType* Type)
{
    CTransformInputPin* In = FTransform->InputPin();
    if (!In->IsConnected())
        return VFW_E_NOT_CONNECTED;
    return FTransform->CheckTransform(&In->CurrentMediaType(), Type);
}

HRESULT CTransformOutputPin::GetMediaType(int Position, CMediaType* Type)
{
    if (Position < 0)
        return E_INVALIDARG;
    // Before the input connects, the list is empty: position 0 already answers
    // VFW_S_NO_MORE_ITEMS.
    if (!FTransform->InputPin()->IsConnected())
        return VFW_S_NO_MORE_ITEMS;
    return FTransform->GetMediaType(Position, Type);
}

HRESULT CTransformOutputPin::SetMediaType(const CMediaType* Type)
{
    HRESULT Hr = CBasePin::SetMediaType(Type);
    if (SUCCEEDED(Hr))
        Hr = FTransform->SetMediaType(PINDIR_OUTPUT, Type);
    return Hr;
}

HRESULT CTransformOutputPin::CheckConnect(IPin* Pin)
{
    // The output cannot connect first, because its types are derived from the input's current
    // type.
    if (!FTransform->InputPin()->IsConnected())
        return VFW_E_NOT_CONNECTED;
    const HRESULT Hr = FTransform->CheckConnect(PINDIR_OUTPUT, Pin);
    return FAILED(Hr) ? Hr : CBaseOutputPin::CheckConnect(Pin);
}

HRESULT CTransformOutputPin::BreakConnect()
{
    FTransform->BreakConnect(PINDIR_OUTPUT);
    return CBaseOutputPin::BreakConnect();
}

HRESULT CTransformOutputPin::CompleteConnect(IPin* Receiver)
{
    const HRESULT Hr = FTransform->CompleteConnect(PINDIR_OUTPUT, Receiver);
    return FAILED(Hr) ? Hr : CBaseOutputPin::CompleteConnect(Receiver);
}

HRESULT CTransformOutputPin::DecideBufferSize(IMemAllocator* Allocator, ALLOCATOR_PROPERTIES* Props)
{
    return FTransform->DecideBufferSize(Allocator, Props);
}

// ---- filter ---------------------------------------------------------------------------------------

CTransformFilter::CTransformFilter(REFCLSID Class)
    : CBaseFilter(Class, &m_csFilter)
{
    m_pInput = std::make_unique<CTransformInputPin>(this);
    m_pOutput = std::make_unique<CTransformOutputPin>(this);
}

CTransformFilter::~CTransformFilter() = default;

// Index 0 is the input pin and 1 the output pin, matching GetPinCount's 2.
CBasePin* CTransformFilter::GetPin(int Index)
{
    if (Index == 0)
        return m_pInput.get();
    if (Index == 1)
        return m_pOutput.get();
    return nullptr;
}

HRESULT CTransformFilter::Stop()
{
    CAutoLock Lock(&m_csFilter);
    // A second Stop returns at once, so StopStreaming does not run twice.
    if (m_State == State_Stopped)
        return S_OK;
    if (m_pInput->IsConnected())
        m_pInput->Inactive();
    if (m_pOutput->IsConnected())
        m_pOutput->Inactive();
    CAutoLock Streaming(&m_csReceive);
    const HRESULT Hr = StopStreaming();
    // The state becomes stopped even when StopStreaming fails; its result is still returned.
    m_State = State_Stopped;
    return Hr;
}

HRESULT CTransformFilter::Pause()
{
    CAutoLock Lock(&m_csFilter);
    // Only leaving the stopped state starts streaming. If StartStreaming fails, CBaseFilter::Stop
    // undoes the base Pause. From paused or running, only the base Pause runs.
    if (m_State == State_Stopped) {
        const HRESULT Hr = CBaseFilter::Pause();
        if (FAILED(Hr))
            return Hr;
        CAutoLock Streaming(&m_csReceive);
        const HRESULT Started = StartStreaming();
        if (FAILED(Started)) {
            CBaseFilter::Stop();
            return Started;
        }
        return S_OK;
    }
    return CBaseFilter::Pause();
}

HRESULT CTransformFilter::Transform(IMediaSample*, IMediaSample*)
{
    return E_UNEXPECTED;
}

HRESULT CTransformFilter::InitializeOutputSample(IMediaSample* In, IMediaSample** Out)
{
    // The delivery buffer comes from the output pin and may block until the downstream allocator
    // has one free.
    HRESULT Hr = m_pOutput->GetDeliveryBuffer(Out, nullptr, nullptr, 0);
    if (FAILED(Hr))
        return Hr;
    REFERENCE_TIME Start, End;
    const HRESULT Times = In->GetTime(&Start, &End);
    // S_OK copies both times and VFW_S_NO_STOP_TIME copies only the start; any other result leaves
    // Out's times as the buffer came.
    if (Times == S_OK)
        (*Out)->SetTime(&Start, &End);
    else if (Times == VFW_S_NO_STOP_TIME)
        (*Out)->SetTime(&Start, nullptr);
    (*Out)->SetSyncPoint(In->IsSyncPoint() == S_OK);
    (*Out)->SetDiscontinuity(In->IsDiscontinuity() == S_OK);
    (*Out)->SetPreroll(In->IsPreroll() == S_OK);
    return S_OK;
}

HRESULT CTransformFilter::Receive(IMediaSample* Sample)
{
    if (!m_pOutput->IsConnected())
        return VFW_E_NOT_CONNECTED;
    ComPtr<IMediaSample> Out;
    HRESULT Hr = InitializeOutputSample(Sample, Out.Receive());
    if (FAILED(Hr))
        return Hr;
    Hr = Transform(Sample, Out.Get());
    // On S_FALSE, ComPtr releases the unused output buffer without delivering it, and Receive
    // reports success.
    if (Hr == S_FALSE)
        return S_OK;
    if (FAILED(Hr))
        return Hr;
    return m_pOutput->Deliver(Out.Get());
}

HRESULT CTransformFilter::SetMediaType(PIN_DIRECTION, const CMediaType*)
{
    return S_OK;
}

HRESULT CTransformFilter::CheckConnect(PIN_DIRECTION, IPin*)
{
    return S_OK;
}

HRESULT CTransformFilter::BreakConnect(PIN_DIRECTION)
{
    return S_OK;
}

HRESULT CTransformFilter::CompleteConnect(PIN_DIRECTION, IPin*)
{
    return S_OK;
}

HRESULT CTransformFilter::StartStreaming()
{
    return S_OK;
}

HRESULT CTransformFilter::StopStreaming()
{
    return S_OK;
}

HRESULT CTransformFilter::EndOfStream()
{
    // End-of-stream goes downstream only when the output is connected; otherwise it succeeds with
    // nothing sent.
    return m_pOutput->IsConnected() ? m_pOutput->DeliverEndOfStream() : S_OK;
}

}  // namespace plat
