/*
 * Walks a folder tree depth first, collecting plug-in files and every sub-folder that holds one. A
 * set of canonical paths is shared across the recursion to stop revisits.
 */
#include "effects/VSTFolderScan.h"

#include <QDir>
#include <QFileInfo>
#include <QSet>

namespace {

const QString PlugInExtension = QStringLiteral(".so");

void ScanInto(const QString& Folder, QSet<QString>& Seen, std::vector<FileInfo>& List)
{
    // canonicalFilePath resolves links and is empty for a path that does not exist, so such a
    // folder is skipped.
    const QString Real = QFileInfo(Folder).canonicalFilePath();
    if (Real.isEmpty() || Seen.contains(Real))
        return;
    Seen.insert(Real);
    const QDir Dir(Folder);
    const QFileInfoList Entries
        = Dir.entryInfoList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Unsorted);
    for (const QFileInfo& Entry : Entries) {
        if (Entry.isDir()) {
            FileInfo Sub{Entry.fileName(), true, {}};
            ScanInto(Entry.filePath(), Seen, Sub.SubList);
            // Sub-folders with no plug-in anywhere below them are dropped.
            if (!Sub.SubList.empty())
                List.push_back(std::move(Sub));
        } else if (Entry.isFile() && IsVSTPlugInFileName(Entry.fileName())) {
            List.push_back(FileInfo{Entry.fileName(), false, {}});
        }
    }
}

}  // namespace

bool IsVSTPlugInFileName(const QString& Name)
{
    const QString Lower = Name.toLower();
    const qsizetype First = Lower.indexOf(PlugInExtension);
    // Example: "a.so" passes, while "a.so.1" and "a.so.so" fail because their first ".so" does not
    // end the name.
    if (First < 0 || First + PlugInExtension.size() != Lower.size())
        return false;
    return Name.compare(QStringLiteral("ActiveMovie.so"), Qt::CaseInsensitive) != 0
           && Name.compare(QStringLiteral("VSTDynamics.so"), Qt::CaseInsensitive) != 0;
}

std::vector<FileInfo> ScanVSTFolder(const QString& Folder)
{
    std::vector<FileInfo> List;
    QSet<QString> Seen;
    ScanInto(Folder, Seen, List);
    return List;
}

int CompareFileInfoNames(const FileInfo& A, const FileInfo& B)
{
    // Both names are case-folded and then compared by the locale; the result is negative, zero or
    // positive.
    return QString::localeAwareCompare(A.Name.toCaseFolded(), B.Name.toCaseFolded());
}
