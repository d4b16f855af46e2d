/*
 * Implements the filter mapper. RegisterFilter and UnregisterFilter write or delete an instance
 * key under a category in HKEY_LOCAL_MACHINE, storing the class id, friendly name and encoded pin
 * record. EnumMatchingFilters turns its arguments into a TFilterQuery, collects matching registry
 * registrations and LADSPA catalogue entries as merit-tagged monikers, sorts them and wraps them
 * in a moniker enumerator. Each call opens its own TRegistry and turns registry exceptions into an
 * HRESULT or a skipped entry, so the mapper keeps no state between calls.
 */
#include "platform/dshow/FilterMapper.h"

#include "platform/dshow/Enumerators.h"
#include "platform/dshow/FilterMoniker.h"
#include "platform/dshow/FilterRegistration.h"
#include "platform/dshow/Guid.h"
#include "platform/dshow/LadspaCatalogue.h"
#include "platform/dshow/Unknown.h"
#include "platform/registry/Registry.h"

#include <algorithm>

namespace plat {

// Callers that open this path prepend a backslash. An empty Instance yields the category's
// instance key ending in a separator, which AddRegistryMatches uses as a prefix for subkey names.
QString FilterInstanceKey(REFCLSID Category, const QString& Instance)
{
    return QStringLiteral("Software\\Classes\\CLSID\\") + GuidToString(Category) + QStringLiteral("\\Instance\\") + Instance;
}

namespace {

// Array holds Count major/minor pairs, so 2*Count GUIDs are read: for Count 2, elements 0/1 and
// 2/3 are read. A null array yields no types, which PinMatches treats as matching any type.
std::vector<TRegisteredPinType> TypePairs(DWORD Count, const GUID* Array)
{
    std::vector<TRegisteredPinType> Types;
    if (!Array)
        return Types;
    for (DWORD I = 0; I < Count; ++I)
        Types.push_back({Array[2 * I], Array[2 * I + 1]});
    return Types;
}

struct TCandidate {
    DWORD Merit;
    ComPtr<IMoniker> Moniker;
};

class CFilterMapper : public CUnknown, public IFilterMapper2 {
public:
    DECLARE_IUNKNOWN
    HRESULT NonDelegatingQueryInterface(REFIID Iid, void** Object) override
    {
        if (!Object)
            return E_POINTER;
        if (IsEqualGUID(Iid, IID_IUnknown) || IsEqualGUID(Iid, IID_IFilterMapper2))
            return GetInterface(static_cast<IFilterMapper2*>(this), Object);
        *Object = nullptr;
        return E_NOINTERFACE;
    }

    // Opens the category's Instance key with the second OpenKey argument set. The merit and
    // description arguments are not stored, and a registry exception becomes E_FAIL.
    HRESULT CreateCategory(REFCLSID Category, DWORD, LPCOLESTR) override
    {
        try {
            TRegistry Registry(HKEY_LOCAL_MACHINE);
            if (!Registry.OpenKey(QStringLiteral("\\Software\\Classes\\CLSID\\") + GuidToString(Category) + QStringLiteral("\\Instance"), true))
                return E_FAIL;
            return S_OK;
        } catch (...) {
            return E_FAIL;
        }
    }

    HRESULT UnregisterFilter(const CLSID* Category, LPCOLESTR Instance, REFCLSID Filter) override
    {
        // With no instance name the key is named by the filter's class id, the same default
        // RegisterFilter uses.
        const QString Name = Instance ? QString::fromUtf16(Instance) : GuidToString(Filter);
        try {
            TRegistry Registry(HKEY_LOCAL_MACHINE);
            const QString Key = QLatin1Char('\\') + FilterInstanceKey(Category ? *Category : CLSID_LegacyAmFilterCategory, Name);
            return Registry.DeleteKey(Key) ? S_OK : HResultFromWin32(ERROR_FILE_NOT_FOUND);
        } catch (...) {
            return E_FAIL;
        }
    }

    HRESULT RegisterFilter(REFCLSID Filter, LPCOLESTR Name, IMoniker** Moniker, const CLSID* Category, LPCOLESTR Instance,
                           const REGFILTER2* Registration) override
    {
        // Clear the out moniker first so every early failure leaves it null.
        if (Moniker)
            *Moniker = nullptr;
        if (!Name || !Registration)
            return E_POINTER;
        TFilterRegistration Record;
        // Conversion runs before any registry write. A REGFILTER2 of another version, or one with
        // null pin or type arrays against nonzero counts, fails with E_INVALIDARG and leaves the
        // registry untouched.
        if (!RegistrationFromRegFilter2(*Registration, Record))
            return E_INVALIDARG;
        const QString Key = FilterInstanceKey(Category ? *Category : CLSID_LegacyAmFilterCategory,
                                              Instance ? QString::fromUtf16(Instance) : GuidToString(Filter));
        try {
            TRegistry Registry(HKEY_LOCAL_MACHINE);
            if (!Registry.OpenKey(QLatin1Char('\\') + Key, true))
                return E_FAIL;
            Registry.WriteString(QStringLiteral("CLSID"), GuidToString(Filter));
            Registry.WriteString(QStringLiteral("FriendlyName"), QString::fromUtf16(Name));
            Registry.WriteBinaryData(QStringLiteral("FilterData"), EncodeFilterData(Record));
        } catch (...) {
            return E_FAIL;
        }
        if (Moniker)
            return CreateRegistryFilterMoniker(Filter, QLatin1Char('\\') + Key, Moniker);
        return S_OK;
    }

    HRESULT EnumMatchingFilters(IEnumMoniker** Enum, DWORD, BOOL, DWORD Merit, BOOL InputNeeded, DWORD InputTypes,
                                const GUID* InputTypeArray, const REGPINMEDIUM*, const CLSID* PinCategoryIn, BOOL Render,
                                BOOL OutputNeeded, DWORD OutputTypes, const GUID* OutputTypeArray, const REGPINMEDIUM*,
                                const CLSID* PinCategoryOut) override
    {
        if (!Enum)
            return E_POINTER;
        *Enum = nullptr;
        // The flags, exact-match and medium arguments are ignored. A null pin category leaves the
        // optional empty, which, like GUID_NULL, puts no condition on pin categories.
        TFilterQuery Query;
        Query.Merit = Merit;
        Query.InputNeeded = InputNeeded != 0;
        Query.InputTypes = TypePairs(InputTypes, InputTypeArray);
        if (PinCategoryIn)
            Query.InputCategory = *PinCategoryIn;
        Query.Render = Render != 0;
        Query.OutputNeeded = OutputNeeded != 0;
        Query.OutputTypes = TypePairs(OutputTypes, OutputTypeArray);
        if (PinCategoryOut)
            Query.OutputCategory = *PinCategoryOut;

        std::vector<TCandidate> Found;
        // Registry entries are appended before LADSPA entries, so at equal merit stable_sort keeps
        // them ahead. Example: registry A (0x600) and catalogue B (0x800) and C (0x600) sort to B,
        // A, C.
        AddRegistryMatches(Query, Found);
        for (const TFilterRegistration& Registration : LadspaCatalogue::Instance().Registrations()) {
            if (!RegistrationMatches(Registration, Query))
                continue;
            TCandidate Candidate{Registration.Merit, {}};
            if (SUCCEEDED(CreateFixedFilterMoniker(Registration.Class, Registration.FriendlyName, Candidate.Moniker.Receive())))
                Found.push_back(std::move(Candidate));
        }
        std::stable_sort(Found.begin(), Found.end(), [](const TCandidate& A, const TCandidate& B) { return A.Merit > B.Merit; });
        // Raw pointers are enough because CEnumMonikers adds its own reference to each, so the
        // candidates in Found may be released when this method returns.
        std::vector<IMoniker*> Monikers;
        for (const TCandidate& Candidate : Found)
            Monikers.push_back(Candidate.Moniker.Get());
        return CreateMonikerEnumerator(Monikers, Enum);
    }

private:
    // An unreadable subkey list ends the search with nothing added. A subkey that fails to open,
    // lacks binary FilterData or fails to decode is skipped.
    static void AddRegistryMatches(const TFilterQuery& Query, std::vector<TCandidate>& Found)
    {
        const QString Instances = QLatin1Char('\\') + FilterInstanceKey(CLSID_LegacyAmFilterCategory, QString());
        QStringList Names;
        try {
            TRegistry Registry(HKEY_LOCAL_MACHINE);
            if (!Registry.OpenKeyReadOnly(Instances))
                return;
            Names = Registry.GetKeyNames();
        } catch (...) {
            return;
        }
        for (const QString& Name : Names) {
            const QString Key = Instances + Name;
            TFilterRegistration Registration;
            GUID Class;
            try {
                TRegistry Registry(HKEY_LOCAL_MACHINE);
                if (!Registry.OpenKeyReadOnly(Key) || Registry.GetValueType(QStringLiteral("FilterData")) != REG_BINARY)
                    continue;
                if (!DecodeFilterData(Registry.ReadBinaryData(QStringLiteral("FilterData")), Registration))
                    continue;
                // The class id is read again through the bag by the enumerating caller; here it only
                // names the object a moniker binds to. A damaged value leaves GUID_NULL.
                if (Registry.GetValueType(QStringLiteral("CLSID")) != REG_SZ
                    || !StringToGuid(Registry.ReadString(QStringLiteral("CLSID")), Class))
                    Class = GUID_NULL;
            } catch (...) {
                continue;
            }
            if (!RegistrationMatches(Registration, Query))
                continue;
            TCandidate Candidate{Registration.Merit, {}};
            // The moniker keeps the key path, so its property bag reads CLSID and FriendlyName
            // from the registry when asked rather than from this scan.
            if (SUCCEEDED(CreateRegistryFilterMoniker(Class, Key, Candidate.Moniker.Receive())))
                Found.push_back(std::move(Candidate));
        }
    }
};

}  // namespace

HRESULT CreateFilterMapper(REFIID Iid, void** Object)
{
    return HandOut(new (std::nothrow) CFilterMapper, Iid, Object);
}

}  // namespace plat
