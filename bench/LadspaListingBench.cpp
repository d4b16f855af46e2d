// The LADSPA catalogue registering its effects from a stored listing of 10,000, 40,000 and 80,000
// plug-ins (libraries of 2,000 plug-ins each, listed as unchanged, so none is loaded): the listing read,
// every plug-in checked against the ones before it and made a registration. Printed beside a plain
// read of the same listing file split into its lines, measured in the same run, and per plug-in, so
// that a time that grows faster than the listing shows. Every time is the best of a few runs.

#include "bench/support/BenchFolder.h"
#include "bench/support/BenchTiming.h"
#include "platform/dshow/LadspaCatalogue.h"
#include "platform/dshow/LadspaListing.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <cstdio>

using namespace bench;

namespace {

constexpr int PluginsPerLibrary = 2000;

// Folder/Count: Count / PluginsPerLibrary library files (never loaded: they are listed as unchanged)
// and the stored listing of their plug-ins. False when a file could not be made.
bool MakeListing(const QString& Folder, int Count)
{
    if (!QDir().mkpath(Folder))
        return false;
    plat::TLadspaListing Listing;
    for (int Library = 0; Library * PluginsPerLibrary < Count; ++Library) {
        const QString Path = Folder + QStringLiteral("/lib%1.so").arg(Library);
        QFile File(Path);
        if (!File.open(QIODevice::WriteOnly) || File.write("listed, never loaded") < 0)
            return false;
        File.close();
        const std::optional<plat::TLadspaFileId> Id = plat::LadspaFileId(Path);
        if (!Id)
            return false;
        plat::TLadspaListedLibrary& Listed = Listing[Path];
        Listed.Id = *Id;
        for (int I = 0; I < PluginsPerLibrary; ++I) {
            const auto UniqueId = static_cast<unsigned long>(Library * PluginsPerLibrary + I + 1);
            Listed.Plugins.push_back({static_cast<unsigned long>(I), UniqueId, "label_" + QByteArray::number(qulonglong(UniqueId)),
                                      QStringLiteral("Generated effect %1").arg(UniqueId)});
        }
    }
    return plat::WriteLadspaListing(Listing);
}

}  // namespace

int main(int argc, char** argv)
{
    QCoreApplication App(argc, argv);
    QTemporaryDir Folder;
    if (!FolderReady(Folder))
        return 1;
    qputenv("QUORVEL_CONFIG_DIR", QFile::encodeName(Folder.filePath(QStringLiteral("config"))));
    std::printf("LADSPA effects registered from a stored listing (best of %d runs)\n", Runs);
    int Reading = 0;
    for (const int Count : {10000, 40000, 80000}) {
        const QString Libraries = Folder.filePath(QStringLiteral("ladspa%1").arg(Count));
        if (!MakeListing(Libraries, Count)) {
            std::fprintf(stderr, "the listing of %d plug-ins could not be made\n", Count);
            return 1;
        }
        bool Complete = true;
        const double Registering = BestSeconds([&] {
            // The catalogue reads its folders again when the search path changes.
            qputenv("LADSPA_PATH", QFile::encodeName(Libraries + QStringLiteral(":") + Folder.filePath(QStringLiteral("none%1").arg(++Reading))));
            Complete = Complete && plat::LadspaCatalogue::Instance().Registrations().size() == std::size_t(Count);
        });
        if (!Complete) {
            std::fprintf(stderr, "not every listed plug-in was registered\n");
            return 1;
        }
        qsizetype Lines = 0;
        const double ReadSeconds = BestSeconds([&] {
            QFile File(plat::LadspaListingFile());
            if (File.open(QIODevice::ReadOnly))
                Lines = File.readAll().split('\n').size();
        });
        const qint64 Bytes = QFileInfo(plat::LadspaListingFile()).size();
        char Name[64];
        std::snprintf(Name, sizeof Name, "%6d plug-ins (%5.1f MB)", Count, double(Bytes) / 1e6);
        Report(28, Name, Registering, "reading the listing's lines", ReadSeconds);
        std::printf("%28s %8.2f us a plug-in (%lld lines)\n", "", Registering / Count * 1e6, static_cast<long long>(Lines));
    }
    return 0;
}
