#pragma once
// The LADSPA plug-ins that appear as registered audio effects. The catalogue reads the folders of
// $LADSPA_PATH (default "/usr/lib/ladspa:/usr/local/lib/ladspa"; every "*.so" file, in name order) and
// registers one filter per descriptor that passes the checks of CheckDescriptor and has 1 or 2 audio
// inputs and 1 or 2 audio outputs: friendly name = the descriptor's name, class id = a name-based GUID
// of its unique id and label (LadspaClassId), merit MERIT_NORMAL, one audio input and one audio output
// pin. A library that does not load or has no descriptor function registers nothing; a malformed
// descriptor is left out. The first of two descriptors with one class id wins.
//
// The folders are read again whenever $LADSPA_PATH differs from the last reading. Libraries stay
// loaded while the catalogue or a filter made from them uses them. Threads: any.

#include "platform/dshow/FilterRegistration.h"

#include <QString>
#include <QStringList>

#include <memory>
#include <mutex>
#include <vector>

#include <ladspa.h>

namespace plat {

struct TLadspaLibrary {
    void* Handle = nullptr;
    QString Path;
    ~TLadspaLibrary();
};

// One usable descriptor with its ports sorted by role (port numbers in descriptor order).
struct TLadspaPlugin {
    std::shared_ptr<TLadspaLibrary> Library;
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
    void ScanIfNeeded();

    std::mutex FLock;
    bool FScanned = false;
    QString FScannedPath;
    std::vector<std::shared_ptr<const TLadspaPlugin>> FPlugins;
};

}  // namespace plat
