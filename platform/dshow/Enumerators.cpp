/*
 * Cursor-based enumerators over a filter's pins and a pin's media types. Each keeps only a
 * position and asks its owner afresh on every call, so pins or types that change after creation
 * show up in the walk. Clone makes a separate enumerator at the same position over the same owner,
 * which takes one more reference.
 */
#include "platform/dshow/Enumerators.h"

#include "platform/dshow/BaseFilter.h"
#include "platform/dshow/BasePin.h"

namespace plat {

// The filter is referenced for the enumerator's whole life and released in the destructor, so it
// outlives every enumerator over it.
CEnumPins::CEnumPins(CBaseFilter* Filter, int Position)
    : FFilter(Filter)
    , FPosition(Position)
{
    FFilter->AddRef();
}

CEnumPins::~CEnumPins()
{
    FFilter->Release();
}

HRESULT CEnumPins::NonDelegatingQueryInterface(REFIID Iid, void** Object)
{
    if (!Object)
        return E_POINTER;
    if (IsEqualGUID(Iid, IID_IUnknown) || IsEqualGUID(Iid, IID_IEnumPins))
        return GetInterface(static_cast<IEnumPins*>(this), Object);
    *Object = nullptr;
    return E_NOINTERFACE;
}

HRESULT CEnumPins::Next(ULONG Count, IPin** Pins, ULONG* Fetched)
{
    if (!Pins)
        return E_POINTER;
    ULONG Done = 0;
    // The pin count is read again on each pass, and each pin handed out carries a reference the
    // caller releases; a null pin ends the walk with the position already past it.
    while (Done < Count && FPosition < FFilter->GetPinCount()) {
        CBasePin* Pin = FFilter->GetPin(FPosition++);
        if (!Pin)
            break;
        Pins[Done] = Pin;
        Pin->AddRef();
        ++Done;
    }
    if (Fetched)
        *Fetched = Done;
    // Count 0 gives S_OK with nothing written; a short fetch gives S_FALSE, with Fetched telling
    // how many entries are valid.
    return Done == Count ? S_OK : S_FALSE;
}

HRESULT CEnumPins::Skip(ULONG Count)
{
    // Example: 3 pins at position 1 leave 2; Skip(2) reaches 3 with S_OK, while Skip(3) clamps to
    // 3 with S_FALSE.
    const int Left = FFilter->GetPinCount() - FPosition;
    if (LONG(Count) > Left) {
        FPosition = FFilter->GetPinCount();
        return S_FALSE;
    }
    FPosition += int(Count);
    return S_OK;
}

HRESULT CEnumPins::Reset()
{
    FPosition = 0;
    return S_OK;
}

HRESULT CEnumPins::Clone(IEnumPins** Copy)
{
    return HandOut(new (std::nothrow) CEnumPins(FFilter, FPosition), IID_IEnumPins, reinterpret_cast<void**>(Copy));
}

CEnumMediaTypes::CEnumMediaTypes(CBasePin* Pin, int Position)
    : FPin(Pin)
    , FPosition(Position)
{
    FPin->AddRef();
}

CEnumMediaTypes::~CEnumMediaTypes()
{
    FPin->Release();
}

HRESULT CEnumMediaTypes::NonDelegatingQueryInterface(REFIID Iid, void** Object)
{
    if (!Object)
        return E_POINTER;
    if (IsEqualGUID(Iid, IID_IUnknown) || IsEqualGUID(Iid, IID_IEnumMediaTypes))
        return GetInterface(static_cast<IEnumMediaTypes*>(this), Object);
    *Object = nullptr;
    return E_NOINTERFACE;
}

HRESULT CEnumMediaTypes::Next(ULONG Count, AM_MEDIA_TYPE** Types, ULONG* Fetched)
{
    if (!Types)
        return E_POINTER;
    ULONG Done = 0;
    while (Done < Count) {
        CMediaType Type;
        // The pin's answer at FPosition is copied into a new record; a failed copy ends the fetch
        // with fewer types than asked.
        if (FPin->GetMediaType(FPosition, &Type) != S_OK)
            break;
        ++FPosition;
        AM_MEDIA_TYPE* Copy = CreateMediaType(&Type);
        if (!Copy)
            break;
        Types[Done++] = Copy;
    }
    if (Fetched)
        *Fetched = Done;
    return Done == Count ? S_OK : S_FALSE;
}

HRESULT CEnumMediaTypes::Skip(ULONG Count)
{
    // Positions are stepped one at a time through GetMediaType because the pin offers no count;
    // running out before Count is spent gives S_FALSE.
    while (Count-- > 0) {
        CMediaType Type;
        if (FPin->GetMediaType(FPosition, &Type) != S_OK)
            return S_FALSE;
        ++FPosition;
    }
    return S_OK;
}

HRESULT CEnumMediaTypes::Reset()
{
    FPosition = 0;
    return S_OK;
}

HRESULT CEnumMediaTypes::Clone(IEnumMediaTypes** Copy)
{
    return HandOut(new (std::nothrow) CEnumMediaTypes(FPin, FPosition), IID_IEnumMediaTypes, reinterpret_cast<void**>(Copy));
}

}  // namespace plat
