// The entry points of the test filter server (TestFilters.h).

#include "tests/peers/dshow/TestFilter.h"
#include "tests/peers/dshow/TestFilterLog.h"
#include "tests/peers/dshow/TestFilters.h"
#include "tests/peers/dshow/TestPropertyPage.h"

#include "platform/dshow/ComRuntime.h"
#include "platform/dshow/Enumerators.h"
#include "platform/dshow/FilterMapper.h"

#include <QString>

#include <map>
#include <mutex>
#include <vector>

#include <dlfcn.h>

using namespace plat;

namespace testfilters {

namespace {

// Sample times per filter kind, as (start, end) pairs in arrival order; filter threads append
// through RecordSampleTimes while the exported log functions read or clear them, all under Lock.
struct TLog {
    std::mutex Lock;
    std::map<std::uint8_t, std::vector<std::pair<std::int64_t, std::int64_t>>> Times;
};

// A function-local static is constructed on first use, and that construction is thread-safe, so
// any thread may log before the others touch it.
TLog& Log()
{
    static TLog Instance;
    return Instance;
}

// Class factory bound to one class id: IsPage picks between making a property page and making a
// filter of FKind. It is born with one reference, which belongs to whoever created it.
class TFactory : public IClassFactory {
public:
    TFactory(bool IsPage, std::uint8_t Kind)
        : FIsPage(IsPage)
        , FKind(Kind)
    {
    }
    HRESULT QueryInterface(REFIID Iid, void** Object) override
    {
        if (IsEqualGUID(Iid, IID_IUnknown) || IsEqualGUID(Iid, IID_IClassFactory)) {
            *Object = static_cast<IClassFactory*>(this);
            AddRef();
            return S_OK;
        }
        *Object = nullptr;
        return E_NOINTERFACE;
    }
    ULONG AddRef() override { return ULONG(++FRef); }
    // Deletes itself when the count reaches zero; the destructor is private, so Release is the
    // only way one is destroyed.
    ULONG Release() override
    {
        const LONG Count = --FRef;
        if (Count == 0)
            delete this;
        return ULONG(Count);
    }
    // Aggregation is refused. The nothrow new yields null instead of throwing when allocation
    // fails, and the result goes to HandOut.
    HRESULT CreateInstance(IUnknown* Outer, REFIID Iid, void** Object) override
    {
        if (Outer)
            return CLASS_E_NOAGGREGATION;
        if (FIsPage)
            return CreateTestPage(FKind, Iid, Object);
        return HandOut(new (std::nothrow) TTestFilter(FKind), Iid, Object);
    }
    // The server keeps no lock count, so this always succeeds and changes nothing.
    HRESULT LockServer(BOOL) override { return S_OK; }

private:
    virtual ~TFactory() = default;
    bool FIsPage;
    std::uint8_t FKind;
    // Starts at 1 for the creator's reference; DllGetClassObject drops that reference after
    // QueryInterface, so the factory survives only if the caller took one.
    std::atomic<LONG> FRef{1};
};

}  // namespace

void RecordSampleTimes(std::uint8_t Kind, std::int64_t Start, std::int64_t End)
{
    std::lock_guard<std::mutex> Guard(Log().Lock);
    // operator[] makes an empty list the first time a kind logs.
    Log().Times[Kind].emplace_back(Start, End);
}

}  // namespace testfilters

using namespace testfilters;

extern "C" TEST_FILTER_EXPORT HRESULT DllGetClassObject(REFCLSID Class, REFIID Iid, void** Object)
{
    // Object is cleared before any matching, so every failure path leaves the caller with null.
    if (!Object)
        return E_POINTER;
    *Object = nullptr;
    // Example: a class id whose last byte is 14 matches Hoarder here; if no filter matches, the
    // page ids are tried next.
    for (std::uint8_t Kind = 1; Kind <= LastKind; ++Kind) {
        if (IsEqualGUID(Class, FilterClass(Kind))) {
            auto* Factory = new TFactory(false, Kind);
            const HRESULT Hr = Factory->QueryInterface(Iid, Object);
            Factory->Release();
            return Hr;
        }
    }
    for (std::uint8_t Page = SmallPage; Page <= BrokenPage; ++Page) {
        if (IsEqualGUID(Class, PageClass(Page))) {
            auto* Factory = new TFactory(true, Page);
            const HRESULT Hr = Factory->QueryInterface(Iid, Object);
            Factory->Release();
            return Hr;
        }
    }
    return CLASS_E_CLASSNOTAVAILABLE;
}

extern "C" TEST_FILTER_EXPORT HRESULT DllRegisterServer()
{
    Dl_info Info{};
    // dladdr gives the path of the shared object that holds this function, so the registrations
    // point at this very library.
    if (!dladdr(reinterpret_cast<void*>(&DllRegisterServer), &Info) || !Info.dli_fname)
        return E_FAIL;
    const QString Path = QString::fromLocal8Bit(Info.dli_fname);
    ComPtr<IFilterMapper2> Mapper;
    HRESULT Hr = CreateFilterMapper(IID_IFilterMapper2, Mapper.ReceiveVoid());
    if (FAILED(Hr))
        return Hr;
    static const GUID Major = MEDIATYPE_Audio;
    static const GUID Minor = MEDIASUBTYPE_PCM;
    // One pin type, PCM audio, shared by both pins.
    const REGPINTYPES Types{&Major, &Minor};
    // Flags 0 mark the input pin and REG_PINFLAG_B_OUTPUT the output pin; each pin has one
    // instance and one media type.
    const REGFILTERPINS2 Pins[2] = {
        {0, 1, 1, &Types, 0, nullptr, nullptr},
        {REG_PINFLAG_B_OUTPUT, 1, 1, &Types, 0, nullptr, nullptr},
    };
    // A version-2 registration at normal merit with the two pins above.
    const REGFILTER2 Registration{2, MERIT_NORMAL, 2, Pins};
    for (std::uint8_t Kind = 1; Kind <= LastKind; ++Kind) {
        const QString Name = QString::fromUtf16(FilterName(Kind));
        // Stops at the first failure, and the kinds registered before it stay registered.
        if (!RegisterInprocServer(FilterClass(Kind), Path, Name))
            return E_FAIL;
        Hr = Mapper->RegisterFilter(FilterClass(Kind), FilterName(Kind), nullptr, nullptr, nullptr, &Registration);
        if (FAILED(Hr))
            return Hr;
    }
    for (std::uint8_t Page = SmallPage; Page <= BrokenPage; ++Page) {
        if (!RegisterInprocServer(PageClass(Page), Path, QStringLiteral("Test page")))
            return E_FAIL;
    }
    return S_OK;
}

extern "C" TEST_FILTER_EXPORT int TestFiltersLog(std::uint8_t Kind, std::int64_t* Starts, std::int64_t* Ends, int Max)
{
    std::lock_guard<std::mutex> Guard(Log().Lock);
    // A kind never logged gets an empty entry inserted here and reports 0.
    const auto& Times = Log().Times[Kind];
    // Copies min(Max, count) pairs but returns the full count; with 5 logged and Max 3, three
    // pairs are copied and 5 is returned. A Max of 0 or less copies nothing, and the caller can
    // use it to ask only for the count.
    for (int I = 0; I < Max && I < int(Times.size()); ++I) {
        Starts[I] = Times[std::size_t(I)].first;
        Ends[I] = Times[std::size_t(I)].second;
    }
    return int(Times.size());
}

extern "C" TEST_FILTER_EXPORT void TestFiltersClearLog()
{
    std::lock_guard<std::mutex> Guard(Log().Lock);
    Log().Times.clear();
}
