#include "platform/dshow/LadspaCatalogue.h"

#include "platform/dshow/Enumerators.h"
#include "platform/dshow/Guid.h"
#include "platform/dshow/LadspaFilter.h"

#include <QDir>
#include <QFile>

#include <algorithm>

#include <dlfcn.h>

namespace plat {

namespace {

// Name space of the LADSPA adapter's class ids.
constexpr GUID LadspaNameSpace = {0x3F0C9A4E, 0x5B21, 0x4D7A, {0x9E, 0x63, 0x21, 0x7C, 0x4B, 0x80, 0xD5, 0x1F}};
// Descriptor functions that never answer null are cut off here.
constexpr unsigned long MaxDescriptorsPerLibrary = 4096;

}  // namespace

TLadspaLibrary::~TLadspaLibrary()
{
    if (Handle)
        dlclose(Handle);
}

LadspaCatalogue& LadspaCatalogue::Instance()
{
    static LadspaCatalogue Catalogue;
    return Catalogue;
}

QStringList LadspaCatalogue::SearchPath()
{
    QString Path = qEnvironmentVariable("LADSPA_PATH");
    if (!qEnvironmentVariableIsSet("LADSPA_PATH"))
        Path = QStringLiteral("/usr/lib/ladspa:/usr/local/lib/ladspa");
    return Path.split(QLatin1Char(':'), Qt::SkipEmptyParts);
}

CLSID LadspaCatalogue::LadspaClassId(unsigned long UniqueId, const char* Label)
{
    return NameBasedGuid(LadspaNameSpace, QByteArray::number(qulonglong(UniqueId)) + '/' + QByteArray(Label ? Label : ""));
}

bool LadspaCatalogue::CheckDescriptor(const LADSPA_Descriptor* D, TLadspaPlugin& Plugin)
{
    if (!D || !D->Label || !D->Name || !D->instantiate || !D->connect_port || !D->run || !D->cleanup)
        return false;
    if (D->PortCount > MaxPorts || (D->PortCount > 0 && (!D->PortDescriptors || !D->PortNames || !D->PortRangeHints)))
        return false;
    Plugin.AudioIns.clear();
    Plugin.AudioOuts.clear();
    Plugin.ControlIns.clear();
    Plugin.ControlOuts.clear();
    for (unsigned long Port = 0; Port < D->PortCount; ++Port) {
        const LADSPA_PortDescriptor P = D->PortDescriptors[Port];
        const bool In = (P & LADSPA_PORT_INPUT) != 0;
        const bool Out = (P & LADSPA_PORT_OUTPUT) != 0;
        const bool Audio = (P & LADSPA_PORT_AUDIO) != 0;
        const bool Control = (P & LADSPA_PORT_CONTROL) != 0;
        if (In == Out || Audio == Control || !D->PortNames[Port])
            return false;
        if (Audio)
            (In ? Plugin.AudioIns : Plugin.AudioOuts).push_back(Port);
        else
            (In ? Plugin.ControlIns : Plugin.ControlOuts).push_back(Port);
    }
    Plugin.Descriptor = D;
    Plugin.Name = QString::fromUtf8(D->Name);
    Plugin.Class = LadspaClassId(D->UniqueID, D->Label);
    return true;
}

void LadspaCatalogue::ScanIfNeeded()
{
    const QStringList Folders = SearchPath();
    const QString Path = Folders.join(QLatin1Char(':'));
    if (FScanned && Path == FScannedPath)
        return;
    std::vector<std::shared_ptr<const TLadspaPlugin>> Found;
    for (const QString& Folder : Folders) {
        const QStringList Files = QDir(Folder).entryList({QStringLiteral("*.so")}, QDir::Files | QDir::Readable, QDir::Name);
        for (const QString& File : Files) {
            auto Library = std::make_shared<TLadspaLibrary>();
            Library->Path = QDir(Folder).filePath(File);
            Library->Handle = dlopen(QFile::encodeName(Library->Path).constData(), RTLD_NOW | RTLD_LOCAL);
            if (!Library->Handle)
                continue;
            auto Entry = reinterpret_cast<LADSPA_Descriptor_Function>(dlsym(Library->Handle, "ladspa_descriptor"));
            if (!Entry)
                continue;
            for (unsigned long Index = 0; Index < MaxDescriptorsPerLibrary; ++Index) {
                const LADSPA_Descriptor* Descriptor = Entry(Index);
                if (!Descriptor)
                    break;
                auto Plugin = std::make_shared<TLadspaPlugin>();
                if (!CheckDescriptor(Descriptor, *Plugin))
                    continue;
                const auto Ins = Plugin->AudioIns.size();
                const auto Outs = Plugin->AudioOuts.size();
                if (Ins < 1 || Ins > 2 || Outs < 1 || Outs > 2)
                    continue;
                const bool Taken = std::any_of(Found.begin(), Found.end(), [&](const auto& P) { return IsEqualGUID(P->Class, Plugin->Class); });
                if (Taken)
                    continue;
                Plugin->Library = Library;
                Found.push_back(std::move(Plugin));
            }
        }
    }
    FPlugins = std::move(Found);
    FScannedPath = Path;
    FScanned = true;
}

std::vector<TFilterRegistration> LadspaCatalogue::Registrations()
{
    std::lock_guard<std::mutex> Guard(FLock);
    ScanIfNeeded();
    static const GUID Major = MEDIATYPE_Audio;
    static const GUID Minor = MEDIASUBTYPE_PCM;
    std::vector<TFilterRegistration> Result;
    for (const auto& Plugin : FPlugins) {
        TFilterRegistration Registration;
        Registration.Class = Plugin->Class;
        Registration.FriendlyName = Plugin->Name;
        Registration.Merit = MERIT_NORMAL;
        TRegisteredPin In;
        In.Instances = 1;
        In.Types.push_back({Major, Minor});
        TRegisteredPin Out = In;
        Out.Flags = REG_PINFLAG_B_OUTPUT;
        Registration.Pins = {In, Out};
        Result.push_back(std::move(Registration));
    }
    return Result;
}

std::shared_ptr<const TLadspaPlugin> LadspaCatalogue::Find(REFCLSID Class)
{
    std::lock_guard<std::mutex> Guard(FLock);
    ScanIfNeeded();
    for (const auto& Plugin : FPlugins) {
        if (IsEqualGUID(Plugin->Class, Class))
            return Plugin;
    }
    return nullptr;
}

HRESULT LadspaCatalogue::CreateFilter(REFCLSID Class, REFIID Iid, void** Object)
{
    std::shared_ptr<const TLadspaPlugin> Plugin = Find(Class);
    if (!Plugin)
        return REGDB_E_CLASSNOTREG;
    CLadspaFilter* Filter = nullptr;
    try {
        Filter = new CLadspaFilter(Plugin);
    } catch (...) {
        return E_OUTOFMEMORY;
    }
    return HandOut(Filter, Iid, Object);
}

}  // namespace plat
