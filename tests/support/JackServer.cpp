#include "tests/support/JackServer.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QProcessEnvironment>
#include <QStandardPaths>
#include <QThread>

#include <signal.h>
#include <sys/prctl.h>

QString TJackServer::PrivateName(const QString& Purpose)
{
    return QStringLiteral("ostrel-%1-%2").arg(Purpose).arg(QCoreApplication::applicationPid());
}

bool TJackServer::Installed()
{
    return !QStandardPaths::findExecutable(QStringLiteral("jackd")).isEmpty()
           && !QStandardPaths::findExecutable(QStringLiteral("jack_wait")).isEmpty();
}

TJackServer::TJackServer(const QString& Name, int Period)
    : FName(Name)
{
    QProcessEnvironment Env = QProcessEnvironment::systemEnvironment();
    Env.insert(QStringLiteral("JACK_NO_AUDIO_RESERVATION"), QStringLiteral("1"));
    FServer.setProcessEnvironment(Env);
    FServer.setProcessChannelMode(QProcess::MergedChannels);
    if (FLog.open())
        FServer.setStandardOutputFile(FLog.fileName());
    // The server also goes when this process dies without reaching the destructor, told to quit so
    // that it leaves the machine's table of JACK servers: a killed server keeps its place there for
    // good, and with eight places taken no server starts on the machine.
    FServer.setChildProcessModifier([] { prctl(PR_SET_PDEATHSIG, SIGTERM); });
    // A short client time-out: a client of the test process may never be closed, and the server
    // waits that long for it when told to quit.
    FArguments = {QStringLiteral("--no-realtime"), QStringLiteral("-t"), QStringLiteral("200"), QStringLiteral("-n"), Name,
                  QStringLiteral("-d"), QStringLiteral("dummy"), QStringLiteral("-r"), QStringLiteral("44100"),
                  QStringLiteral("-p"), QString::number(Period)};
    FServer.start(QStringLiteral("jackd"), FArguments);
}

TJackServer::~TJackServer()
{
    if (FServer.state() == QProcess::NotRunning)
        return;
    ::kill(pid_t(FServer.processId()), SIGCONT);  // a paused server could not quit
    ::kill(pid_t(FServer.processId()), SIGINT);
    if (!FServer.waitForFinished(10000)) {
        FServer.kill();
        FServer.waitForFinished(5000);
    }
}

bool TJackServer::WaitReady(QString& Why)
{
    // A machine runs eight JACK servers at most. Other test programs' servers give their places up as
    // their tests end, so a server refused for want of one is started again until one is free.
    QDeadlineTimer Deadline(120000);
    for (;;) {
        if (!FServer.waitForStarted(10000)) {
            Why = FServer.errorString();
            return false;
        }
        // The waiting client is named after the server: libjack names a client's socket after the
        // client alone, so two test programs each waiting for their own server as "wait" would take
        // each other's.
        QProcess Wait;
        Wait.start(QStringLiteral("jack_wait"), {QStringLiteral("-s"), FName, QStringLiteral("-n"), FName + QStringLiteral("-wait"),
                                                 QStringLiteral("-w"), QStringLiteral("-t"), QStringLiteral("15")});
        // A server refused a place says so and lingers without serving.
        const auto NoPlace = [this] { return Log().contains("Too many servers already active"); };
        QDeadlineTimer WaitLimit(30000);
        while (!Wait.waitForFinished(50) && FServer.state() == QProcess::Running && !NoPlace() && !WaitLimit.hasExpired()) {
        }
        if (Wait.state() == QProcess::NotRunning && Wait.exitCode() == 0 && FServer.state() == QProcess::Running)
            return true;
        Wait.kill();
        Wait.waitForFinished(5000);
        if (!NoPlace() || Deadline.hasExpired()) {
            Why = QString::fromLocal8Bit(Log() + Wait.readAll());
            return false;
        }
        FServer.kill();  // it holds no place that could be left behind
        FServer.waitForFinished(5000);
        QThread::msleep(100);
        FServer.start(QStringLiteral("jackd"), FArguments);
    }
}

void TJackServer::Pause()
{
    ::kill(pid_t(FServer.processId()), SIGSTOP);
}

void TJackServer::Resume()
{
    ::kill(pid_t(FServer.processId()), SIGCONT);
}

QByteArray TJackServer::Log()
{
    FLog.seek(0);
    return FLog.readAll();
}
