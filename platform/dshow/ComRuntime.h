#pragma once
// COM initialisation and object creation.
//
// CoCreateInstance finds a class, in this order: class objects registered in this module with
// CoRegisterClassObject; in-process servers registered under HKEY_LOCAL_MACHINE
// "Software\Classes\CLSID\{class id}\InprocServer32" (default value: the path of a shared object
// exporting DllGetClassObject with the signature below); the layer's own classes (filter graph,
// filter mapper, memory allocator, system clock); the LADSPA adapter's filters (LadspaCatalogue.h). A
// server is loaded once, on first use, and stays loaded for the life of the module; one that does not
// load gives CO_E_DLLNOTFOUND, one without the entry point CO_E_ERRORINDLL.
//
// Threads: any. CoCreateInstance needs CoInitialize on the calling thread; objects once made may be
// used from any thread.

#include "platform/dshow/OleInterfaces.h"

#include <QString>

#include <atomic>

namespace plat {

inline constexpr DWORD CLSCTX_INPROC_SERVER = 0x1;

// Counts per thread: S_OK for the first call on a thread, S_FALSE for the later ones.
HRESULT CoInitialize(void* Reserved);
void CoUninitialize();
bool IsComInitialized();

// Outer must be null (no aggregation).
HRESULT CoCreateInstance(REFCLSID Class, IUnknown* Outer, DWORD Context, REFIID Iid, void** Object);

// Makes Factory the class object of Class in this module until revoked; Cookie identifies the entry.
// A later registration of the same class hides an earlier one.
HRESULT CoRegisterClassObject(REFCLSID Class, IUnknown* Factory, DWORD Context, DWORD Flags, DWORD* Cookie);
HRESULT CoRevokeClassObject(DWORD Cookie);

// The registration of an in-process server (regsvr32's work): writes or removes the InprocServer32
// key of Class. False when the registry write failed.
bool RegisterInprocServer(REFCLSID Class, const QString& LibraryPath, const QString& Description);
bool UnregisterInprocServer(REFCLSID Class);

// Entry point of an in-process server.
using DllGetClassObjectProc = HRESULT (*)(REFCLSID Class, REFIID Iid, void** Object);

// A class factory over a creation function: CreateInstance refuses an outer object and otherwise
// calls Create(Iid, Object).
class CClassFactory : public IClassFactory {
public:
    using CreateProc = HRESULT (*)(REFIID Iid, void** Object);
    explicit CClassFactory(CreateProc Create);
    HRESULT QueryInterface(REFIID Iid, void** Object) override;
    ULONG AddRef() override;
    ULONG Release() override;
    HRESULT CreateInstance(IUnknown* Outer, REFIID Iid, void** Object) override;
    HRESULT LockServer(BOOL Lock) override;

private:
    virtual ~CClassFactory() = default;
    CreateProc FCreate;
    std::atomic<LONG> FRef{1};
};

}  // namespace plat
