/*
 * Finds LADSPA plug-ins in the search folders, keeps them in a list indexed by class id, and turns
 * them into filter registrations and adapter filters. ScanIfNeeded fills FPlugins and FIndex, and
 * reuses the stored listing for libraries whose file id is unchanged, so those need no dlopen.
 * Find returns a loaded entry: it loads on demand through Load and rescans once when the listing
 * proves wrong. FLoaded's weak pointers give one dlopen handle per path while anything holds it.
 * Registrations and Find take FLock, and the private helpers run only under it.
 */
#include "platform/dshow/LadspaCatalogue.h"

#include "platform/dshow/Enumerators.h"
#include "platform/dshow/Guid.h"
#include "platform/dshow/LadspaFilter.h"
#include "platform/dshow/LadspaListing.h"

#include <QDir>
#include <QFile>

#include <dlfcn.h>

namespace plat {

namespace {

// Name space of the LADSPA adapter's class ids.
constexpr GUID LadspaNameSpace = {0x3F0C9A4E, 0x5B21, 0x4D7A, {0x9E, 0x63, 0x21, 0x7C, 0x4B, 0x80, 0xD5, 0x1F}};

// The descriptor at Index of Library made into Plugin; false unless it passes CheckDescriptor and has 1
// or 2 audio inputs and outputs.
bool UsablePlugin(const std::shared_ptr<TLadspaLibrary>& Library, unsigned long Index, TLadspaPlugin& Plugin)
{
    // A library without ladspa_descriptor yields no plug-ins.
    auto Entry = reinterpret_cast<LADSPA_Descriptor_Function>(dlsym(Library->Handle, "ladspa_descriptor"));
    if (!Entry || !LadspaCatalogue::CheckDescriptor(Entry(Index), Plugin))
        return false;
    const auto Ins = Plugin.AudioIns.size();
    const auto Outs = Plugin.AudioOuts.size();
    // One or two channels on each side fit the adapter's mono and stereo routing; a 1-in 2-out
    // plug-in is kept, a 2-in 6-out one is not.
    if (Ins < 1 || Ins > 2 || Outs < 1 || Outs > 2)
        return false;
    Plugin.Library = Library;
    Plugin.LibraryPath = Library->Path;
    Plugin.Index = Index;
    return true;
}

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
    // The name is the decimal unique id, a slash and the label, so id 1043 with label "amp" hashes
    // "1043/amp"; a null label counts as empty.
    return NameBasedGuid(LadspaNameSpace, QByteArray::number(qulonglong(UniqueId)) + '/' + QByteArray(Label ? Label : ""));
}

bool LadspaCatalogue::CheckDescriptor(const LADSPA_Descriptor* D, TLadspaPlugin& Plugin)
{
    if (!D || !D->Label || !D->Name || !D->instantiate || !D->connect_port || !D->run || !D->cleanup)
        return false;
    // A descriptor without ports may have null port arrays; any port at all needs all three
    // arrays.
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
        // In == Out rejects a port flagged both input and output, or neither; Audio == Control
        // does the same for audio and control.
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

std::shared_ptr<TLadspaLibrary> LadspaCatalogue::OpenLibrary(const QString& Path)
{
    // A path still held by a plug-in or filter gets its existing handle; an expired entry falls
    // through, and the library is reopened and the entry replaced.
    const auto Known = FLoaded.find(Path);
    if (Known != FLoaded.end()) {
        if (auto Library = Known->second.lock())
            return Library;
    }
    auto Library = std::make_shared<TLadspaLibrary>();
    Library->Path = Path;
    // RTLD_NOW makes unresolved symbols fail here rather than later, and RTLD_LOCAL keeps this
    // library's symbols from resolving those of later loads.
    Library->Handle = dlopen(QFile::encodeName(Path).constData(), RTLD_NOW | RTLD_LOCAL);
    // The failed library has a null handle, so its destructor skips dlclose, and nothing enters
    // FLoaded.
    if (!Library->Handle)
        return nullptr;
    FLoaded[Path] = Library;
    return Library;
}

void LadspaCatalogue::ScanIfNeeded()
{
    const QStringList Folders = SearchPath();
    const QString Path = Folders.join(QLatin1Char(':'));
    // The joined path is compared, so a change in folder order also forces a full rescan.
    if (FScanned && Path == FScannedPath)
        return;
    TLadspaListing Stored = ReadLadspaListing();
    bool Changed = false;
    std::vector<std::shared_ptr<const TLadspaPlugin>> Found;
    std::unordered_map<CLSID, std::size_t, TGuidHash> Index;
    for (const QString& Folder : Folders) {
        const QStringList Files = QDir(Folder).entryList({QStringLiteral("*.so")}, QDir::Files | QDir::Readable, QDir::Name);
        for (const QString& File : Files) {
            const QString LibraryPath = QDir(Folder).filePath(File);
            const std::optional<TLadspaFileId> Id = LadspaFileId(LibraryPath);
            if (!Id)
                continue;
            TLadspaListedLibrary& Listed = Stored[LibraryPath];
            std::vector<std::shared_ptr<TLadspaPlugin>> Plugins;
            // For an unchanged file, entries are rebuilt from the listing without dlopen;
            // Descriptor stays null and Library empty until Find loads them.
            if (Listed.Id == *Id) {
                for (const TLadspaListedPlugin& Entry : Listed.Plugins) {
                    auto Plugin = std::make_shared<TLadspaPlugin>();
                    Plugin->Class = LadspaClassId(Entry.UniqueId, Entry.Label.constData());
                    Plugin->Name = Entry.Name;
                    Plugin->LibraryPath = LibraryPath;
                    Plugin->Index = Entry.Index;
                    Plugins.push_back(std::move(Plugin));
                }
            } else {
                Changed = true;
                Listed = TLadspaListedLibrary();
                Listed.Id = *Id;
                const std::shared_ptr<TLadspaLibrary> Library = OpenLibrary(LibraryPath);
                // Indexes run until the function returns null or LadspaMaxDescriptors is reached.
                // Unusable descriptors are skipped but still advance Index, so a stored Index is
                // the argument that yields that descriptor.
                for (unsigned long Index = 0; Library && Index < LadspaMaxDescriptors; ++Index) {
                    auto Entry = reinterpret_cast<LADSPA_Descriptor_Function>(dlsym(Library->Handle, "ladspa_descriptor"));
                    if (!Entry || !Entry(Index))
                        break;
                    auto Plugin = std::make_shared<TLadspaPlugin>();
                    if (!UsablePlugin(Library, Index, *Plugin))
                        continue;
                    Listed.Plugins.push_back({Index, Plugin->Descriptor->UniqueID, QByteArray(Plugin->Descriptor->Label), Plugin->Name});
                    Plugins.push_back(std::move(Plugin));
                }
            }
            for (auto& Plugin : Plugins) {
                // emplace fails for a class already seen, so the first plug-in in folder and file
                // order keeps the class and later ones are dropped.
                if (Index.emplace(Plugin->Class, Found.size()).second)
                    Found.push_back(std::move(Plugin));
            }
        }
    }
    // Pruning and writing happen only when some library was read afresh; a file that merely
    // vanished keeps its entry until then.
    if (Changed) {
        // Libraries listed before that are gone leave the listing.
        for (auto It = Stored.begin(); It != Stored.end();)
            It = LadspaFileId(It->first) ? std::next(It) : Stored.erase(It);
        WriteLadspaListing(Stored);
    }
    FPlugins = std::move(Found);
    FIndex = std::move(Index);
    FScannedPath = Path;
    FScanned = true;
}

std::shared_ptr<const TLadspaPlugin> LadspaCatalogue::Load(const TLadspaPlugin& Listed)
{
    const std::shared_ptr<TLadspaLibrary> Library = OpenLibrary(Listed.LibraryPath);
    auto Plugin = std::make_shared<TLadspaPlugin>();
    // Comparing classes catches a library file that changed so that Index now names a different
    // plug-in.
    if (!Library || !UsablePlugin(Library, Listed.Index, *Plugin) || !IsEqualGUID(Plugin->Class, Listed.Class))
        return nullptr;
    return Plugin;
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
        // Out differs from In only in its output flag, so each filter shows one PCM input pin and
        // one PCM output pin.
        TRegisteredPin Out = In;
        Out.Flags = REG_PINFLAG_B_OUTPUT;
        Registration.Pins = {In, Out};
        Result.push_back(std::move(Registration));
    }
    return Result;
}

std::size_t LadspaCatalogue::TGuidHash::operator()(const CLSID& Class) const
{
    std::uint64_t Tail = 0;
    for (const std::uint8_t Byte : Class.Data4)
        Tail = Tail << 8 | Byte;
    // Data1, Data2 and Data3 fill exactly 64 bits; the eight Data4 bytes are packed big-endian and
    // XORed in.
    return std::hash<std::uint64_t>()((std::uint64_t(Class.Data1) << 32 | std::uint64_t(Class.Data2) << 16 | Class.Data3) ^ Tail);
}

std::shared_ptr<const TLadspaPlugin>* LadspaCatalogue::Listed(REFCLSID Class)
{
    const auto Place = FIndex.find(Class);
    // The pointer aims into FPlugins and lasts only until a scan replaces that vector.
    return Place == FIndex.end() ? nullptr : &FPlugins[Place->second];
}

std::shared_ptr<const TLadspaPlugin> LadspaCatalogue::Find(REFCLSID Class)
{
    std::lock_guard<std::mutex> Guard(FLock);
    ScanIfNeeded();
    // There are at most two passes. The second comes after a rescan that reads the failing library
    // again, so its entries then come with Descriptor set.
    for (int Attempt = 0; Attempt < 2; ++Attempt) {
        std::shared_ptr<const TLadspaPlugin>* Plugin = Listed(Class);
        if (!Plugin)
            return nullptr;
        if ((*Plugin)->Descriptor)
            return *Plugin;
        // The loaded copy replaces the listed entry, so later calls return it without loading
        // again.
        if (std::shared_ptr<const TLadspaPlugin> Loaded = Load(**Plugin))
            return *Plugin = std::move(Loaded);
        // The listing was wrong about this library: it is read again at the next reading, now.
        TLadspaListing Stored = ReadLadspaListing();
        // This runs before the rescan, while Plugin still points into the old FPlugins.
        Stored.erase((*Plugin)->LibraryPath);
        WriteLadspaListing(Stored);
        FScanned = false;
        ScanIfNeeded();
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
        // The filter is built after Find has released FLock; any exception from the constructor is
        // reported as out of memory.
        Filter = new CLadspaFilter(Plugin);
    } catch (...) {
        return E_OUTOFMEMORY;
    }
    return HandOut(Filter, Iid, Object);
}

}  // namespace plat
