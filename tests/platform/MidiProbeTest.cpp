// Looking for a MIDI system is silent: on a machine without a JACK server or an ALSA sequencer the
// port lists are empty, nothing is printed on stderr, and the missing system is told once.

#include "platform/midi/MidiBackend.h"
#include "platform/midi/MidiInput.h"
#include "platform/midi/MidiOutput.h"
#include "tests/support/ScopedEnvironment.h"
#include "tests/support/TestSupport.h"

#include <QFile>

#include <gtest/gtest.h>

#include <cstdio>
#include <iostream>

#include <fcntl.h>
#include <unistd.h>

namespace {

// What the calls of Body write on the process's stderr (file descriptor 2).
QByteArray StderrOf(const std::function<void()>& Body)
{
    const QString Path = TestDir() + QStringLiteral("/stderr.txt");
    std::fflush(stderr);
    std::cerr.flush();
    const int Saved = ::dup(2);
    const int File = ::open(QFile::encodeName(Path).constData(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    ::dup2(File, 2);
    ::close(File);
    Body();
    std::fflush(stderr);
    std::cerr.flush();
    ::dup2(Saved, 2);
    ::close(Saved);
    return ReadFileBytes(Path);
}

// libjack opens its metadata store under /dev/shm at every client open, and the store's own library
// prints a line when another test's JACK server removes it at that moment. Those lines come from
// servers of other tests running beside this one, not from the probe, and are left out.
QByteArray WithoutOtherServersTraces(const QByteArray& Printed)
{
    QByteArray Kept;
    for (const QByteArray& Line : Printed.split('\n')) {
        if (!Line.isEmpty() && !Line.startsWith("/dev/shm/jack_db"))
            Kept += Line + '\n';
    }
    return Kept;
}

TEST(MidiProbe, NoSystemMeansEmptyListsNothingOnStderrAndOneNotice)
{
    // A JACK server of this name never runs; the sequencer may or may not be there.
    TScopedEnvironment Server("JACK_DEFAULT_SERVER", QStringLiteral("ostrel-nobody-here"));
    for (const char* Chosen : {"jack", "alsa", ""}) {
        SCOPED_TRACE(Chosen);
        TScopedEnvironment Backend("QUORVEL_MIDI", QString::fromLatin1(Chosen));
        const QByteArray Printed = StderrOf([] {
            for (int i = 0; i < 3; ++i) {
                TMidiInput::DeviceNames();
                TMidiOutput::DeviceNames();
                TMidiOutput Output;
                Output.SetDeviceID(0);
                Output.Open();
            }
        });
        EXPECT_EQ(WithoutOtherServersTraces(Printed), QByteArray());
    }
    TScopedEnvironment Backend("QUORVEL_MIDI", QStringLiteral("jack"));
    EXPECT_TRUE(TMidiInput::DeviceNames().isEmpty());
    EXPECT_FALSE(plat::ActiveMidiBackend().Present());
    EXPECT_FALSE(plat::TakeMissingMidiSystemNotice().isEmpty());
    EXPECT_TRUE(plat::TakeMissingMidiSystemNotice().isEmpty()) << "told once";
}

}  // namespace
