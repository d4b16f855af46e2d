#pragma once
// The folder browser of the dialogs: Qt's folder dialog opening on the desktop, run modally over Owner
// through the host dialog runner. Main thread only.

#include <QString>

class QWidget;

// True on OK, with the chosen folder in Folder (as the dialog gives it, without a final '/').
bool BrowseForFolder(QWidget* Owner, const QString& Caption, QString& Folder);
