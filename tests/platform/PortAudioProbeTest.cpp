#include "platform/wavedev/PortAudioDevice.h"
#include "tests/support/ChildTest.h"

#include <QProcess>
#include <QStandardPaths>

#include <gtest/gtest.h>

namespace {

// Run by the tests below in a child process, so that its standard error can be read whole.
TEST(PortAudioProbeChild, DISABLED_Probe)
{
    if (qEnvironmentVariableIsEmpty("OSTREL_PROBE_CHILD"))
        GTEST_SKIP() << "run only as the child of the device probe tests";
    plat::PortAudioDevice::Create();
}

// Runs the probe in a child (started by Launcher when it is set) and expects at most one line of
// the probe's own on its standard error.
void ExpectQuietProbe(const QStringList& Launcher = {})
{
    QProcess Child;
    QProcessEnvironment Env = QProcessEnvironment::systemEnvironment();
    Env.insert(QStringLiteral("OSTREL_PROBE_CHILD"), QStringLiteral("1"));
    Env.remove(QStringLiteral("JACK_NO_START_SERVER"));
    Child.setProcessEnvironment(Env);
    const TChildTest Run(QStringLiteral("PortAudioProbeChild.DISABLED_Probe"));
    Run.Start(Child, Launcher);
    ASSERT_TRUE(Child.waitForFinished(60000));
    EXPECT_EQ(Child.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(Child.exitCode(), 0);
    Run.ExpectRanAlone();
    QByteArray Errors;
    for (const QByteArray& Line : Child.readAllStandardError().split('\n'))
        if (!Line.startsWith("QStandardPaths:") && !Line.isEmpty())
            Errors += Line + '\n';
    EXPECT_FALSE(Errors.contains("ALSA lib")) << Errors.constData();
    EXPECT_FALSE(Errors.contains("jack")) << Errors.constData();
    EXPECT_LE(Errors.count('\n'), 1) << Errors.constData();
}

// On a machine without a sound card or a JACK server, ALSA and JACK print dozens of lines while
// PortAudio looks for devices. The probe says at most one line of its own.
TEST(PortAudioProbe, TheDeviceProbeIsQuiet)
{
    ExpectQuietProbe();
}

// libjack keeps a database of its own in /dev/shm, shared by every JACK server and client of the user.
// When servers come and go beside each other one may leave it half made, and a client that opens it
// then hears from the database library, which writes to the standard error itself ("__db.001: No such
// file or directory", "unable to join the environment"). The child has a /dev/shm of its own (a
// mount namespace), so that no JACK program of the machine sees the database made half here.
TEST(PortAudioProbe, TheDeviceProbeIsQuietWhenJacksDatabaseIsHalfMade)
{
    const QString Unshare = QStandardPaths::findExecutable(QStringLiteral("unshare"));
    ASSERT_FALSE(Unshare.isEmpty()) << "unshare is missing (package util-linux)";
    const QStringList Namespace = {Unshare, QStringLiteral("--user"), QStringLiteral("--map-root-user"),
                                   QStringLiteral("--mount"), QStringLiteral("--ipc")};
    if (QProcess::execute(Namespace.first(), Namespace.mid(1) << QStringLiteral("true")) != 0)
        GTEST_SKIP() << "this machine gives no user and mount namespaces";
    // The first region file made and never filled, as its maker leaves it when stopped early.
    const QString HalfMade = QStringLiteral(
        "mount -t tmpfs tmpfs /dev/shm && mkdir /dev/shm/jack_db-$(id -u) && : > /dev/shm/jack_db-$(id -u)/__db.001 "
        "&& exec \"$@\"");
    ExpectQuietProbe(Namespace + QStringList{QStringLiteral("sh"), QStringLiteral("-c"), HalfMade, QStringLiteral("sh")});
}

}  // namespace
