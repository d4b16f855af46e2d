/*
 * Loads the DirectX support library with dlopen and binds each entry point by name through
 * BindExport, which throws on a missing name. The constructor turns any load or bind failure into
 * an error box and sets Disabled. The destructor unloads the module only while no given-up call
 * may still return into it. A test can point LibraryPath at another file through SetLibraryPath.
 */
#include "effects/DirectXLibrary.h"

#include "effects/PlugInGiveUp.h"
#include "platform/messages/MessageService.h"

#include <QCoreApplication>
#include <QFile>

#include <dlfcn.h>

namespace {

// Empty means the default file beside the executable.
QString MarnexPathOverride;

const char* const LibraryMissingText
    = "The DirectX support dll (Marnex.dll) could not be found.\r\n\r\nDirectX plugins will be unavailable.";
const char* const LibraryFailedText
    = "An error occurred while loading the Marnex.dll library.\r\n\r\nDirectX plugins will be unavailable.";
const char* const MarnexExportMissingText
    = "An error occured while loading the Marnex.dll library.\r\n\r\nThe exported function %1 could not be found.";

// Casts the untyped symbol address to the entry point's own pointer type; a missing name raises
// through BindExport and leaves Entry unset.
template <typename T>
void Bind(TDLib& Library, T& Entry, const char* Name)
{
    Entry = reinterpret_cast<T>(Library.BindExport(Name));
}

}  // namespace

void TDLib::SetLibraryPath(const QString& Path)
{
    MarnexPathOverride = Path;
}

QString TDLib::LibraryPath()
{
    if (!MarnexPathOverride.isEmpty())
        return MarnexPathOverride;
    return QCoreApplication::applicationDirPath() + QStringLiteral("/libMarnex.so");
}

TDLib::TDLib(QObject* Owner)
    : QObject(Owner)
{
    Disabled = false;
    try {
        // RTLD_NOW resolves every symbol at load, so an unresolved dependency fails here rather
        // than at a later call; RTLD_LOCAL keeps the library's symbols out of the global
        // namespace.
        ModuleHandle = dlopen(QFile::encodeName(LibraryPath()).constData(), RTLD_NOW | RTLD_LOCAL);
        if (ModuleHandle) {
            // A missing export throws out of BindAll into the catch below, which shows the generic
            // load failure; binding stops at that name, so later entry points stay null while
            // ModuleHandle stays open.
            BindAll();
        } else {
            plat::MessageDlg(QString::fromLatin1(LibraryMissingText), plat::mtError, plat::mbOK);
            Disabled = true;
        }
    } catch (...) {
        plat::MessageDlg(QString::fromLatin1(LibraryFailedText), plat::mtError, plat::mbOK);
        Disabled = true;
    }
}

TDLib::~TDLib()
{
    // A call given up may still return into the library.
    if (ModuleHandle && GivenUpPlugInCalls() == 0)
        dlclose(ModuleHandle);
}

void* TDLib::BindExport(const char* Name)
{
    void* Entry = dlsym(ModuleHandle, Name);
    // Disabled is set before the throw, so it holds even where the exception is swallowed.
    if (!Entry) {
        Disabled = true;
        throw EHandInvalid(QString::fromLatin1(MarnexExportMissingText).arg(QString::fromLatin1(Name)));
    }
    return Entry;
}

void TDLib::BindAll()
{
    Bind(*this, InitPlugins, "InitPlugins");
    Bind(*this, GetNextPlugInName, "GetNextPlugInName");
    Bind(*this, GetNumPlugs, "GetNumPlugs");
    Bind(*this, GetDevBuf, "GetDevBuf");
    Bind(*this, GetNumPages, "GetNumPages");
    Bind(*this, SetupFilter, "SetupFilter");
    Bind(*this, KillFilter, "KillFilter");
    Bind(*this, KillPage, "KillPage");
    Bind(*this, ShowPage, "ShowPage");
    Bind(*this, GetSheetSizeX, "GetSheetSizeX");
    Bind(*this, GetSheetSizeY, "GetSheetSizeY");
    Bind(*this, GetTabName, "GetTabName");
    Bind(*this, SetSampleParams, "SetSampleParams");
    Bind(*this, GetBufferSize, "GetBufferSize");
    Bind(*this, Deliver, "Deliver");
    Bind(*this, ReConnectSink, "ReConnectSink");
    Bind(*this, SetCallback, "SetCallback");
    Bind(*this, SetOrig, "SetOrig");
    Bind(*this, SavePersistData, "SavePersistData");
    Bind(*this, LoadPersistData, "LoadPersistData");
    Bind(*this, Repaint, "Repaint");
    Bind(*this, GetCLSID, "GetCLSID");
    Bind(*this, SetPath, "SetPath");
    Bind(*this, GetOutRate, "GetOutRate");
    Bind(*this, StartGraph, "StartGraph");
    Bind(*this, GetNumOutChans, "GetNumOutChans");
    Bind(*this, StopGraph, "StopGraph");
    Bind(*this, Connect, "Connect");
    Bind(*this, Disconnect, "Disconnect");
    Bind(*this, GetNumInternalPresets, "GetNumInternalPresets");
    Bind(*this, GetInternalPresetName, "GetInternalPresetName");
    Bind(*this, SetInternalPreset, "SetInternalPreset");
}
