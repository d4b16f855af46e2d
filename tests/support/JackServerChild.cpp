/*
 * Runs a JACK test in a child process of the test program, on a private server. Also finds that
 * server's output device from inside the child. The server lives on the parent's stack until the
 * child has ended, so every JACK call the child makes reaches a running server.
 */
#include "tests/support/JackServerChild.h"

#include "platform/wavedev/WaveDevices.h"
#include "tests/support/ChildTest.h"
#include "tests/support/JackServer.h"

#include <gtest/gtest.h>

#include <QProcess>

void RunChildOnJackServer(const QString& Purpose, const char* ChildVariable, const QString& ChildTest)
{
    if (!TJackServer::Installed())
        GTEST_SKIP() << "no JACK server here (scripts/setup installs jackd2)";
    const QString Name = TJackServer::PrivateName(Purpose);
    TJackServer Server(Name);
    QString Why;
    if (!Server.WaitReady(Why))
        GTEST_SKIP() << "the JACK server with the dummy driver did not start: " << Why.toStdString();

    QProcess Child;
    QProcessEnvironment Env = QProcessEnvironment::systemEnvironment();
    Env.insert(QString::fromLatin1(ChildVariable), QStringLiteral("1"));
    Env.insert(QStringLiteral("JACK_DEFAULT_SERVER"), Name);
    Env.remove(QStringLiteral("QUORVEL_WAVEDEV"));
    Child.setProcessEnvironment(Env);
    Child.setProcessChannelMode(QProcess::ForwardedChannels);
    const TChildTest Run(ChildTest);
    Run.Start(Child);
    ASSERT_TRUE(Child.waitForStarted());
    // Gives the whole child run two minutes. If this assertion fails, the function returns before
    // the exit checks, and the server's destructor stops the server.
    ASSERT_TRUE(Child.waitForFinished(120000));
    EXPECT_EQ(Child.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(Child.exitCode(), 0);
    Run.ExpectRanAlone();
}

int JackWaveOutputDevice()
{
    int Device = -2;
    // The loop does not stop at the first match. If several devices are named "system", the last
    // index wins: matches at 1 and 3 give 3.
    for (int Each = 0; Each < plat::WaveOutGetNumDevs(); ++Each) {
        plat::WaveDevCaps Caps;
        if (plat::WaveOutGetDevCaps(Each, Caps) == plat::MMSYSERR_NOERROR
            && Caps.productName == QStringLiteral("system"))
            Device = Each;
    }
    return Device;
}
