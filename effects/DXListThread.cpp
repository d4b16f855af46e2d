/*
 * Lists the effects of the library off the main thread. The constructor copies the three entry
 * points and takes its own reference to the module that holds them. Execute calls InitPlugins,
 * then the count and the names. The destructor gives the reference back.
 */
#include "effects/DXListThread.h"

#include <algorithm>

#include <dlfcn.h>

TDXListThread::TDXListThread(const TDLib& Library, int MaxNames)
    : FInitPlugins(Library.InitPlugins)
    , FGetNumPlugs(Library.GetNumPlugs)
    , FGetNextPlugInName(Library.GetNextPlugInName)
    , FMaxNames(MaxNames)
{
    Dl_info Info;
    // dladdr finds the module's file. RTLD_NOLOAD returns a handle only if the module is already
    // loaded, and adds a reference without loading anything.
    if (FInitPlugins && dladdr(reinterpret_cast<void*>(FInitPlugins), &Info) != 0 && Info.dli_fname)
        FModule = dlopen(Info.dli_fname, RTLD_NOW | RTLD_NOLOAD);
}

TDXListThread::~TDXListThread()
{
    if (FModule)
        dlclose(FModule);
}

void TDXListThread::Execute()
{
    if (!FInitPlugins || !FGetNumPlugs || !FGetNextPlugInName)
        return;
    Result = FInitPlugins();
    // A nonzero answer leaves Count at 0 and Names empty.
    if (Result != 0)
        return;
    // A negative count is taken as 0.
    Count = std::max(FGetNumPlugs(), 0);
    // Names are reached by a 16-bit index.
    const int Wanted = std::min({Count, FMaxNames, 0x10000});
    for (int I = 0; I < Wanted; ++I) {
        const MarnexChar* Name = FGetNextPlugInName(uint16_t(I));
        Names << (Name ? QString::fromUtf16(Name) : QString());
    }
}
