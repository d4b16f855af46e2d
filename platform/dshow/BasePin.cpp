/*
 * Implements the pin side of connecting and streaming. An output pin starts a connection: it tries
 * a media type from the receiver's list, then from its own. AttemptConnection then runs
 * CheckConnect, CheckMediaType, SetMediaType, the receiver's ReceiveConnection and
 * CompleteConnect, undoing the steps on failure. The output pin takes the receiver's IMemInputPin
 * in CheckConnect, settles an allocator in CompleteConnect, commits it when the filter pauses and
 * passes samples to the receiver's Receive. A pin's reference count is its filter's, and
 * connection changes run under the filter lock only while the filter is stopped.
 */
#include "platform/dshow/BasePin.h"

#include "platform/dshow/BaseFilter.h"
#include "platform/dshow/ComMemory.h"
#include "platform/dshow/Enumerators.h"
#include "platform/dshow/MemAllocator.h"

#include <algorithm>
#include <utility>

namespace plat {

// ---- CBasePin -------------------------------------------------------------------------------------

CBasePin::CBasePin(const char16_t* Name, CBaseFilter* Filter, CCritSec* Lock, PIN_DIRECTION Direction)
    : m_Name(Name ? Name : u"")
    , m_pFilter(Filter)
    , m_pLock(Lock)
    , m_Direction(Direction)
{
}

// Drops the reference on the peer that was taken when the connection was made.
CBasePin::~CBasePin()
{
    if (m_Connected)
        m_Connected->Release();
}

HRESULT CBasePin::NonDelegatingQueryInterface(REFIID Iid, void** Object)
{
    if (!Object)
        return E_POINTER;
    if (IsEqualGUID(Iid, IID_IUnknown) || IsEqualGUID(Iid, IID_IPin))
        return GetInterface(static_cast<IPin*>(this), Object);
    *Object = nullptr;
    return E_NOINTERFACE;
}

// A reference to a pin is a reference to its filter, which owns the pins, so the pin cannot
// outlive it.
ULONG CBasePin::NonDelegatingAddRef()
{
    return m_pFilter->AddRef();
}

ULONG CBasePin::NonDelegatingRelease()
{
    return m_pFilter->Release();
}

bool CBasePin::IsStopped() const
{
    return m_pFilter->IsStopped();
}

// Only an unconnected pin of a stopped filter connects. The wished type is copied into a
// CMediaType for the attempt.
HRESULT CBasePin::Connect(IPin* Receiver, const AM_MEDIA_TYPE* Type)
{
    if (!Receiver)
        return E_POINTER;
    CAutoLock Lock(m_pLock);
    if (m_Connected)
        return VFW_E_ALREADY_CONNECTED;
    if (!IsStopped())
        return VFW_E_NOT_STOPPED;
    const CMediaType Wish = Type ? CMediaType(*Type) : CMediaType();
    return AgreeMediaType(Receiver, Type ? &Wish : nullptr);
}

// A fully specified type is tried alone. Otherwise round 0 walks the receiver's types and round 1
// this pin's own, and a round with no enumerator is skipped. An error more telling than
// VFW_E_NO_ACCEPTABLE_TYPES from either round is what gets reported.
HRESULT CBasePin::AgreeMediaType(IPin* Receiver, const CMediaType* Type)
{
    if (Type && !Type->IsPartiallySpecified())
        return AttemptConnection(Receiver, Type);

    HRESULT Last = VFW_E_NO_ACCEPTABLE_TYPES;
    for (int Round = 0; Round < 2; ++Round) {
        ComPtr<IEnumMediaTypes> Types;
        const HRESULT Hr = Round == 0 ? Receiver->EnumMediaTypes(Types.Receive()) : EnumMediaTypes(Types.Receive());
        if (FAILED(Hr) || !Types)
            continue;
        const HRESULT Tried = TryMediaTypes(Receiver, Type, Types.Get());
        if (SUCCEEDED(Tried))
            return S_OK;
        if (Tried != VFW_E_NO_ACCEPTABLE_TYPES)
            Last = Tried;
    }
    return Last;
}

// Each offered type is copied, then freed at once; types that do not match the partial wish are
// skipped. The result is the last attempt's error, or VFW_E_NO_ACCEPTABLE_TYPES when no attempt
// was made.
HRESULT CBasePin::TryMediaTypes(IPin* Receiver, const CMediaType* Type, IEnumMediaTypes* Types)
{
    HRESULT Result = VFW_E_NO_ACCEPTABLE_TYPES;
    if (FAILED(Types->Reset()))
        return Result;
    for (;;) {
        AM_MEDIA_TYPE* Offered = nullptr;
        ULONG Fetched = 0;
        if (Types->Next(1, &Offered, &Fetched) != S_OK || Fetched != 1 || !Offered)
            return Result;
        const CMediaType Candidate(*Offered);
        DeleteMediaType(Offered);
        if (Type && !Candidate.MatchesPartial(*Type))
            continue;
        const HRESULT Hr = AttemptConnection(Receiver, &Candidate);
        if (SUCCEEDED(Hr))
            return S_OK;
        Result = Hr;
    }
}

// Runs under the caller's lock. BreakConnect follows every failure, including the early ones, so
// what CheckConnect acquired is given back. If the receiver accepted but CompleteConnect fails,
// the receiver is disconnected, so neither side stays half connected. A CheckMediaType answer
// other than S_OK that is not an error becomes VFW_E_TYPE_NOT_ACCEPTED.
HRESULT CBasePin::AttemptConnection(IPin* Receiver, const CMediaType* Type)
{
    HRESULT Hr = CheckConnect(Receiver);
    if (FAILED(Hr)) {
        BreakConnect();
        return Hr;
    }
    Hr = CheckMediaType(Type);
    if (Hr != S_OK) {
        BreakConnect();
        return FAILED(Hr) ? Hr : VFW_E_TYPE_NOT_ACCEPTED;
    }
    m_Connected = Receiver;
    m_Connected->AddRef();
    Hr = SetMediaType(Type);
    if (SUCCEEDED(Hr)) {
        Hr = Receiver->ReceiveConnection(this, Type);
        if (SUCCEEDED(Hr)) {
            Hr = CompleteConnect(Receiver);
            if (SUCCEEDED(Hr))
                return S_OK;
            Receiver->Disconnect();
        }
    }
    BreakConnect();
    m_Connected->Release();
    m_Connected = nullptr;
    m_mt.Clear();
    return FAILED(Hr) ? Hr : VFW_E_TYPE_NOT_ACCEPTED;
}

// The receiving side of AttemptConnection, with the same checks, except that any refused type
// becomes VFW_E_TYPE_NOT_ACCEPTED. A failing SetMediaType or CompleteConnect releases the peer and
// clears the type before BreakConnect.
HRESULT CBasePin::ReceiveConnection(IPin* Connector, const AM_MEDIA_TYPE* Type)
{
    if (!Connector || !Type)
        return E_POINTER;
    CAutoLock Lock(m_pLock);
    if (m_Connected)
        return VFW_E_ALREADY_CONNECTED;
    if (!IsStopped())
        return VFW_E_NOT_STOPPED;
    HRESULT Hr = CheckConnect(Connector);
    if (FAILED(Hr)) {
        BreakConnect();
        return Hr;
    }
    const CMediaType Offered(*Type);
    Hr = CheckMediaType(&Offered);
    if (Hr != S_OK) {
        BreakConnect();
        return VFW_E_TYPE_NOT_ACCEPTED;
    }
    m_Connected = Connector;
    m_Connected->AddRef();
    Hr = SetMediaType(&Offered);
    if (SUCCEEDED(Hr))
        Hr = CompleteConnect(Connector);
    if (FAILED(Hr)) {
        m_Connected->Release();
        m_Connected = nullptr;
        m_mt.Clear();
        BreakConnect();
        return Hr;
    }
    return S_OK;
}

// Returns S_FALSE when there is nothing to break. The peer is not told, so each side is
// disconnected on its own.
HRESULT CBasePin::Disconnect()
{
    CAutoLock Lock(m_pLock);
    if (!IsStopped())
        return VFW_E_NOT_STOPPED;
    if (!m_Connected)
        return S_FALSE;
    BreakConnect();
    m_Connected->Release();
    m_Connected = nullptr;
    m_mt.Clear();
    return S_OK;
}

HRESULT CBasePin::ConnectedTo(IPin** Pin)
{
    if (!Pin)
        return E_POINTER;
    CAutoLock Lock(m_pLock);
    *Pin = m_Connected;
    if (!m_Connected)
        return VFW_E_NOT_CONNECTED;
    m_Connected->AddRef();
    return S_OK;
}

HRESULT CBasePin::ConnectionMediaType(AM_MEDIA_TYPE* Type)
{
    if (!Type)
        return E_POINTER;
    CAutoLock Lock(m_pLock);
    if (!m_Connected) {
        const CMediaType Empty;
        CopyMediaType(Type, &Empty);
        return VFW_E_NOT_CONNECTED;
    }
    return CopyMediaType(Type, &m_mt);
}

// The filter gets a reference the caller must release; the name is cut to 127 characters plus a
// zero.
HRESULT CBasePin::QueryPinInfo(PIN_INFO* Info)
{
    if (!Info)
        return E_POINTER;
    Info->pFilter = m_pFilter;
    m_pFilter->AddRef();
    Info->dir = m_Direction;
    const std::size_t Length = std::min<std::size_t>(m_Name.size(), 127);
    std::copy_n(m_Name.data(), Length, Info->achName);
    Info->achName[Length] = 0;
    return S_OK;
}

HRESULT CBasePin::QueryDirection(PIN_DIRECTION* Direction)
{
    if (!Direction)
        return E_POINTER;
    *Direction = m_Direction;
    return S_OK;
}

// The name is handed out in task memory for the caller to free; a failed allocation gives
// E_OUTOFMEMORY.
HRESULT CBasePin::QueryId(LPOLESTR* Id)
{
    if (!Id)
        return E_POINTER;
    *Id = CoTaskMemString(QString::fromStdU16String(m_Name));
    return *Id ? S_OK : E_OUTOFMEMORY;
}

// Every CheckMediaType answer other than S_OK, error or not, becomes S_FALSE.
HRESULT CBasePin::QueryAccept(const AM_MEDIA_TYPE* Type)
{
    if (!Type)
        return E_POINTER;
    const CMediaType Offered(*Type);
    return CheckMediaType(&Offered) == S_OK ? S_OK : S_FALSE;
}

HRESULT CBasePin::EnumMediaTypes(IEnumMediaTypes** Types)
{
    return HandOut(new (std::nothrow) CEnumMediaTypes(this), IID_IEnumMediaTypes, reinterpret_cast<void**>(Types));
}

HRESULT CBasePin::QueryInternalConnections(IPin**, ULONG*)
{
    return E_NOTIMPL;
}

HRESULT CBasePin::EndOfStream()
{
    return S_OK;
}

HRESULT CBasePin::BeginFlush()
{
    return S_OK;
}

HRESULT CBasePin::EndFlush()
{
    return S_OK;
}

HRESULT CBasePin::NewSegment(REFERENCE_TIME Start, REFERENCE_TIME Stop, double Rate)
{
    m_tSegmentStart = Start;
    m_tSegmentStop = Stop;
    m_dRate = Rate;
    return S_OK;
}

// The base pin offers no type: every position from 0 up reports no more items.
HRESULT CBasePin::GetMediaType(int Position, CMediaType*)
{
    return Position < 0 ? E_INVALIDARG : VFW_S_NO_MORE_ITEMS;
}

HRESULT CBasePin::SetMediaType(const CMediaType* Type)
{
    m_mt = *Type;
    return S_OK;
}

// The peer must face the other way, so two outputs or two inputs are refused.
HRESULT CBasePin::CheckConnect(IPin* Pin)
{
    PIN_DIRECTION Other;
    const HRESULT Hr = Pin->QueryDirection(&Other);
    if (FAILED(Hr))
        return Hr;
    return Other == m_Direction ? VFW_E_INVALID_DIRECTION : S_OK;
}

HRESULT CBasePin::BreakConnect()
{
    return S_OK;
}

HRESULT CBasePin::CompleteConnect(IPin*)
{
    return S_OK;
}

HRESULT CBasePin::Active()
{
    return S_OK;
}

HRESULT CBasePin::Inactive()
{
    return S_OK;
}

// ---- CBaseOutputPin -------------------------------------------------------------------------------

CBaseOutputPin::CBaseOutputPin(const char16_t* Name, CBaseFilter* Filter, CCritSec* Lock)
    : CBasePin(Name, Filter, Lock, PINDIR_OUTPUT)
{
}

CBaseOutputPin::~CBaseOutputPin()
{
    if (m_pAllocator)
        m_pAllocator->Release();
    if (m_pInputPin)
        m_pInputPin->Release();
}

HRESULT CBaseOutputPin::ReceiveConnection(IPin*, const AM_MEDIA_TYPE*)
{
    return E_UNEXPECTED;
}

// QueryInterface leaves a reference in Input, which m_pInputPin keeps until BreakConnect. A
// reference left by an earlier attempt is released first.
HRESULT CBaseOutputPin::CheckConnect(IPin* Pin)
{
    HRESULT Hr = CBasePin::CheckConnect(Pin);
    if (FAILED(Hr))
        return Hr;
    IMemInputPin* Input = nullptr;
    Hr = Pin->QueryInterface(IID_IMemInputPin, reinterpret_cast<void**>(&Input));
    if (FAILED(Hr))
        return Hr;
    if (m_pInputPin)
        m_pInputPin->Release();
    m_pInputPin = Input;
    return S_OK;
}

// The allocator is taken out under m_AllocatorLock but decommitted and released outside it. A
// streaming thread that got its own reference in GetDeliveryBuffer keeps the allocator valid until
// it lets go.
HRESULT CBaseOutputPin::BreakConnect()
{
    IMemAllocator* Allocator;
    {
        std::lock_guard<std::mutex> Guard(m_AllocatorLock);
        Allocator = std::exchange(m_pAllocator, nullptr);
    }
    if (Allocator) {
        Allocator->Decommit();
        Allocator->Release();
    }
    if (m_pInputPin) {
        m_pInputPin->Release();
        m_pInputPin = nullptr;
    }
    return S_OK;
}

// DecideAllocator runs without m_AllocatorLock. On failure it leaves Allocator null, so
// m_pAllocator ends null and the error makes AttemptConnection undo the connection.
HRESULT CBaseOutputPin::CompleteConnect(IPin*)
{
    IMemAllocator* Allocator = nullptr;
    const HRESULT Hr = DecideAllocator(m_pInputPin, &Allocator);
    std::lock_guard<std::mutex> Guard(m_AllocatorLock);
    if (m_pAllocator)
        m_pAllocator->Release();
    m_pAllocator = Allocator;
    return Hr;
}

// Asks the input pin for its needs; an unanswered request keeps all zeros, with the alignment
// raised to 1. The input pin's allocator is tried first and a new one second. DecideBufferSize,
// from the derived pin, sets the sizes, and NotifyAllocator tells the input pin which allocator
// was chosen, marked not read-only.
HRESULT CBaseOutputPin::DecideAllocator(IMemInputPin* Pin, IMemAllocator** Allocator)
{
    *Allocator = nullptr;
    ALLOCATOR_PROPERTIES Props{0, 0, 0, 0};
    Pin->GetAllocatorRequirements(&Props);
    if (Props.cbAlign == 0)
        Props.cbAlign = 1;

    HRESULT Hr = Pin->GetAllocator(Allocator);
    if (SUCCEEDED(Hr) && *Allocator) {
        Hr = DecideBufferSize(*Allocator, &Props);
        if (SUCCEEDED(Hr)) {
            Hr = Pin->NotifyAllocator(*Allocator, 0);
            if (SUCCEEDED(Hr))
                return S_OK;
        }
    }
    if (*Allocator) {
        (*Allocator)->Release();
        *Allocator = nullptr;
    }
    Hr = CreateMemAllocator(IID_IMemAllocator, reinterpret_cast<void**>(Allocator));
    if (FAILED(Hr))
        return Hr;
    Hr = DecideBufferSize(*Allocator, &Props);
    if (SUCCEEDED(Hr)) {
        Hr = Pin->NotifyAllocator(*Allocator, 0);
        if (SUCCEEDED(Hr))
            return S_OK;
    }
    (*Allocator)->Release();
    *Allocator = nullptr;
    return Hr;
}

// A connected output pin without an allocator makes Pause fail with VFW_E_NO_ALLOCATOR.
HRESULT CBaseOutputPin::Active()
{
    return m_pAllocator ? m_pAllocator->Commit() : VFW_E_NO_ALLOCATOR;
}

HRESULT CBaseOutputPin::Inactive()
{
    return m_pAllocator ? m_pAllocator->Decommit() : VFW_E_NO_ALLOCATOR;
}

HRESULT CBaseOutputPin::GetDeliveryBuffer(IMediaSample** Sample, REFERENCE_TIME* Start, REFERENCE_TIME* End, DWORD Flags)
{
    if (!Sample)
        return E_POINTER;
    *Sample = nullptr;
    ComPtr<IMemAllocator> Allocator;
    {
        std::lock_guard<std::mutex> Guard(m_AllocatorLock);
        // Share adds a reference while the lock is held, so a BreakConnect on another thread
        // cannot free the allocator during the wait.
        Allocator = ComPtr<IMemAllocator>::Share(m_pAllocator);
    }
    if (!Allocator)
        return VFW_E_NO_ALLOCATOR;
    // Waits outside the filter lock: a Stop, which holds it, decommits the allocator and so ends the
    // wait, and a streaming thread asking for a buffer never blocks a Stop that waits for it.
    return Allocator->GetBuffer(Sample, Start, End, Flags);
}

// Goes straight to the receiver's Receive, and its answer, such as S_FALSE while it flushes, comes
// back unchanged.
HRESULT CBaseOutputPin::Deliver(IMediaSample* Sample)
{
    if (!m_pInputPin)
        return VFW_E_NOT_CONNECTED;
    return m_pInputPin->Receive(Sample);
}

HRESULT CBaseOutputPin::DeliverEndOfStream()
{
    if (!m_Connected)
        return VFW_E_NOT_CONNECTED;
    return m_Connected->EndOfStream();
}

// Stream notifications travel into input pins, so an output pin refuses them, as it does
// BeginFlush and EndFlush.
HRESULT CBaseOutputPin::EndOfStream()
{
    return E_UNEXPECTED;
}

HRESULT CBaseOutputPin::BeginFlush()
{
    return E_UNEXPECTED;
}

HRESULT CBaseOutputPin::EndFlush()
{
    return E_UNEXPECTED;
}

// ---- CBaseInputPin --------------------------------------------------------------------------------

CBaseInputPin::CBaseInputPin(const char16_t* Name, CBaseFilter* Filter, CCritSec* Lock)
    : CBasePin(Name, Filter, Lock, PINDIR_INPUT)
{
}

CBaseInputPin::~CBaseInputPin()
{
    if (m_pAllocator)
        m_pAllocator->Release();
}

HRESULT CBaseInputPin::NonDelegatingQueryInterface(REFIID Iid, void** Object)
{
    if (!Object)
        return E_POINTER;
    if (IsEqualGUID(Iid, IID_IMemInputPin))
        return GetInterface(static_cast<IMemInputPin*>(this), Object);
    return CBasePin::NonDelegatingQueryInterface(Iid, Object);
}

// The allocator is made on the first request and kept; each caller gets its own reference.
HRESULT CBaseInputPin::GetAllocator(IMemAllocator** Allocator)
{
    if (!Allocator)
        return E_POINTER;
    CAutoLock Lock(m_pLock);
    if (!m_pAllocator) {
        const HRESULT Hr = CreateMemAllocator(IID_IMemAllocator, reinterpret_cast<void**>(&m_pAllocator));
        if (FAILED(Hr))
            return Hr;
    }
    *Allocator = m_pAllocator;
    m_pAllocator->AddRef();
    return S_OK;
}

// AddRef comes before Release, so the same allocator given twice stays alive.
HRESULT CBaseInputPin::NotifyAllocator(IMemAllocator* Allocator, BOOL ReadOnly)
{
    if (!Allocator)
        return E_POINTER;
    CAutoLock Lock(m_pLock);
    Allocator->AddRef();
    if (m_pAllocator)
        m_pAllocator->Release();
    m_pAllocator = Allocator;
    m_bReadOnly = ReadOnly != 0;
    return S_OK;
}

HRESULT CBaseInputPin::GetAllocatorRequirements(ALLOCATOR_PROPERTIES*)
{
    return E_NOTIMPL;
}

// Checks in order: a stopped filter refuses the sample, a flushing pin drops it with S_FALSE, and
// a sample carrying a new type must pass CheckMediaType. The base does nothing further with the
// sample.
HRESULT CBaseInputPin::Receive(IMediaSample* Sample)
{
    if (!Sample)
        return E_POINTER;
    if (m_pFilter->IsStopped())
        return VFW_E_WRONG_STATE;
    if (m_bFlushing)
        return S_FALSE;
    AM_MEDIA_TYPE* Type = nullptr;
    if (Sample->GetMediaType(&Type) == S_OK && Type) {
        const CMediaType Changed(*Type);
        DeleteMediaType(Type);
        if (CheckMediaType(&Changed) != S_OK)
            return VFW_E_INVALIDMEDIATYPE;
    }
    return S_OK;
}

// Stops at the first answer other than S_OK and returns it. *Processed counts the samples accepted
// before that point; a Count of 0 or less returns S_OK with 0.
HRESULT CBaseInputPin::ReceiveMultiple(IMediaSample** Samples, LONG Count, LONG* Processed)
{
    if (!Samples || !Processed)
        return E_POINTER;
    *Processed = 0;
    HRESULT Hr = S_OK;
    while (*Processed < Count) {
        Hr = Receive(Samples[*Processed]);
        if (Hr != S_OK)
            break;
        ++*Processed;
    }
    return Hr;
}

HRESULT CBaseInputPin::ReceiveCanBlock()
{
    return S_OK;
}

// Until EndFlush or Inactive, Receive drops samples with S_FALSE.
HRESULT CBaseInputPin::BeginFlush()
{
    m_bFlushing = true;
    return S_OK;
}

HRESULT CBaseInputPin::EndFlush()
{
    m_bFlushing = false;
    return S_OK;
}

// Gives back the allocator from NotifyAllocator or GetAllocator, decommitting it first.
HRESULT CBaseInputPin::BreakConnect()
{
    if (m_pAllocator) {
        m_pAllocator->Decommit();
        m_pAllocator->Release();
        m_pAllocator = nullptr;
    }
    return S_OK;
}

// Clears flushing so that the next run accepts samples again; without an allocator there is
// nothing to decommit.
HRESULT CBaseInputPin::Inactive()
{
    m_bFlushing = false;
    return m_pAllocator ? m_pAllocator->Decommit() : S_OK;
}

}  // namespace plat
