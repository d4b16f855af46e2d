#pragma once
// Enumerators over a filter's pins and a pin's preferred media types. Each holds a reference on what
// it enumerates. Any thread.

#include "platform/dshow/DshowInterfaces.h"
#include "platform/dshow/Unknown.h"

namespace plat {

class CBaseFilter;
class CBasePin;

class CEnumPins : public CUnknown, public IEnumPins {
public:
    explicit CEnumPins(CBaseFilter* Filter, int Position = 0);
    ~CEnumPins() override;
    DECLARE_IUNKNOWN
    HRESULT NonDelegatingQueryInterface(REFIID Iid, void** Object) override;
    HRESULT Next(ULONG Count, IPin** Pins, ULONG* Fetched) override;
    HRESULT Skip(ULONG Count) override;
    HRESULT Reset() override;
    HRESULT Clone(IEnumPins** Copy) override;

private:
    CBaseFilter* FFilter;
    int FPosition;
};

// Asks the pin's GetMediaType for positions 0, 1, 2, ... and ends at the first answer that is not S_OK.
class CEnumMediaTypes : public CUnknown, public IEnumMediaTypes {
public:
    explicit CEnumMediaTypes(CBasePin* Pin, int Position = 0);
    ~CEnumMediaTypes() override;
    DECLARE_IUNKNOWN
    HRESULT NonDelegatingQueryInterface(REFIID Iid, void** Object) override;
    HRESULT Next(ULONG Count, AM_MEDIA_TYPE** Types, ULONG* Fetched) override;
    HRESULT Skip(ULONG Count) override;
    HRESULT Reset() override;
    HRESULT Clone(IEnumMediaTypes** Copy) override;

private:
    CBasePin* FPin;
    int FPosition;
};

// Hands out a new object of a CUnknown class through Iid (the object is freed when the query fails).
template <typename T>
HRESULT HandOut(T* Created, REFIID Iid, void** Object)
{
    if (!Object) {
        delete Created;
        return E_POINTER;
    }
    *Object = nullptr;
    if (!Created)
        return E_OUTOFMEMORY;
    Created->NonDelegatingAddRef();
    const HRESULT Hr = Created->NonDelegatingQueryInterface(Iid, Object);
    Created->NonDelegatingRelease();
    return Hr;
}

}  // namespace plat
