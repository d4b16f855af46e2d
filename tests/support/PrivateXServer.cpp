#include "tests/support/PrivateXServer.h"

#include <QElapsedTimer>
#include <QStandardPaths>
#include <QThread>

#include <xcb/xcb.h>

namespace {

// Whether a client can open a connection to Display now.
bool AcceptsConnections(const QString& Display)
{
    xcb_connection_t* Connection = xcb_connect(Display.toLocal8Bit().constData(), nullptr);
    const bool Connected = xcb_connection_has_error(Connection) == 0;
    xcb_disconnect(Connection);
    return Connected;
}

} // namespace

TPrivateXServer::~TPrivateXServer()
{
    Stop();
}

bool TPrivateXServer::Available()
{
    return !QStandardPaths::findExecutable(QStringLiteral("Xvfb")).isEmpty();
}

void TPrivateXServer::Stop()
{
    if (FServer.state() == QProcess::NotRunning)
        return;
    FServer.terminate();
    if (!FServer.waitForFinished(3000))
        FServer.kill();
    FServer.waitForFinished(3000);
}

void TPrivateXServer::Kill()
{
    FServer.kill();
    FServer.waitForFinished(10000);
}

bool TPrivateXServer::Start()
{
    // Servers of tests running side by side race for display numbers; one that lost its socket to a
    // neighbour is replaced by a new one.
    for (int Attempt = 0; Attempt < 3; ++Attempt) {
        if (StartOnce())
            return true;
        Stop();
    }
    return false;
}

bool TPrivateXServer::StartOnce()
{
    // -displayfd: the server writes the display number it took to stdout once it is ready.
    // -noreset: without it the server resets whenever its last client goes, and a client that
    // connects meanwhile (the program after a probe such as xwininfo) is refused.
    FServer.start(QStringLiteral("Xvfb"), {QStringLiteral("-displayfd"), QStringLiteral("1"), QStringLiteral("-noreset"),
                                           QStringLiteral("-screen"), QStringLiteral("0"),
                                           QStringLiteral("1024x768x24"), QStringLiteral("-nolisten"),
                                           QStringLiteral("tcp")});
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
    while (Timer.elapsed() < 15000 && FServer.state() == QProcess::Running) {
        if (AcceptsConnections(Display))
            return true;
        QThread::msleep(100);
    }
    return false;
}
