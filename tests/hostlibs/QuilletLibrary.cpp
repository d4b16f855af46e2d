/*
 * Loads libQuillet.so with dlopen and binds its eight exports by name into the public pointers;
 * the constructor collects one message per missing export in Error, Loaded answers true only when
 * the module opened and every export bound, and the destructor calls RemovePlugin before dlclose
 * so the library's state is released first.
 */
#include "tests/hostlibs/QuilletLibrary.h"

#include <dlfcn.h>

TQuilletLibrary::TQuilletLibrary()
{
    // RTLD_NOW resolves every symbol at load, so a library with an unresolved dependency fails
    // here with dlerror's text rather than at its first call.
    FModule = dlopen(QUILLET_LIBRARY, RTLD_NOW | RTLD_LOCAL);
    if (!FModule) {
        Error = QString::fromLocal8Bit(dlerror());
        return;
    }
    auto Bind = [&](auto& Entry, const char* Name) {
        // Each entry is cast to its own field's pointer type, so one lambda serves all eight
        // signatures.
        Entry = reinterpret_cast<std::remove_reference_t<decltype(Entry)>>(dlsym(FModule, Name));
        if (!Entry)
            Error += QStringLiteral("missing export %1; ").arg(QLatin1String(Name));
    };
    Bind(OpenPlugin, "OpenPlugin");
    Bind(RemovePlugin, "RemovePlugin");
    Bind(SetSampleParams, "SetSampleParams");
    Bind(GetSetInfo, "GetSetInfo");
    Bind(ProcessPlugInToo, "ProcessPlugInToo");
    Bind(ReturnPointer, "ReturnPointer");
    Bind(checkFlag, "checkFlag");
    Bind(AbandonOpen, "AbandonOpen");
    // Loaded depends on this: a single missing export leaves the object unusable even though the
    // module stays open.
    FBound = Error.isEmpty();
}

TQuilletLibrary::~TQuilletLibrary()
{
    if (!FModule)
        return;
    // RemovePlugin is null when its export was missing.
    if (RemovePlugin)
        RemovePlugin();
    dlclose(FModule);
}
