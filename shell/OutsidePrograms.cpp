/*
 * Starts programs detached and opens addresses, with one file-scope opener that, while set,
 * replaces QDesktopServices for OpenWithDesktop.
 */
#include "shell/OutsidePrograms.h"

#include <QDesktopServices>
#include <QProcess>

namespace {
TDesktopOpener InstalledOpener;
}

bool StartOutsideProgram(const QString& Program, const QStringList& Arguments)
{
    // An empty name is refused here and never reaches QProcess.
    if (Program.isEmpty())
        return false;
    return QProcess::startDetached(Program, Arguments);
}

bool OpenWithDesktop(const QUrl& Address)
{
    return InstalledOpener ? InstalledOpener(Address) : QDesktopServices::openUrl(Address);
}

TDesktopOpener SetDesktopOpener(TDesktopOpener Opener)
{
    TDesktopOpener Previous = std::move(InstalledOpener);
    InstalledOpener = std::move(Opener);
    return Previous;
}
