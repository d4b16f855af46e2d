#pragma once
// TVSTLib: the programs' handle on libQuillet.so for one VST run. The library is loaded by absolute
// path from the executable's folder when a VST menu item is clicked and unloaded when the run (or its
// cancel) ends, so every run starts from the library's fresh state. Its eight entry points are bound
// by name and all checked before any is used.
//
// Main thread: Load, Unload and every entry point but ProcessPlugInToo and AbandonOpen; ProcessPlugInToo
// from the one worker that runs the effect; AbandonOpen from any thread.

#include "hostlibs/quillet/QuilletProcs.h"
#include "platform/rtl/SysUtils.h"

#include <QString>

#include <functional>

// Leaves the VST set-up with one of its messages.
class EDllInitError : public plat::Exception {
public:
    using plat::Exception::Exception;
};

class TVSTLib {
public:
    TVSTLib() = default;
    // Unloads.
    ~TVSTLib();
    TVSTLib(const TVSTLib&) = delete;
    TVSTLib& operator=(const TVSTLib&) = delete;

    // Test seam: the library file to load instead of libQuillet.so beside the executable (empty: the
    // default).
    static void SetLibraryPath(const QString& Path);
    static QString LibraryPath();

    // Loads the library and binds the eight entry points. Raises EDllInitError with the missing-library
    // message when it does not load, or naming the export that is missing (the library is unloaded
    // again then).
    void Load();
    // Unloads the library (the effect must have been removed) and forgets the entry points.
    void Unload();
    bool Loaded() const { return VSTLibHandle != nullptr; }

    void* VSTLibHandle = nullptr;
    TReturnPointerProc ReturnPointer = nullptr;
    TcheckFlagProc checkFlag = nullptr;
    TOpenPluginProc OpenPlugin = nullptr;
    TRemovePluginProc RemovePlugin = nullptr;
    TSetSampleParamsProc SetSampleParams = nullptr;
    TGetSetInfoProc GetSetInfo = nullptr;
    TProcessPlugInTooProc ProcessPlugInToo = nullptr;
    TAbandonOpenProc AbandonOpen = nullptr;
};

// The set-up of a VST effect before its dialog: loads Library, gives it the block size 4096 and the
// document's rate, opens the effect at Path (its editor inside ParentWindow, an X11 window id, when it
// is not null) and refuses an instrument. *Rect receives the editor rectangle. Raises EDllInitError
// with the message of the step that failed; the caller then removes the effect and unloads.
// GivenUp, when given, is asked after every call into the library: once the open has been given up
// (the caller went on without it), nothing more is set up, the effect is removed here (switched off
// first if it was switched on), and the open returns without touching Rect.
void OpenVSTEffect(TVSTLib& Library, const QString& Path, void* ParentWindow, EditorRect& Rect,
                   const std::function<bool()>& GivenUp = {});

// The messages of the VST set-up.
extern const char* const VSTLibraryMissingText;
extern const char* const VSTOpenFailedText;
extern const char* const VSTInstrumentText;
