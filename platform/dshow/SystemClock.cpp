/*
 * Provides a reference clock that reads std::chrono::steady_clock and reports the time in
 * 100-nanosecond units. The object keeps no state of its own, and CreateSystemClock passes a new
 * one to HandOut for the requested interface.
 */
#include "platform/dshow/SystemClock.h"

#include "platform/dshow/Enumerators.h"
#include "platform/dshow/Unknown.h"

#include <chrono>

namespace plat {

namespace {

class CSystemClock : public CUnknown, public IReferenceClock {
public:
    DECLARE_IUNKNOWN
    HRESULT NonDelegatingQueryInterface(REFIID Iid, void** Object) override
    {
        if (!Object)
            return E_POINTER;
        if (IsEqualGUID(Iid, IID_IUnknown) || IsEqualGUID(Iid, IID_IReferenceClock))
            return GetInterface(static_cast<IReferenceClock*>(this), Object);
        *Object = nullptr;
        return E_NOINTERFACE;
    }
    HRESULT GetTime(REFERENCE_TIME* Time) override
    {
        if (!Time)
            return E_POINTER;
        const auto Now = std::chrono::steady_clock::now().time_since_epoch();
        *Time = std::chrono::duration_cast<std::chrono::nanoseconds>(Now).count() / 100;
        return S_OK;
    }
};

}  // namespace

HRESULT CreateSystemClock(REFIID Iid, void** Object)
{
    return HandOut(new (std::nothrow) CSystemClock, Iid, Object);
}

}  // namespace plat
