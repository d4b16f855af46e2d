/*
 * Runs the jwm window manager on a given X display, with a click-to-focus configuration written
 * into a folder. It then waits until an X client sees a window manager running there. The
 * destructor asks jwm to end and kills it if it has not ended within three seconds.
 */
#include "tests/support/WindowManager.h"

#include "tests/support/TestSupport.h"
#include "tests/support/XClient.h"

#include <QElapsedTimer>
#include <QProcessEnvironment>
#include <QStandardPaths>
#include <QThread>

namespace {

// Click to focus, as desktops are set up; no tray, menus or programs of its own.
const char* const Configuration = R"(<?xml version="1.0"?>
<JWM>
  <FocusModel>click</FocusModel>
</JWM>
)";

}  // namespace

TWindowManager::~TWindowManager()
{
    if (FManager.state() == QProcess::NotRunning)
        return;
    FManager.terminate();
    if (!FManager.waitForFinished(3000))
        FManager.kill();
    FManager.waitForFinished(3000);
}

bool TWindowManager::Available()
{
    return !QStandardPaths::findExecutable(QStringLiteral("jwm")).isEmpty();
}

bool TWindowManager::Start(const QString& Display, const QString& Folder)
{
    const QString File = Folder + QStringLiteral("/jwmrc");
    if (!WriteFileBytes(File, Configuration))
        return false;
    QProcessEnvironment Env = QProcessEnvironment::systemEnvironment();
    Env.insert(QStringLiteral("DISPLAY"), Display);
    Env.insert(QStringLiteral("HOME"), Folder);
    FManager.setProcessEnvironment(Env);
    // jwm's output goes straight to the test program's own output streams.
    FManager.setProcessChannelMode(QProcess::ForwardedChannels);
    FManager.start(QStringLiteral("jwm"), {QStringLiteral("-f"), File});
    if (!FManager.waitForStarted(5000))
        return false;
    TXClient Client(Display);
    QElapsedTimer Timer;
    Timer.start();
    // Stops early if jwm exits, so a manager that could not take the display fails at once rather
    // than after 30 seconds.
    while (Timer.elapsed() < 30000 && FManager.state() == QProcess::Running) {
        if (Client.WindowManagerRunning())
            return true;
        QThread::msleep(50);
    }
    return false;
}
