#include "platform/wavedev/PortAudioDevice.h"
#include "tests/support/ChildTest.h"

#include <QProcess>

#include <gtest/gtest.h>

namespace {

// Run by TheDeviceProbeIsQuiet in a child process, so that its standard error can be read whole.
TEST(PortAudioProbeChild, DISABLED_Probe)
{
    if (qEnvironmentVariableIsEmpty("OSTREL_PROBE_CHILD"))
        GTEST_SKIP() << "run only as the child of TheDeviceProbeIsQuiet";
    plat::PortAudioDevice::Create();
}

// On a machine without a sound card or a JACK server, ALSA and JACK print dozens of lines while
// PortAudio looks for devices. The probe says at most one line of its own.
TEST(PortAudioProbe, TheDeviceProbeIsQuiet)
{
    QProcess Child;
    QProcessEnvironment Env = QProcessEnvironment::systemEnvironment();
    Env.insert(QStringLiteral("OSTREL_PROBE_CHILD"), QStringLiteral("1"));
    Env.remove(QStringLiteral("JACK_NO_START_SERVER"));
    Child.setProcessEnvironment(Env);
    const TChildTest Run(QStringLiteral("PortAudioProbeChild.DISABLED_Probe"));
    Run.Start(Child);
    ASSERT_TRUE(Child.waitForFinished(60000));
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

}  // namespace
