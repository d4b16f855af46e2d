// The Reopen list of recent files and the recent folders of the file dialogs. Main thread.

#include "shell/MainWindow.h"

#include "platform/files/Files.h"
#include "shell/FileCommandSupport.h"
#include "shell/RecentFolderList.h"

#include <algorithm>

using namespace filecmd;

// A name that is empty, missing on disk, or already listed (ignoring case) leaves the list as it
// is. Otherwise every entry shifts down one slot, the last drops off, and Name takes slot 0. For
// example, A,B,C,D plus E gives E,A,B,C. The listener is told in every case, so an empty name just
// refreshes the Reopen menu.
void TMainForm::AddToRecentFiles(const QString& Name)
{
    if (!Name.isEmpty() && plat::FileExists(Name)) {
        const QString Lower = Name.toLower();
        const bool Listed =
            std::any_of(ReopenCaptions.begin(), ReopenCaptions.end(), [&](const QString& Caption) { return Caption.toLower() == Lower; });
        if (!Listed) {
            std::move_backward(ReopenCaptions.begin(), ReopenCaptions.end() - 1, ReopenCaptions.end());
            ReopenCaptions[0] = Name;
        }
    }
    if (ReopenListChanged)
        ReopenListChanged();
}

void TMainForm::SubOpenItem1Click(QObject* Sender)
{
    if (WindowBusy() || Sender == nullptr)
        return;
    const QString Item = Sender->objectName();
    const QString Prefix = QStringLiteral("SubOpenItem");
    bool Numbered = false;
    // "SubOpenItem3" gives index 2. A name without the prefix, or with a non-numeric suffix,
    // leaves Numbered false and is ignored.
    const int Index = Item.startsWith(Prefix) ? Item.mid(Prefix.size()).toInt(&Numbered) - 1 : -1;
    if (!Numbered || Index < 0 || Index >= int(ReopenCaptions.size()))
        return;
    const QString Name = ReopenCaptions[std::size_t(Index)];
    if (!OpenableFile(Name, QStringLiteral("File is incorrect format\r\n")))
        return;
    // Only a file whose load has started goes to the top.
    if (!LoadFile(Name))
        return;
    // The chosen entry trades places with the top one: picking C in A,B,C,D gives C,B,A,D.
    std::swap(ReopenCaptions[std::size_t(Index)], ReopenCaptions[0]);
    AddToRecentFiles(QString());
}

void TMainForm::GetRecentDir(int N, QString& Text) const
{
    // An index outside 0..RecentFolderCount-1 yields an empty string.
    Text = N >= 0 && N < RecentFolderCount ? RecentDirList[std::size_t(N)] : QString();
}

void TMainForm::SetRecentDir(int N, const QString& Text)
{
    if (N >= 0 && N < RecentFolderCount)
        RecentDirList[std::size_t(N)] = Text;
}

std::array<QString, 8> TMainForm::RecentDirs() const
{
    std::array<QString, 8> Dirs;
    std::copy_n(RecentDirList.begin(), Dirs.size(), Dirs.begin());
    return Dirs;
}
