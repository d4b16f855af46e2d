#pragma once
// The filter base class. A derived filter owns its pins (created with the filter, deleted with it),
// answers GetPinCount and GetPin, and shares one lock (the filter lock) with its pins for state and
// connection changes. State changes: Pause from Stopped activates every connected pin (an output pin
// commits its allocator), Stop deactivates them, Run pauses first when stopped.

#include "platform/dshow/DshowInterfaces.h"
#include "platform/dshow/Unknown.h"

#include <string>

namespace plat {

class CBasePin;

class CBaseFilter : public CUnknown, public IBaseFilter {
public:
    CBaseFilter(REFCLSID Class, CCritSec* Lock);
    ~CBaseFilter() override;
    DECLARE_IUNKNOWN
    HRESULT NonDelegatingQueryInterface(REFIID Iid, void** Object) override;

    HRESULT GetClassID(CLSID* Class) override;
    HRESULT Stop() override;
    HRESULT Pause() override;
    HRESULT Run(REFERENCE_TIME Start) override;
    HRESULT GetState(DWORD TimeoutMs, FILTER_STATE* State) override;
    HRESULT SetSyncSource(IReferenceClock* Clock) override;
    HRESULT GetSyncSource(IReferenceClock** Clock) override;
    HRESULT EnumPins(IEnumPins** Pins) override;
    HRESULT FindPin(LPCOLESTR Id, IPin** Pin) override;
    HRESULT QueryFilterInfo(FILTER_INFO* Info) override;
    HRESULT JoinFilterGraph(IFilterGraph* Graph, LPCOLESTR Name) override;
    HRESULT QueryVendorInfo(LPOLESTR* VendorInfo) override;

    virtual int GetPinCount() = 0;
    // The pin at Index, or null; no reference is added.
    virtual CBasePin* GetPin(int Index) = 0;

    bool IsStopped() const { return m_State == State_Stopped; }
    bool IsActive() const { return m_State != State_Stopped; }
    FILTER_STATE State() const { return m_State; }
    CCritSec* FilterLock() const { return m_pLock; }
    IFilterGraph* Graph() const { return m_pGraph; }
    // The clock given by SetSyncSource (null when none); no reference is added.
    IReferenceClock* Clock() const { return m_pClock; }

protected:
    CCritSec* m_pLock;
    CLSID m_Class;
    std::atomic<FILTER_STATE> m_State{State_Stopped};
    REFERENCE_TIME m_tStart = 0;
    IReferenceClock* m_pClock = nullptr;
    IFilterGraph* m_pGraph = nullptr;  // not referenced: the graph holds the filter
    std::u16string m_Name;
};

}  // namespace plat
