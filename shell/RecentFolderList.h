#pragma once
// The "Recent:" folder list of the open and save dialog hosts: at most eight folders, newest first,
// each with its trailing '/'. Main thread only.

#include <QString>

#include <array>

class QComboBox;

constexpr int RecentFolderCount = 8;
using TRecentFolders = std::array<QString, RecentFolderCount>;

// The folder of FileName with its trailing '/'.
QString FolderWithSeparator(const QString& FileName);

// The folder of a chosen file goes to the top: an entry equal to Folder moves there; otherwise Folder
// is inserted there and, when the list already held eight, the last one is dropped.
void PutRecentFolder(QComboBox& List, const QString& Folder);

// Entries 0 to 7; empty texts beyond the end of the list.
TRecentFolders RecentFolderEntries(const QComboBox& List);
