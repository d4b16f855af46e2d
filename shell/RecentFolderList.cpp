/*
 * Keeps a recent-folder combo box as a newest-first list of at most RecentFolderCount entries and
 * reads it back as a fixed array.
 */
#include "shell/RecentFolderList.h"

#include <QComboBox>
#include <QFileInfo>

QString FolderWithSeparator(const QString& FileName)
{
    QString Folder = QFileInfo(FileName).absolutePath();
    if (!Folder.endsWith(QLatin1Char('/')))
        Folder += QLatin1Char('/');
    return Folder;
}

void PutRecentFolder(QComboBox& List, const QString& Folder)
{
    // The match is exact, so case differences count as distinct folders. Removing a found entry
    // first keeps duplicates out and the count unchanged.
    const int Found = List.findText(Folder, Qt::MatchExactly);
    if (Found >= 0)
        List.removeItem(Found);
    else if (List.count() >= RecentFolderCount)
        List.removeItem(List.count() - 1);
    List.insertItem(0, Folder);
    List.setCurrentIndex(0);
}

TRecentFolders RecentFolderEntries(const QComboBox& List)
{
    TRecentFolders Folders;
    for (int N = 0; N < RecentFolderCount && N < List.count(); ++N)
        Folders[std::size_t(N)] = List.itemText(N);
    return Folders;
}
