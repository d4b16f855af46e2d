#pragma once
// TDLib: the programs' handle on libMarnex.so. Created by the main window when it is created, freed
// last when it is destroyed, so the library stays loaded for the main window's life. Creating it
// loads the library from the executable's folder and binds 32 of its exports by name, in a fixed
// order; a missing library or export is reported in a message box (through the message service) and
// sets Disabled, which every DirectX feature tests and nothing clears again.
//
// Main thread: created and destroyed there; the entry points are then called from the threads the
// library's interface allows.

#include "hostlibs/marnex/MarnexInterface.h"
#include "platform/rtl/SysUtils.h"

#include <QObject>
#include <QString>

// An export the library lacks; the message names it.
class EHandInvalid : public plat::Exception {
public:
    using plat::Exception::Exception;
};

class TDLib : public QObject {
public:
    // Loads and binds at once (Owner: the main window).
    explicit TDLib(QObject* Owner);
    // Unloads the library when it was loaded, unless a call given up may still return into it.
    ~TDLib() override;
    TDLib(const TDLib&) = delete;
    TDLib& operator=(const TDLib&) = delete;

    // Test seam: the library file to load instead of libMarnex.so beside the executable (empty: the
    // default). Takes effect at the next creation.
    static void SetLibraryPath(const QString& Path);
    static QString LibraryPath();

    // The entry point Name of the loaded module; a missing name sets Disabled and raises EHandInvalid.
    void* BindExport(const char* Name);

    decltype(&::Connect) Connect = nullptr;
    decltype(&::Disconnect) Disconnect = nullptr;
    decltype(&::StartGraph) StartGraph = nullptr;
    decltype(&::StopGraph) StopGraph = nullptr;
    decltype(&::GetOutRate) GetOutRate = nullptr;
    decltype(&::GetNumOutChans) GetNumOutChans = nullptr;
    decltype(&::SetPath) SetPath = nullptr;
    decltype(&::GetCLSID) GetCLSID = nullptr;
    decltype(&::SetCallback) SetCallback = nullptr;
    decltype(&::KillPage) KillPage = nullptr;
    decltype(&::LoadPersistData) LoadPersistData = nullptr;
    decltype(&::SavePersistData) SavePersistData = nullptr;
    decltype(&::Repaint) Repaint = nullptr;
    decltype(&::SetOrig) SetOrig = nullptr;
    decltype(&::Deliver) Deliver = nullptr;
    decltype(&::ReConnectSink) ReConnectSink = nullptr;
    decltype(&::GetBufferSize) GetBufferSize = nullptr;
    // The loaded module (dlopen's handle); null when the library did not load.
    void* ModuleHandle = nullptr;
    decltype(&::GetTabName) GetTabName = nullptr;
    decltype(&::GetSheetSizeX) GetSheetSizeX = nullptr;
    decltype(&::GetSheetSizeY) GetSheetSizeY = nullptr;
    decltype(&::SetupFilter) SetupFilter = nullptr;
    decltype(&::GetDevBuf) GetDevBuf = nullptr;
    decltype(&::KillFilter) KillFilter = nullptr;
    decltype(&::GetNumPages) GetNumPages = nullptr;
    decltype(&::ShowPage) ShowPage = nullptr;
    decltype(&::SetSampleParams) SetSampleParams = nullptr;
    decltype(&::InitPlugins) InitPlugins = nullptr;
    decltype(&::GetNextPlugInName) GetNextPlugInName = nullptr;
    decltype(&::GetNumPlugs) GetNumPlugs = nullptr;
    // DirectX effects are unavailable.
    bool Disabled = false;
    decltype(&::GetNumInternalPresets) GetNumInternalPresets = nullptr;
    decltype(&::GetInternalPresetName) GetInternalPresetName = nullptr;
    decltype(&::SetInternalPreset) SetInternalPreset = nullptr;

private:
    void BindAll();
};
