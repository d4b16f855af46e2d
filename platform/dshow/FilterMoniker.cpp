/*
 * Provides the monikers the mapper returns, the property bags they bind to, and an enumerator over
 * a list of monikers. A moniker with a key path yields a bag that reads values from that registry
 * key on each request. One with an empty key path yields a bag that answers only from the class id
 * and friendly name it was built with. The enumerator holds its own reference to each moniker for
 * as long as it lives.
 */
#include "platform/dshow/FilterMoniker.h"

#include "platform/dshow/ComRuntime.h"
#include "platform/dshow/Enumerators.h"
#include "platform/dshow/Guid.h"
#include "platform/dshow/Unknown.h"
#include "platform/registry/Registry.h"

#include <algorithm>

namespace plat {

namespace {

class CFilterPropertyBag : public CUnknown, public IPropertyBag {
public:
    CFilterPropertyBag(REFCLSID Class, const QString& KeyPath, const QString& FriendlyName)
        : FClass(Class)
        , FKeyPath(KeyPath)
        , FFriendlyName(FriendlyName)
    {
    }
    DECLARE_IUNKNOWN
    HRESULT NonDelegatingQueryInterface(REFIID Iid, void** Object) override
    {
        if (!Object)
            return E_POINTER;
        if (IsEqualGUID(Iid, IID_IUnknown) || IsEqualGUID(Iid, IID_IPropertyBag))
            return GetInterface(static_cast<IPropertyBag*>(this), Object);
        *Object = nullptr;
        return E_NOINTERFACE;
    }

    HRESULT Read(LPCOLESTR Name, VARIANT* Value, IErrorLog*) override
    {
        if (!Name || !Value)
            return E_POINTER;
        // Only an empty or BSTR variant is accepted as the out value; the result is always written
        // as a new BSTR.
        if (Value->vt != VT_EMPTY && Value->vt != VT_BSTR)
            return DISP_E_TYPEMISMATCH;
        const QString Wanted = QString::fromUtf16(Name);
        QString Text;
        // An empty key path selects the fixed bag. Names compare case-insensitively, so "clsid"
        // also returns the class id, and any other name fails.
        if (FKeyPath.isEmpty()) {
            if (Wanted.compare(QStringLiteral("CLSID"), Qt::CaseInsensitive) == 0)
                Text = GuidToString(FClass);
            else if (Wanted.compare(QStringLiteral("FriendlyName"), Qt::CaseInsensitive) == 0)
                Text = FFriendlyName;
            else
                return E_FAIL;
        } else {
            TRegistry Registry(HKEY_LOCAL_MACHINE);
            // The registry bag returns any value that exists under the key, not only CLSID and
            // FriendlyName, and rereads it on every call.
            if (!Registry.OpenKeyReadOnly(FKeyPath) || !Registry.ValueExists(Wanted))
                return E_FAIL;
            Text = Registry.ReadString(Wanted);  // ERegistryException for a value of another type
        }
        Value->vt = VT_BSTR;
        Value->bstrVal = SysAllocQString(Text);
        // A failed allocation leaves vt as VT_BSTR with a null pointer and returns E_OUTOFMEMORY.
        return Value->bstrVal ? S_OK : E_OUTOFMEMORY;
    }
    // Bags are read-only.
    HRESULT Write(LPCOLESTR, VARIANT*) override { return E_NOTIMPL; }

private:
    CLSID FClass;
    QString FKeyPath;
    QString FFriendlyName;
};

class CFilterMoniker : public CUnknown, public IMoniker {
public:
    CFilterMoniker(REFCLSID Class, const QString& KeyPath, const QString& FriendlyName)
        : FClass(Class)
        , FKeyPath(KeyPath)
        , FFriendlyName(FriendlyName)
    {
    }
    DECLARE_IUNKNOWN
    HRESULT NonDelegatingQueryInterface(REFIID Iid, void** Object) override
    {
        if (!Object)
            return E_POINTER;
        if (IsEqualGUID(Iid, IID_IUnknown) || IsEqualGUID(Iid, IID_IMoniker))
            return GetInterface(static_cast<IMoniker*>(this), Object);
        *Object = nullptr;
        return E_NOINTERFACE;
    }
    HRESULT BindToObject(IBindCtx*, IMoniker*, REFIID Iid, void** Object) override
    {
        // Creates a new in-process instance of the stored class on each call; the bind context and
        // left moniker are unused.
        return CoCreateInstance(FClass, nullptr, CLSCTX_INPROC_SERVER, Iid, Object);
    }
    HRESULT BindToStorage(IBindCtx*, IMoniker*, REFIID Iid, void** Object) override
    {
        // Each call builds a new bag over the same class, key path and name.
        return HandOut(new (std::nothrow) CFilterPropertyBag(FClass, FKeyPath, FFriendlyName), Iid, Object);
    }

private:
    CLSID FClass;
    QString FKeyPath;
    QString FFriendlyName;
};

class CEnumMonikers : public CUnknown, public IEnumMoniker {
public:
    // Position lets Clone start a copy where the source stands. Each moniker gets a reference
    // owned by this enumerator, released in the destructor.
    CEnumMonikers(const std::vector<IMoniker*>& Monikers, std::size_t Position)
        : FMonikers(Monikers)
        , FPosition(Position)
    {
        for (IMoniker* Moniker : FMonikers)
            Moniker->AddRef();
    }
    ~CEnumMonikers() override
    {
        for (IMoniker* Moniker : FMonikers)
            Moniker->Release();
    }
    DECLARE_IUNKNOWN
    HRESULT NonDelegatingQueryInterface(REFIID Iid, void** Object) override
    {
        if (!Object)
            return E_POINTER;
        if (IsEqualGUID(Iid, IID_IUnknown) || IsEqualGUID(Iid, IID_IEnumMoniker))
            return GetInterface(static_cast<IEnumMoniker*>(this), Object);
        *Object = nullptr;
        return E_NOINTERFACE;
    }
    HRESULT Next(ULONG Count, IMoniker** Monikers, ULONG* Fetched) override
    {
        if (!Monikers)
            return E_POINTER;
        ULONG Done = 0;
        // Each moniker handed out gets a reference for the caller. Example: with three monikers at
        // position 2, Next(2) fills one slot, sets Fetched to 1 and returns S_FALSE.
        while (Done < Count && FPosition < FMonikers.size()) {
            Monikers[Done] = FMonikers[FPosition++];
            Monikers[Done++]->AddRef();
        }
        if (Fetched)
            *Fetched = Done;
        return Done == Count ? S_OK : S_FALSE;
    }
    HRESULT Skip(ULONG Count) override
    {
        // Skipping past the end clamps the position to the size and reports S_FALSE: with three
        // monikers at position 1, Skip(5) leaves the position at 3.
        const bool All = FPosition + Count <= FMonikers.size();
        FPosition = std::min(FMonikers.size(), FPosition + Count);
        return All ? S_OK : S_FALSE;
    }
    HRESULT Reset() override
    {
        FPosition = 0;
        return S_OK;
    }
    HRESULT Clone(IEnumMoniker** Copy) override
    {
        // The copy starts with the same list and position but advances independently afterwards.
        return HandOut(new (std::nothrow) CEnumMonikers(FMonikers, FPosition), IID_IEnumMoniker, reinterpret_cast<void**>(Copy));
    }

private:
    std::vector<IMoniker*> FMonikers;
    std::size_t FPosition;
};

}  // namespace

HRESULT CreateRegistryFilterMoniker(REFCLSID Class, const QString& KeyPath, IMoniker** Moniker)
{
    return HandOut(new (std::nothrow) CFilterMoniker(Class, KeyPath, QString()), IID_IMoniker, reinterpret_cast<void**>(Moniker));
}

HRESULT CreateFixedFilterMoniker(REFCLSID Class, const QString& FriendlyName, IMoniker** Moniker)
{
    return HandOut(new (std::nothrow) CFilterMoniker(Class, QString(), FriendlyName), IID_IMoniker, reinterpret_cast<void**>(Moniker));
}

HRESULT CreateMonikerEnumerator(const std::vector<IMoniker*>& Monikers, IEnumMoniker** Enum)
{
    return HandOut(new (std::nothrow) CEnumMonikers(Monikers, 0), IID_IEnumMoniker, reinterpret_cast<void**>(Enum));
}

}  // namespace plat
