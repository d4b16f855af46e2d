/*
 * Asks for a folder with Qt's own directory-only dialog, starting on the desktop, or on the home
 * folder when there is no desktop folder.
 */
#include "shell/FolderBrowser.h"

#include "platform/files/Files.h"
#include "shell/HostDialogRunner.h"

#include <QDir>
#include <QFileDialog>
#include <QStandardPaths>

bool BrowseForFolder(QWidget* Owner, const QString& Caption, QString& Folder)
{
    QFileDialog Dialog(Owner, Caption);
    Dialog.setOption(QFileDialog::DontUseNativeDialog);
    Dialog.setOption(QFileDialog::ShowDirsOnly);
    Dialog.setFileMode(QFileDialog::Directory);
    const QString Desktop = QStandardPaths::writableLocation(QStandardPaths::DesktopLocation);
    Dialog.setDirectory(plat::DirectoryExists(Desktop) ? Desktop : QDir::homePath());
    if (!RunHostDialog(Dialog))
        return false;
    const QStringList Chosen = Dialog.selectedFiles();
    // An accepted dialog with nothing selected counts as Cancel and leaves Folder unchanged.
    if (Chosen.isEmpty())
        return false;
    Folder = Chosen.first();
    return true;
}
