#include "tests/support/PrivateXServer.h"

#include <QElapsedTimer>
#include <QStandardPaths>

TPrivateXServer::~TPrivateXServer()
{
    if (FServer.state() == QProcess::NotRunning)
        return;
    FServer.terminate();
    if (!FServer.waitForFinished(3000))
        FServer.kill();
    FServer.waitForFinished(3000);
}

bool TPrivateXServer::Available()
{
    return !QStandardPaths::findExecutable(QStringLiteral("Xvfb")).isEmpty();
}

bool TPrivateXServer::Start()
{
    // -displayfd: the server writes the display number it took to stdout once it is ready.
    FServer.start(QStringLiteral("Xvfb"), {QStringLiteral("-displayfd"), QStringLiteral("1"), QStringLiteral("-screen"),
                                           QStringLiteral("0"), QStringLiteral("1024x768x24"),
                                           QStringLiteral("-nolisten"), QStringLiteral("tcp")});
    if (!FServer.waitForStarted(5000))
        return false;
    QByteArray Number;
    QElapsedTimer Timer;
    Timer.start();
    while (!Number.contains('\n') && Timer.elapsed() < 10000 && FServer.state() == QProcess::Running) {
        FServer.waitForReadyRead(200);
        Number += FServer.readAllStandardOutput();
    }
    if (!Number.contains('\n'))
        return false;
    Display = QLatin1Char(':') + QString::fromLatin1(Number.trimmed());
    return true;
}
