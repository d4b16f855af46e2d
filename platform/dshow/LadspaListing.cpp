/*
 * Stores and loads the cache of which plug-ins each LADSPA library held, keyed by library path and
 * checked against each file's stat identity. ReadLadspaListing parses the text file line by line
 * and returns an empty listing on any malformed line, so a damaged cache counts as no cache at
 * all. WriteLadspaListing builds the whole text in memory and commits it through QSaveFile, so
 * readers see either the old file or the complete new one. LadspaFileId gives the identity that a
 * caller compares against the stored one.
 */
#include "platform/dshow/LadspaListing.h"

#include "platform/registry/Registry.h"

#include <QDir>
#include <QFile>
#include <QSaveFile>

#include <sys/stat.h>

namespace plat {

namespace {

// Must equal the first line exactly; changing the version makes every older cache read as empty.
const QByteArray Header = "LADSPA-LISTING 2";
// A listing larger than this is not read.
constexpr qint64 MaxListingBytes = 64 * 1024 * 1024;

// toPercentEncoding keeps only letters, digits and "-._~", so the encoded field never holds a
// space or a line end and stays a single field when split.
QByteArray Encoded(const QByteArray& Text)
{
    return Text.toPercentEncoding();
}

}  // namespace

QString LadspaListingFile()
{
    return TRegistry::StorageFolder() + QStringLiteral("/ladspa-listing.cache");
}

std::optional<TLadspaFileId> LadspaFileId(const QString& Path)
{
    struct stat Info;
    if (stat(QFile::encodeName(Path).constData(), &Info) != 0)
        return std::nullopt;
    TLadspaFileId Id;
    Id.Device = std::uint64_t(Info.st_dev);
    Id.Inode = std::uint64_t(Info.st_ino);
    Id.Size = std::int64_t(Info.st_size);
    // Seconds and nanoseconds are folded into one count, e.g. tv_sec 2 and tv_nsec 5 give
    // 2000000005.
    Id.ModifiedNs = std::int64_t(Info.st_mtim.tv_sec) * 1000000000 + Info.st_mtim.tv_nsec;
    Id.ChangedNs = std::int64_t(Info.st_ctim.tv_sec) * 1000000000 + Info.st_ctim.tv_nsec;
    return Id;
}

TLadspaListing ReadLadspaListing()
{
    QFile File(LadspaListingFile());
    // The size limit is checked before readAll, so an oversized file is never loaded into memory.
    if (!File.open(QIODevice::ReadOnly) || File.size() > MaxListingBytes)
        return {};
    const QList<QByteArray> Lines = File.readAll().split('\n');
    if (Lines.isEmpty() || Lines.first() != Header)
        return {};
    TLadspaListing Listing;
    TLadspaListedLibrary* Current = nullptr;
    // Any line that is not a valid lib, plug or final end record returns an empty listing, so the
    // result is never partial.
    for (qsizetype I = 1; I < Lines.size(); ++I) {
        const QList<QByteArray> Fields = Lines[I].split(' ');
        // Rebuilt on each line, so a flag from an earlier line cannot pass a field of this one.
        bool Ok[5] = {false, false, false, false, false};
        if (Fields.size() == 7 && Fields[0] == "lib") {
            TLadspaListedLibrary Library;
            Library.Id.Device = Fields[1].toULongLong(&Ok[0]);
            Library.Id.Inode = Fields[2].toULongLong(&Ok[1]);
            Library.Id.Size = Fields[3].toLongLong(&Ok[2]);
            Library.Id.ModifiedNs = Fields[4].toLongLong(&Ok[3]);
            Library.Id.ChangedNs = Fields[5].toLongLong(&Ok[4]);
            const QString Path = QFile::decodeName(QByteArray::fromPercentEncoding(Fields[6]));
            // A repeated path is refused rather than overwritten.
            if (!Ok[0] || !Ok[1] || !Ok[2] || !Ok[3] || !Ok[4] || Path.isEmpty() || Listing.count(Path))
                return {};
            // Current points into the map, whose element references survive later insertions; each
            // following plug line belongs to this library.
            Current = &(Listing[Path] = std::move(Library));
        } else if (Fields.size() == 5 && Fields[0] == "plug" && Current) {
            TLadspaListedPlugin Plugin;
            Plugin.Index = Fields[1].toULong(&Ok[0]);
            Plugin.UniqueId = Fields[2].toULong(&Ok[1]);
            Plugin.Label = QByteArray::fromPercentEncoding(Fields[3]);
            Plugin.Name = QString::fromUtf8(QByteArray::fromPercentEncoding(Fields[4]));
            // The count check refuses a library once it already holds LadspaMaxDescriptors
            // entries.
            if (!Ok[0] || !Ok[1] || Plugin.Index >= LadspaMaxDescriptors || Current->Plugins.size() >= LadspaMaxDescriptors)
                return {};
            Current->Plugins.push_back(std::move(Plugin));
        } else if (Fields.size() == 1 && Fields[0] == "end" && I + 2 >= Lines.size()) {
            return Listing;
        } else {
            return {};
        }
    }
    return {};  // no "end": the file was cut short
}

bool WriteLadspaListing(const TLadspaListing& Listing)
{
    if (!QDir().mkpath(TRegistry::StorageFolder()))
        return false;
    // QSaveFile writes to a temporary file and only replaces the listing on commit.
    QSaveFile File(LadspaListingFile());
    if (!File.open(QIODevice::WriteOnly))
        return false;
    QByteArray Text = Header + '\n';
    for (const auto& [Path, Library] : Listing) {
        Text += "lib " + QByteArray::number(qulonglong(Library.Id.Device)) + ' ' + QByteArray::number(qulonglong(Library.Id.Inode))
            + ' ' + QByteArray::number(qlonglong(Library.Id.Size)) + ' ' + QByteArray::number(qlonglong(Library.Id.ModifiedNs)) + ' '
            + QByteArray::number(qlonglong(Library.Id.ChangedNs)) + ' ' + Encoded(QFile::encodeName(Path)) + '\n';
        for (const TLadspaListedPlugin& Plugin : Library.Plugins)
            Text += "plug " + QByteArray::number(qulonglong(Plugin.Index)) + ' ' + QByteArray::number(qulonglong(Plugin.UniqueId)) + ' '
                + Encoded(Plugin.Label) + ' ' + Encoded(Plugin.Name.toUtf8()) + '\n';
    }
    Text += "end\n";
    File.write(Text);
    // commit returns false when any earlier write failed, so the ignored write result is still
    // reported here.
    return File.commit();
}

}  // namespace plat
