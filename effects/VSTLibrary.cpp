/*
 * Loads the VST helper library with dlopen, binds its exported entry points by name into TVSTLib's
 * function pointers, and opens one effect through them. Load must come before any call through
 * those pointers. OpenVSTEffect loads on demand and checks the GivenUp callback after each call
 * that may block, so an abandoned open is undone rather than reported.
 */
#include "effects/VSTLibrary.h"

#include "engine/DocumentState.h"

#include <QCoreApplication>
#include <QFile>

#include <cstring>

#include <dlfcn.h>

const char* const VSTLibraryMissingText
    = "The VST support dll (Quillet.dll) could not be found.\r\n\r\nVST plugins will be unavailable.";
const char* const VSTOpenFailedText = "An error occurred whilst opening the plugin.";
const char* const VSTInstrumentText = "The VST plugin is not an effect processing plugin.";

namespace {

QString QuilletPathOverride;

const char* const QuilletExportMissingText
    = "An error occured while loading the Quillet.dll library.\r\n\r\nThe exported function %1 could not be found.";

// An effect whose flags carry this bit calls itself an instrument.
constexpr int32_t InstrumentFlag = 256;
constexpr int32_t HostBlockFrames = 4096;

}  // namespace

TVSTLib::~TVSTLib()
{
    Unload();
}

void TVSTLib::SetLibraryPath(const QString& Path)
{
    QuilletPathOverride = Path;
}

// A path set by SetLibraryPath wins; otherwise the library is looked for beside the executable.
QString TVSTLib::LibraryPath()
{
    if (!QuilletPathOverride.isEmpty())
        return QuilletPathOverride;
    return QCoreApplication::applicationDirPath() + QStringLiteral("/libQuillet.so");
}

void TVSTLib::Load()
{
    // Unloading first keeps a repeated Load from leaking the earlier handle.
    Unload();
    // RTLD_NOW resolves every symbol at load time, so unresolved dependencies fail here rather
    // than at the first call.
    VSTLibHandle = dlopen(QFile::encodeName(LibraryPath()).constData(), RTLD_NOW | RTLD_LOCAL);
    if (!VSTLibHandle)
        throw EDllInitError(QString::fromLatin1(VSTLibraryMissingText));
    auto Bind = [this](auto& Entry, const char* Name) {
        Entry = reinterpret_cast<std::remove_reference_t<decltype(Entry)>>(dlsym(VSTLibHandle, Name));
        if (!Entry) {
            // A missing export unloads everything, so no half-bound set of pointers is left
            // behind.
            Unload();
            throw EDllInitError(QString::fromLatin1(QuilletExportMissingText).arg(QLatin1String(Name)));
        }
    };
    Bind(OpenPlugin, "OpenPlugin");
    Bind(RemovePlugin, "RemovePlugin");
    Bind(SetSampleParams, "SetSampleParams");
    Bind(GetSetInfo, "GetSetInfo");
    Bind(ReturnPointer, "ReturnPointer");
    Bind(checkFlag, "checkFlag");
    Bind(ProcessPlugInToo, "ProcessPlugInToo");
    Bind(AbandonOpen, "AbandonOpen");
}

void TVSTLib::Unload()
{
    if (VSTLibHandle)
        dlclose(VSTLibHandle);
    VSTLibHandle = nullptr;
    ReturnPointer = nullptr;
    checkFlag = nullptr;
    OpenPlugin = nullptr;
    RemovePlugin = nullptr;
    SetSampleParams = nullptr;
    GetSetInfo = nullptr;
    ProcessPlugInToo = nullptr;
    AbandonOpen = nullptr;
}

void OpenVSTEffect(TVSTLib& Library, const QString& Path, void* ParentWindow, EditorRect& Rect,
                   const std::function<bool()>& GivenUp)
{
    // An empty GivenUp counts as not given up.
    const auto Left = [&GivenUp] { return GivenUp && GivenUp(); };
    if (!Library.Loaded())
        Library.Load();
    // The effect is told the document's own rate when it opens.
    Library.SetSampleParams(HostBlockFrames, float(SampleRate));
    // A give-up before the open returns without touching Rect.
    if (Left())
        return;
    EditorRect* Reported = nullptr;
    const int32_t Opened = Library.OpenPlugin(ParentWindow, QFile::encodeName(Path).constData(), &Reported);
    if (Left()) {
        // Whatever the open switched on goes with this call, which alone holds the library now.
        Library.RemovePlugin();
        return;
    }
    if (Opened == 1)
        throw EDllInitError(QString::fromLatin1(VSTOpenFailedText));
    // Without a reported rectangle the editor gets 400 by 400; Rect is written even when the
    // instrument check below then throws.
    Rect = Reported ? *Reported : EditorRect{0, 0, 400, 400};
    if (Library.checkFlag(InstrumentFlag))
        throw EDllInitError(QString::fromLatin1(VSTInstrumentText));
}
