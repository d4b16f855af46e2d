#pragma once
// The LADSPA plug-ins that appear as registered audio effects. The catalogue reads the folders of
// $LADSPA_PATH (default "/usr/lib/ladspa:/usr/local/lib/ladspa"; every "*.so" file, in name order) and
// registers one filter per descriptor that passes the checks of CheckDescriptor and has 1 or 2 audio
// inputs and 1 or 2 audio outputs: friendly name = the descriptor's name, class id = a name-based GUID
// of its unique id and label (LadspaClassId), merit MERIT_NORMAL, one audio input and one audio output
// pin. A library that does not load or has no descriptor function registers nothing; a malformed
// descriptor is left out. The first of two descriptors with one class id wins.
//
// The folders are read again whenever $LADSPA_PATH differs from the last reading. A library whose file
// is unchanged since a process last opened it is listed from the stored listing (LadspaListing.h)
// without being loaded; it is loaded when a filter is made from one of its plug-ins. When the listed
// plug-in is not where the listing says, the library's entry leaves the listing and the library is
// read again. A library lists at most LadspaMaxDescriptors plug-ins; plug-ins are found by class id in
// constant time. Libraries stay loaded while the catalogue or a filter made from them uses them.
// Threads: any.

#include "platform/dshow/FilterRegistration.h"

#include <QString>
#include <QStringList>

#include <map>
#include <memory>
#include <mutex>
#include <unordered_map>
#include <vector>

#include <ladspa.h>

namespace plat {

struct TLadspaLibrary {
    void* Handle = nullptr;
    QString Path;
    ~TLadspaLibrary();
};

// One usable descriptor with its ports sorted by role (port numbers in descriptor order). A plug-in
// listed from the stored listing has only its class, name, library path and index until it is loaded
// (Descriptor null, no ports).
struct TLadspaPlugin {
    std::shared_ptr<TLadspaLibrary> Library;
    QString LibraryPath;
    unsigned long Index = 0;  // in the library's descriptor function
    const LADSPA_Descriptor* Descriptor = nullptr;
    CLSID Class = GUID_NULL;
    QString Name;
    std::vector<unsigned long> AudioIns;
    std::vector<unsigned long> AudioOuts;
    std::vector<unsigned long> ControlIns;
    std::vector<unsigned long> ControlOuts;
};

class LadspaCatalogue {
public:
    static LadspaCatalogue& Instance();

    // The registrations of the current $LADSPA_PATH, in folder and file order.
    std::vector<TFilterRegistration> Registrations();
    // The plug-in of Class, loaded (Descriptor set); null when there is none or it no longer loads.
    std::shared_ptr<const TLadspaPlugin> Find(REFCLSID Class);
    // REGDB_E_CLASSNOTREG when Class is not one of the catalogue's filters.
    HRESULT CreateFilter(REFCLSID Class, REFIID Iid, void** Object);

    static QStringList SearchPath();
    static CLSID LadspaClassId(unsigned long UniqueId, const char* Label);
    // False unless the label, name and function pointers are present, the port arrays exist for at
    // most MaxPorts ports, and every port is exactly one of input/output and one of audio/control.
    // On success Plugin's port lists and name are filled.
    static bool CheckDescriptor(const LADSPA_Descriptor* Descriptor, TLadspaPlugin& Plugin);
    static constexpr unsigned long MaxPorts = 1024;

private:
    struct TGuidHash {
        std::size_t operator()(const CLSID& Class) const;
    };

    void ScanIfNeeded();
    // The listed plug-in of Class; null when there is none.
    std::shared_ptr<const TLadspaPlugin>* Listed(REFCLSID Class);
    // Loads the library of Listed and returns the plug-in at Listed's index; null unless it is still
    // usable and of Listed's class.
    std::shared_ptr<const TLadspaPlugin> Load(const TLadspaPlugin& Listed);
    std::shared_ptr<TLadspaLibrary> OpenLibrary(const QString& Path);

    std::mutex FLock;
    bool FScanned = false;
    QString FScannedPath;
    std::vector<std::shared_ptr<const TLadspaPlugin>> FPlugins;
    // Class id -> its plug-in's place in FPlugins.
    std::unordered_map<CLSID, std::size_t, TGuidHash> FIndex;
    // Libraries loaded by this catalogue, by path, while anything holds them.
    std::map<QString, std::weak_ptr<TLadspaLibrary>> FLoaded;
};

}  // namespace plat
