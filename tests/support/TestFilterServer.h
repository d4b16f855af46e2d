#pragma once
// The DirectShow test filter server loaded into the test process and its filters registered, so the
// effect host finds them through the registry; unloaded on Unload or with the object.

#include "tests/peers/dshow/TestFilters.h"

#include <QString>

#include <dlfcn.h>

class TTestFilterServer {
public:
    ~TTestFilterServer() { Unload(); }

    // Loads the server at Path and registers its filters; what went wrong, or an empty text.
    QString Load(const char* Path)
    {
        FHandle = dlopen(Path, RTLD_NOW | RTLD_LOCAL);
        if (!FHandle)
            return QString::fromLocal8Bit(dlerror());
        auto Register = reinterpret_cast<::DllRegisterServerProc>(dlsym(FHandle, "DllRegisterServer"));
        if (!Register)
            return QStringLiteral("the server has no DllRegisterServer");
        if (Register() != plat::S_OK)
            return QStringLiteral("DllRegisterServer failed");
        return {};
    }

    // TestFiltersLog of the loaded server, or null.
    ::TestFiltersLogProc FiltersLog() const
    {
        return FHandle ? reinterpret_cast<::TestFiltersLogProc>(dlsym(FHandle, "TestFiltersLog")) : nullptr;
    }

    // Clears the log of TestFiltersLog; false when the server is not loaded.
    bool ClearLog() const
    {
        auto Clear = FHandle ? reinterpret_cast<::TestFiltersClearLogProc>(dlsym(FHandle, "TestFiltersClearLog")) : nullptr;
        if (Clear)
            Clear();
        return Clear != nullptr;
    }

    void Unload()
    {
        if (FHandle)
            dlclose(FHandle);
        FHandle = nullptr;
    }

private:
    void* FHandle = nullptr;
};
