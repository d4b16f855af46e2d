/*
 * Keeps one process-wide runner; RunHostDialog uses it when one is set, and otherwise runs the
 * dialog modally.
 */
#include "shell/HostDialogRunner.h"

#include <QGuiApplication>

namespace {

THostDialogRunner InstalledRunner;

bool RunModally(QDialog& Host)
{
    const QString Platform = QGuiApplication::platformName();
    if (Platform == QLatin1String("offscreen") || Platform == QLatin1String("minimal"))
        return false;
    return Host.exec() == QDialog::Accepted;
}

}  // namespace

THostDialogRunner SetHostDialogRunner(THostDialogRunner Runner)
{
    // The old runner is moved out first so that the caller can reinstall it later.
    THostDialogRunner Previous = std::move(InstalledRunner);
    InstalledRunner = std::move(Runner);
    return Previous;
}

bool RunHostDialog(QDialog& Host)
{
    return InstalledRunner ? InstalledRunner(Host) : RunModally(Host);
}
