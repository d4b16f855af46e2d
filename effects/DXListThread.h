#pragma once
// TDXListThread: lists libMarnex.so's effects off the main thread (InitPlugins, then the count and the
// first names), so that no effect library the listing loads can keep the main window from showing.
//
// Use (main thread): construct it with the bound library and the most names wanted, set OnTerminate
// (the completion reads Result, Count and Names there) and FreeOnTerminate, Start. The library's entry
// points are copied at construction, and the library stays loaded until Execute has ended, also when
// the bound library object goes first. Nothing else may call the library while it runs.

#include "effects/DirectXLibrary.h"
#include "platform/threads/Thread.h"

#include <QStringList>

class TDXListThread : public plat::TThread {
public:
    TDXListThread(const TDLib& Library, int MaxNames);
    ~TDXListThread() override;

    // InitPlugins' answer; the effects listed (0 after a failure); the names of the first
    // min(Count, MaxNames) of them, in list order.
    int32_t Result = 0;
    int32_t Count = 0;
    QStringList Names;

protected:
    void Execute() override;

private:
    decltype(&::InitPlugins) FInitPlugins;
    decltype(&::GetNumPlugs) FGetNumPlugs;
    decltype(&::GetNextPlugInName) FGetNextPlugInName;
    int FMaxNames;
    // A reference of our own to the module that holds the entry points.
    void* FModule = nullptr;
};
