#pragma once
// What the LADSPA catalogue learnt from each library file it opened, kept in the file
// "ladspa-listing.cache" in the registry's storage folder (TRegistry::StorageFolder), so that a later
// process lists the plug-ins of an unchanged library without loading it. A library counts as unchanged
// while its device, inode, size, modification time and change time (in nanoseconds) are those it was
// listed with; the change time catches a file rewritten in place with its size and modification time
// set back.
//
// File format (UTF-8 text, one record a line, "\n" line ends):
//     LADSPA-LISTING 2
//     lib DEVICE INODE SIZE MTIME-NS CTIME-NS PATH   a library, with the identity it was listed with
//     plug INDEX UNIQUE-ID LABEL NAME                a usable descriptor of the library above
//     end
// PATH, LABEL and NAME are percent-encoded (no space, control character or '%' stays as it is). A
// library lists at most LadspaMaxDescriptors plug-ins, each at an index below it. A file that is
// missing, malformed or of another version lists nothing; it is then written anew. Threads: any (the
// caller serialises).

#include <QByteArray>
#include <QString>

#include <cstdint>
#include <map>
#include <optional>
#include <vector>

namespace plat {

// The descriptor indexes of one library that are looked at; no library lists more plug-ins.
inline constexpr unsigned long LadspaMaxDescriptors = 4096;

// A file's identity as stat reports it.
struct TLadspaFileId {
    std::uint64_t Device = 0;
    std::uint64_t Inode = 0;
    std::int64_t Size = 0;
    std::int64_t ModifiedNs = 0;
    std::int64_t ChangedNs = 0;
    bool operator==(const TLadspaFileId&) const = default;
};

// A usable descriptor: its index in the library's descriptor function and what the catalogue lists.
struct TLadspaListedPlugin {
    unsigned long Index = 0;
    unsigned long UniqueId = 0;
    QByteArray Label;
    QString Name;
};

struct TLadspaListedLibrary {
    TLadspaFileId Id;
    std::vector<TLadspaListedPlugin> Plugins;
};

// Library path -> what it held.
using TLadspaListing = std::map<QString, TLadspaListedLibrary>;

// The identity of the file Path; none when it cannot be read.
std::optional<TLadspaFileId> LadspaFileId(const QString& Path);

// The stored listing (empty when there is none or it is malformed).
TLadspaListing ReadLadspaListing();
// Replaces the stored listing by Listing; false when it could not be written.
bool WriteLadspaListing(const TLadspaListing& Listing);

// The file the listing is kept in.
QString LadspaListingFile();

}  // namespace plat
