/*
 * Builds the plug-in list for InitPlugins. A temporary filter graph supplies the filter mapper,
 * and the mapper enumerates the registered filters. AddFilter turns each registration into a
 * PlugInInfo unless its class is excluded, and AddSorted merges that batch into the module's
 * PlugIns vector. GetNumPlugs and GetNextPlugInName only read the vector, so they report whatever
 * the last InitPlugins left there.
 */
#include "hostlibs/marnex/EffectList.h"

#include "platform/dshow/ComRuntime.h"
#include "platform/dshow/Guid.h"

#include <QChar>

#include <algorithm>
#include <iterator>

using namespace plat;

namespace {

constexpr DWORD MinimumMerit = 0x200000;
// What InitPlugins answers when reading one filter's registration raised an exception, and when the
// filter search itself did.
constexpr std::int32_t RegistrationRaised = 5;
constexpr std::int32_t SearchRaised = 1;

constexpr CLSID ExcludedFilters[] = {
    {0x4A2286E0, 0x7BEF, 0x11CE, {0x9B, 0xD9, 0x00, 0x00, 0xE2, 0x02, 0x59, 0x9C}},
    {0x52B63860, 0xDC93, 0x11CE, {0xA0, 0x99, 0x00, 0xAA, 0x00, 0x47, 0x9A, 0x58}},
    {0x6A08CF80, 0x0E18, 0x11CF, {0xA2, 0x4D, 0x00, 0x20, 0xAF, 0xD7, 0x97, 0x67}},
    {0xB4CA2970, 0xDD2B, 0x11D0, {0x9D, 0xFA, 0x00, 0xAA, 0x00, 0xAF, 0x34, 0x94}},
    {0xF8388A40, 0xD5BB, 0x11D0, {0xBE, 0x5A, 0x00, 0x80, 0xC7, 0x06, 0x56, 0x8E}},
    {0x022B8142, 0x0946, 0x11CF, {0xBC, 0xB1, 0x44, 0x45, 0x53, 0x54, 0x00, 0x00}},
    {0x08AF6540, 0x4F21, 0x11CF, {0xAA, 0xCB, 0x00, 0x20, 0xAF, 0x0B, 0x99, 0xA3}},
    {0x46E32B01, 0xA465, 0x11D1, {0xB5, 0x50, 0x00, 0x60, 0x97, 0x24, 0x2D, 0x8D}},
    {0x73F7A062, 0x8829, 0x11D1, {0xB5, 0x50, 0x00, 0x60, 0x97, 0x24, 0x2D, 0x8D}},
    {0x86D0F280, 0x2510, 0x11D1, {0x9B, 0x67, 0x00, 0x60, 0x97, 0xBA, 0x97, 0x7C}},
    {0x4009F700, 0xAEBA, 0x11D1, {0x83, 0x44, 0x00, 0xC0, 0x4F, 0xB9, 0x2E, 0xB7}},
    {0x38BE3000, 0xDBF4, 0x11D0, {0x86, 0x0E, 0x00, 0xA0, 0x24, 0xCF, 0xEF, 0x6D}},
    {0xDA6B07A0, 0xAB5D, 0x11D0, {0x9D, 0xD3, 0x00, 0xAA, 0x00, 0x6B, 0xA2, 0xBA}},
    {0xDA6B07B0, 0xAB5D, 0x11D0, {0x9D, 0xD3, 0x00, 0xAA, 0x00, 0x6B, 0xA2, 0xBA}},
    {0x17CCA71B, 0xECD7, 0x11D0, {0xB9, 0x08, 0x00, 0xA0, 0xC9, 0x22, 0x31, 0x96}},
};

// Builds a case-insensitive sort key one code unit at a time; a unit whose lower case lies beyond
// 0xFFFF cannot fit in one unit and is kept as it is.
std::array<MarnexChar, NameUnits> LowerCased(const std::array<MarnexChar, NameUnits>& Name)
{
    std::array<MarnexChar, NameUnits> Lower = Name;
    for (MarnexChar& Unit : Lower) {
        const char32_t Folded = QChar::toLower(char32_t(Unit));
        if (Folded <= 0xFFFF)
            Unit = MarnexChar(Folded);
    }
    return Lower;
}

// Code unit by code unit up to the terminating zero; negative, zero or positive.
int CompareUnits(const std::array<MarnexChar, NameUnits>& A, const std::array<MarnexChar, NameUnits>& B)
{
    for (int I = 0; I < NameUnits; ++I) {
        if (A[I] != B[I])
            return A[I] < B[I] ? -1 : 1;
        if (A[I] == 0)
            return 0;
    }
    return 0;
}

// Reads one registration into Met; every reference and text it takes is released on every path.
void AddFilter(IMoniker* Moniker, std::vector<PlugInInfo>& Met)
{
    ComPtr<IPropertyBag> Bag;
    if (FAILED(Moniker->BindToStorage(nullptr, nullptr, IID_IPropertyBag, Bag.ReceiveVoid())) || !Bag)
        return;

    // Initializes and clears the VARIANT, so the BSTR that Read allocates is freed on each early
    // return.
    struct TVariant : VARIANT {
        TVariant() { VariantInit(this); }
        ~TVariant() { VariantClear(this); }
    };

    TVariant ClassText;
    // Asking for VT_BSTR makes Read convert the value to a string; a bag that still answers with
    // another type skips the filter.
    ClassText.vt = VT_BSTR;
    if (FAILED(Bag->Read(u"CLSID", &ClassText, nullptr)) || ClassText.vt != VT_BSTR)
        return;
    CLSID Class;
    if (FAILED(CLSIDFromString(ClassText.bstrVal, &Class)))
        return;
    if (IsExcludedFilter(Class))
        return;

    TVariant Name;
    Name.vt = VT_BSTR;
    // Only S_OK counts here: any other success code from Read also drops the filter.
    if (Bag->Read(u"FriendlyName", &Name, nullptr) != S_OK || Name.vt != VT_BSTR)
        return;
    PlugInInfo Entry;
    Entry.Class = Class;
    // SysStringLen gives 0 for a null BSTR, so a missing name becomes an empty one.
    CopyCut(Entry.Name, Name.bstrVal ? Name.bstrVal : u"", SysStringLen(Name.bstrVal));
    Met.push_back(Entry);
}

}  // namespace

bool IsExcludedFilter(const CLSID& Class)
{
    for (const CLSID& Excluded : ExcludedFilters) {
        if (IsEqualGUID(Excluded, Class))
            return true;
    }
    return false;
}

void AddSorted(std::vector<PlugInInfo>& List, const std::vector<PlugInInfo>& Met)
{
    struct TKeyed {
        std::array<MarnexChar, NameUnits> Key;
        const PlugInInfo* Entry;
    };
    const auto Before = [](const TKeyed& A, const TKeyed& B) { return CompareUnits(A.Key, B.Key) < 0; };
    // Reversed, then sorted stably: among equal names the entry met last comes first.
    std::vector<TKeyed> New;
    New.reserve(Met.size());
    // Example: List holds b and d, and Met holds C then c. Reversed, New is c, C (both keyed c),
    // and the stable sort keeps that order; merging with b, d gives b, c, C, d.
    for (auto Entry = Met.rbegin(); Entry != Met.rend(); ++Entry)
        New.push_back({LowerCased(Entry->Name), &*Entry});
    std::stable_sort(New.begin(), New.end(), Before);
    std::vector<TKeyed> Old;
    Old.reserve(List.size());
    for (const PlugInInfo& Entry : List)
        Old.push_back({LowerCased(Entry.Name), &Entry});
    // Merging takes the new entry first where names are equal.
    std::vector<TKeyed> Merged;
    Merged.reserve(New.size() + Old.size());
    std::merge(New.begin(), New.end(), Old.begin(), Old.end(), std::back_inserter(Merged), Before);
    std::vector<PlugInInfo> Sorted;
    Sorted.reserve(Merged.size());
    for (const TKeyed& Each : Merged)
        Sorted.push_back(*Each.Entry);
    // Assigned last because the Old keys point into List itself, which must stay intact until
    // Sorted has copied every entry.
    List = std::move(Sorted);
}

extern "C" int32_t InitPlugins(void)
{
    return Guarded<int32_t>(E_UNEXPECTED, [] {
        TModuleState& State = Module();
        CoInitialize(nullptr);
        State.ShownPage = nullptr;
        // Declared before any COM pointer, so it is destroyed after them: every interface is
        // released before COM is uninitialized.
        struct TComScope {
            ~TComScope() { CoUninitialize(); }
        } ComScope;

        ComPtr<IGraphBuilder> Graph;
        HRESULT Hr = CoCreateInstance(CLSID_FilterGraph, nullptr, CLSCTX_INPROC_SERVER, IID_IGraphBuilder, Graph.ReceiveVoid());
        if (FAILED(Hr))
            return Hr;
        // The graph object serves only to hand out its IFilterMapper2.
        ComPtr<IFilterMapper2> Mapper;
        Hr = Graph->QueryInterface(IID_IFilterMapper2, Mapper.ReceiveVoid());
        if (FAILED(Hr))
            return Hr;

        const GUID Types[2] = {MEDIATYPE_Audio, GUID_NULL};
        ComPtr<IEnumMoniker> Found;
        try {
            // With exact matching off, the null subtype acts as a wildcard; filters need merit of
            // at least MinimumMerit and an input and an output pin accepting audio.
            Hr = Mapper->EnumMatchingFilters(Found.Receive(), 0, 0, MinimumMerit, 1, 1, Types, nullptr, &GUID_NULL, 0, 1, 1,
                                             Types, nullptr, &GUID_NULL);
        } catch (...) {
            return SearchRaised;
        }
        // S_FALSE and other success codes besides S_OK are returned as they are, with the list
        // untouched.
        if (Hr != S_OK)
            return Hr;
        if (!Found)
            return int32_t(E_POINTER);

        int32_t Result = 0;
        std::vector<PlugInInfo> Met;
        Found->Reset();
        for (;;) {
            ComPtr<IMoniker> Moniker;
            ULONG Fetched = 0;
            // Next answers S_FALSE once the enumeration is exhausted; a null moniker also ends the
            // loop.
            if (Found->Next(1, Moniker.Receive(), &Fetched) != S_OK || !Moniker)
                break;
            try {
                AddFilter(Moniker.Get(), Met);
            } catch (...) {
                Result = RegistrationRaised;
            }
        }
        // Merges into the existing list rather than replacing it, so a second InitPlugins adds
        // each filter again.
        AddSorted(State.PlugIns, Met);
        return Result;
    });
}

extern "C" int32_t GetNumPlugs(void)
{
    return int32_t(Module().PlugIns.size());
}

extern "C" const MarnexChar* GetNextPlugInName(uint16_t Index)
{
    const TModuleState& State = Module();
    // The pointer is into the list's storage and lasts only until the next InitPlugins replaces
    // the vector.
    return Index < State.PlugIns.size() ? State.PlugIns[Index].Name.data() : EmptyText();
}
