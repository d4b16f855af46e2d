#pragma once
// libQuillet.so as the program uses it: loaded by path with dlopen, its eight exports bound by name,
// unloaded (after RemovePlugin) when the object goes. Each object gives the library fresh module state.

#include "hostlibs/quillet/Quillet.h"

#include <QString>

class TQuilletLibrary {
public:
    TQuilletLibrary();
    ~TQuilletLibrary();
    TQuilletLibrary(const TQuilletLibrary&) = delete;
    TQuilletLibrary& operator=(const TQuilletLibrary&) = delete;

    // False when the library or one of its exports could not be found (Error says which).
    bool Loaded() const { return FModule && FBound; }
    QString Error;

    TOpenPluginProc OpenPlugin = nullptr;
    TRemovePluginProc RemovePlugin = nullptr;
    TSetSampleParamsProc SetSampleParams = nullptr;
    TGetSetInfoProc GetSetInfo = nullptr;
    TProcessPlugInTooProc ProcessPlugInToo = nullptr;
    TReturnPointerProc ReturnPointer = nullptr;
    TcheckFlagProc checkFlag = nullptr;
    TAbandonOpenProc AbandonOpen = nullptr;

private:
    void* FModule = nullptr;
    bool FBound = false;
};
