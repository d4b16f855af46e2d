/*
 * Keeps the filter's run state, start time, clock and graph, and carries state changes to the
 * connected pins that GetPinCount and GetPin expose. Stop, Pause, Run, SetSyncSource and
 * JoinFilterGraph change state under the shared filter lock. The clock and the graph are handed
 * out with a reference added for the caller.
 */
#include "platform/dshow/BaseFilter.h"

#include "platform/dshow/BasePin.h"
#include "platform/dshow/Enumerators.h"

#include <algorithm>

namespace plat {

CBaseFilter::CBaseFilter(REFCLSID Class, CCritSec* Lock)
    : m_pLock(Lock)
    , m_Class(Class)
{
}

CBaseFilter::~CBaseFilter()
{
    if (m_pClock)
        m_pClock->Release();
}

HRESULT CBaseFilter::NonDelegatingQueryInterface(REFIID Iid, void** Object)
{
    if (!Object)
        return E_POINTER;
    if (IsEqualGUID(Iid, IID_IUnknown) || IsEqualGUID(Iid, IID_IBaseFilter) || IsEqualGUID(Iid, IID_IMediaFilter)
        || IsEqualGUID(Iid, IID_IPersist))
        return GetInterface(static_cast<IBaseFilter*>(this), Object);
    *Object = nullptr;
    return E_NOINTERFACE;
}

HRESULT CBaseFilter::GetClassID(CLSID* Class)
{
    if (!Class)
        return E_POINTER;
    *Class = m_Class;
    return S_OK;
}

// Deactivates pins only when leaving Paused or Running. A failing pin does not stop the others,
// the first error is returned, and the filter ends Stopped either way.
HRESULT CBaseFilter::Stop()
{
    CAutoLock Lock(m_pLock);
    HRESULT Result = S_OK;
    if (m_State != State_Stopped) {
        for (int I = 0; I < GetPinCount(); ++I) {
            CBasePin* Pin = GetPin(I);
            if (Pin && Pin->IsConnected()) {
                const HRESULT Hr = Pin->Inactive();
                if (FAILED(Hr) && SUCCEEDED(Result))
                    Result = Hr;
            }
        }
    }
    m_State = State_Stopped;
    return Result;
}

// Pins are activated only when coming from Stopped. The first failure returns at once and leaves
// the state unchanged; pins already activated stay active.
HRESULT CBaseFilter::Pause()
{
    CAutoLock Lock(m_pLock);
    if (m_State == State_Stopped) {
        for (int I = 0; I < GetPinCount(); ++I) {
            CBasePin* Pin = GetPin(I);
            if (Pin && Pin->IsConnected()) {
                const HRESULT Hr = Pin->Active();
                if (FAILED(Hr))
                    return Hr;
            }
        }
    }
    m_State = State_Paused;
    return S_OK;
}

// Pause is called while this lock is held, so m_pLock must let the same thread lock it again. From
// Paused the pins are already active and only the state changes.
HRESULT CBaseFilter::Run(REFERENCE_TIME Start)
{
    CAutoLock Lock(m_pLock);
    m_tStart = Start;
    if (m_State == State_Stopped) {
        const HRESULT Hr = Pause();
        if (FAILED(Hr))
            return Hr;
    }
    m_State = State_Running;
    return S_OK;
}

// Stop, Pause and Run finish inside their calls, so the state is answered at once and the timeout
// is not used.
HRESULT CBaseFilter::GetState(DWORD, FILTER_STATE* State)
{
    if (!State)
        return E_POINTER;
    *State = m_State;
    return S_OK;
}

// The new clock is referenced before the old one is released, so setting the same clock again
// keeps it alive.
HRESULT CBaseFilter::SetSyncSource(IReferenceClock* Clock)
{
    CAutoLock Lock(m_pLock);
    if (Clock)
        Clock->AddRef();
    if (m_pClock)
        m_pClock->Release();
    m_pClock = Clock;
    return S_OK;
}

HRESULT CBaseFilter::GetSyncSource(IReferenceClock** Clock)
{
    if (!Clock)
        return E_POINTER;
    CAutoLock Lock(m_pLock);
    *Clock = m_pClock;
    if (m_pClock)
        m_pClock->AddRef();
    return S_OK;
}

HRESULT CBaseFilter::EnumPins(IEnumPins** Pins)
{
    return HandOut(new (std::nothrow) CEnumPins(this), IID_IEnumPins, reinterpret_cast<void**>(Pins));
}

// Names must match exactly; the reference added is for the caller.
HRESULT CBaseFilter::FindPin(LPCOLESTR Id, IPin** Pin)
{
    if (!Id || !Pin)
        return E_POINTER;
    *Pin = nullptr;
    const std::u16string Wanted(Id);
    for (int I = 0; I < GetPinCount(); ++I) {
        CBasePin* Candidate = GetPin(I);
        if (Candidate && Candidate->Name() == Wanted) {
            *Pin = Candidate;
            Candidate->AddRef();
            return S_OK;
        }
    }
    return VFW_E_NOT_FOUND;
}

// Copies at most 127 characters plus a terminating zero; the graph gets a reference the caller
// must release.
HRESULT CBaseFilter::QueryFilterInfo(FILTER_INFO* Info)
{
    if (!Info)
        return E_POINTER;
    const std::size_t Length = std::min<std::size_t>(m_Name.size(), 127);
    std::copy_n(m_Name.data(), Length, Info->achName);
    Info->achName[Length] = 0;
    Info->pGraph = m_pGraph;
    if (m_pGraph)
        m_pGraph->AddRef();
    return S_OK;
}

HRESULT CBaseFilter::JoinFilterGraph(IFilterGraph* Graph, LPCOLESTR Name)
{
    CAutoLock Lock(m_pLock);
    m_pGraph = Graph;
    // Leaving a graph (a null Graph) clears the name.
    m_Name = Graph && Name ? std::u16string(Name) : std::u16string();
    return S_OK;
}

HRESULT CBaseFilter::QueryVendorInfo(LPOLESTR* VendorInfo)
{
    if (VendorInfo)
        *VendorInfo = nullptr;
    return E_NOTIMPL;
}

}  // namespace plat
