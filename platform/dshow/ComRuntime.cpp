/*
 * Provides the runtime behind the layer's COM: per-thread initialisation counts, a table of class
 * factories registered at run time, and creation of objects by class ID. CoCreateInstance tries a
 * registered factory first, newest first. It then tries an in-process server named in the
 * registry, which is loaded with dlopen and kept. After that come the layer's own classes, and
 * last the LADSPA catalogue. Both tables are function-local statics created on first use, each
 * behind its own mutex.
 */
#include "platform/dshow/ComRuntime.h"

#include "platform/dshow/FilterGraph.h"
#include "platform/dshow/FilterMapper.h"
#include "platform/dshow/Guid.h"
#include "platform/dshow/LadspaCatalogue.h"
#include "platform/dshow/MemAllocator.h"
#include "platform/dshow/SystemClock.h"
#include "platform/registry/Registry.h"

#include <QFile>

#include <map>
#include <mutex>
#include <thread>
#include <vector>

#include <dlfcn.h>

namespace plat {

namespace {

// Each thread's initialisation count, by thread. Not thread_local: this code also lives in a library
// that is unloaded while the program runs, and a thread-local block of an unloaded library stays behind
// in every thread's table (the leak checker of the sanitizer build trips over it at exit).
struct TInitCounts {
    std::mutex Lock;
    std::map<std::thread::id, int> Counts;
};

TInitCounts& InitCounts()
{
    static TInitCounts Counts;
    return Counts;
}

// Cookie is what CoRevokeClassObject matches; Factory holds the reference added by
// CoRegisterClassObject.
struct TClassEntry {
    DWORD Cookie;
    CLSID Class;
    IUnknown* Factory;
};

struct TClassTable {
    std::mutex Lock;
    std::vector<TClassEntry> Entries;
    DWORD NextCookie = 1;
    // Loaded in-process servers by path; never unloaded while the module lives.
    std::map<QString, DllGetClassObjectProc> Servers;

    // Releases the references still registered when the static table is destroyed.
    ~TClassTable()
    {
        for (TClassEntry& Entry : Entries)
            Entry.Factory->Release();
    }
};

TClassTable& Classes()
{
    static TClassTable Table;
    return Table;
}

QString ServerKey(REFCLSID Class)
{
    // The default value of this key holds the library path, as written by RegisterInprocServer.
    return QStringLiteral("\\Software\\Classes\\CLSID\\") + GuidToString(Class) + QStringLiteral("\\InprocServer32");
}

HRESULT CreateFromFactory(IUnknown* Factory, REFIID Iid, void** Object)
{
    ComPtr<IClassFactory> ClassFactory;
    HRESULT Hr = Factory->QueryInterface(IID_IClassFactory, ClassFactory.ReceiveVoid());
    if (FAILED(Hr))
        return Hr;
    return ClassFactory->CreateInstance(nullptr, Iid, Object);
}

HRESULT CreateFromServer(REFCLSID Class, REFIID Iid, void** Object)
{
    QString Path;
    // Any registry exception counts as an unregistered class, so CoCreateInstance falls through to
    // its other sources.
    try {
        TRegistry Registry(HKEY_LOCAL_MACHINE);
        if (!Registry.OpenKeyReadOnly(ServerKey(Class)))
            return REGDB_E_CLASSNOTREG;
        Path = Registry.ReadString(QString());
    } catch (...) {
        return REGDB_E_CLASSNOTREG;
    }
    if (Path.isEmpty())
        return REGDB_E_CLASSNOTREG;

    DllGetClassObjectProc Entry = nullptr;
    {
        TClassTable& Table = Classes();
        std::lock_guard<std::mutex> Guard(Table.Lock);
        // Lookup and load happen under the table lock, so concurrent calls store one entry per
        // path.
        auto Found = Table.Servers.find(Path);
        if (Found != Table.Servers.end()) {
            Entry = Found->second;
        } else {
            // RTLD_NOW resolves every symbol at load, so a library with an unresolved symbol fails
            // here as CO_E_DLLNOTFOUND.
            void* Handle = dlopen(QFile::encodeName(Path).constData(), RTLD_NOW | RTLD_LOCAL);
            if (!Handle)
                return CO_E_DLLNOTFOUND;
            Entry = reinterpret_cast<DllGetClassObjectProc>(dlsym(Handle, "DllGetClassObject"));
            if (!Entry) {
                // A library without the entry point is closed and not recorded, so the next call
                // tries it again.
                dlclose(Handle);
                return CO_E_ERRORINDLL;
            }
            Table.Servers.emplace(Path, Entry);
        }
    }
    ComPtr<IClassFactory> Factory;
    HRESULT Hr;
    // The server is another module and may throw; an exception becomes CO_E_ERRORINDLL.
    try {
        Hr = Entry(Class, IID_IClassFactory, Factory.ReceiveVoid());
    } catch (...) {
        return CO_E_ERRORINDLL;
    }
    if (FAILED(Hr))
        return Hr;
    // Guards against a server that reports success without handing out a factory.
    if (!Factory)
        return E_POINTER;
    return Factory->CreateInstance(nullptr, Iid, Object);
}

}  // namespace

HRESULT CoInitialize(void*)
{
    TInitCounts& Init = InitCounts();
    std::lock_guard<std::mutex> Guard(Init.Lock);
    // Only the first call on a thread returns S_OK; a second returns S_FALSE with the count at 2.
    return Init.Counts[std::this_thread::get_id()]++ == 0 ? S_OK : S_FALSE;
}

void CoUninitialize()
{
    TInitCounts& Init = InitCounts();
    std::lock_guard<std::mutex> Guard(Init.Lock);
    auto Found = Init.Counts.find(std::this_thread::get_id());
    // The entry is erased at zero, so IsComInitialized turns false; a call on a thread with no
    // entry does nothing.
    if (Found != Init.Counts.end() && --Found->second <= 0)
        Init.Counts.erase(Found);
}

bool IsComInitialized()
{
    TInitCounts& Init = InitCounts();
    std::lock_guard<std::mutex> Guard(Init.Lock);
    return Init.Counts.count(std::this_thread::get_id()) > 0;
}

HRESULT CoCreateInstance(REFCLSID Class, IUnknown* Outer, DWORD, REFIID Iid, void** Object)
{
    if (!Object)
        return E_POINTER;
    *Object = nullptr;
    if (Outer)
        return CLASS_E_NOAGGREGATION;
    if (!IsComInitialized())
        return CO_E_NOTINITIALIZED;

    ComPtr<IUnknown> Registered;
    {
        TClassTable& Table = Classes();
        std::lock_guard<std::mutex> Guard(Table.Lock);
        // The search runs backwards, so the latest registration of a class wins until it is
        // revoked.
        for (auto It = Table.Entries.rbegin(); It != Table.Entries.rend(); ++It) {
            if (IsEqualGUID(It->Class, Class)) {
                // The reference is taken under the lock, so a concurrent revoke cannot free the
                // factory while CreateInstance runs outside it.
                Registered = ComPtr<IUnknown>::Share(It->Factory);
                break;
            }
        }
    }
    if (Registered)
        return CreateFromFactory(Registered.Get(), Iid, Object);

    // A registered server stands in for a class of the layer's own (a test names a broken one).
    const HRESULT FromServer = CreateFromServer(Class, Iid, Object);
    // Only an unregistered class falls through; a registered but broken server returns its error,
    // such as CO_E_DLLNOTFOUND, and hides the built-in class.
    if (FromServer != REGDB_E_CLASSNOTREG)
        return FromServer;
    if (IsEqualGUID(Class, CLSID_FilterGraph))
        return CreateFilterGraph(Iid, Object);
    if (IsEqualGUID(Class, CLSID_FilterMapper2))
        return CreateFilterMapper(Iid, Object);
    if (IsEqualGUID(Class, CLSID_MemoryAllocator))
        return CreateMemAllocator(Iid, Object);
    if (IsEqualGUID(Class, CLSID_SystemClock))
        return CreateSystemClock(Iid, Object);
    // Unknown classes end here, and the catalogue supplies the result for them.
    return LadspaCatalogue::Instance().CreateFilter(Class, Iid, Object);
}

HRESULT CoRegisterClassObject(REFCLSID Class, IUnknown* Factory, DWORD, DWORD, DWORD* Cookie)
{
    if (!Factory || !Cookie)
        return E_POINTER;
    TClassTable& Table = Classes();
    std::lock_guard<std::mutex> Guard(Table.Lock);
    // This reference is held until CoRevokeClassObject or the destruction of the table.
    Factory->AddRef();
    *Cookie = Table.NextCookie++;
    Table.Entries.push_back({*Cookie, Class, Factory});
    return S_OK;
}

HRESULT CoRevokeClassObject(DWORD Cookie)
{
    IUnknown* Factory = nullptr;
    {
        TClassTable& Table = Classes();
        std::lock_guard<std::mutex> Guard(Table.Lock);
        for (auto It = Table.Entries.begin(); It != Table.Entries.end(); ++It) {
            if (It->Cookie == Cookie) {
                Factory = It->Factory;
                Table.Entries.erase(It);
                break;
            }
        }
    }
    if (!Factory)
        return E_INVALIDARG;
    // The release happens after the lock is dropped, so a factory that deletes itself does so
    // outside the table lock.
    Factory->Release();
    return S_OK;
}

bool RegisterInprocServer(REFCLSID Class, const QString& LibraryPath, const QString& Description)
{
    try {
        TRegistry Registry(HKEY_LOCAL_MACHINE);
        const QString ClassKey = QStringLiteral("\\Software\\Classes\\CLSID\\") + GuidToString(Class);
        // The true argument lets OpenKey create the key; the description becomes the class key's
        // default value.
        if (!Registry.OpenKey(ClassKey, true))
            return false;
        Registry.WriteString(QString(), Description);
        if (!Registry.OpenKey(ServerKey(Class), true))
            return false;
        Registry.WriteString(QString(), LibraryPath);
        return true;
    } catch (...) {
        return false;
    }
}

bool UnregisterInprocServer(REFCLSID Class)
{
    try {
        TRegistry Registry(HKEY_LOCAL_MACHINE);
        // Reports DeleteKey's result for the class key; any registry exception counts as failure.
        return Registry.DeleteKey(QStringLiteral("\\Software\\Classes\\CLSID\\") + GuidToString(Class));
    } catch (...) {
        return false;
    }
}

CClassFactory::CClassFactory(CreateProc Create)
    : FCreate(Create)
{
}

HRESULT CClassFactory::QueryInterface(REFIID Iid, void** Object)
{
    if (!Object)
        return E_POINTER;
    if (IsEqualGUID(Iid, IID_IUnknown) || IsEqualGUID(Iid, IID_IClassFactory)) {
        *Object = static_cast<IClassFactory*>(this);
        AddRef();
        return S_OK;
    }
    *Object = nullptr;
    return E_NOINTERFACE;
}

ULONG CClassFactory::AddRef()
{
    return ULONG(++FRef);
}

ULONG CClassFactory::Release()
{
    const LONG Count = --FRef;
    // Count comes from the decrement itself, so no member is read after the object deletes itself.
    if (Count == 0)
        delete this;
    return ULONG(Count);
}

HRESULT CClassFactory::CreateInstance(IUnknown* Outer, REFIID Iid, void** Object)
{
    if (!Object)
        return E_POINTER;
    *Object = nullptr;
    if (Outer)
        return CLASS_E_NOAGGREGATION;
    return FCreate(Iid, Object);
}

HRESULT CClassFactory::LockServer(BOOL)
{
    // Loaded servers are never unloaded, so locking has no effect here.
    return S_OK;
}

}  // namespace plat
