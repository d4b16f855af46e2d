/*
 * Runs jack_midi_dump as a child process on a named JACK server and reads what it prints to
 * confirm which MIDI events reached it. The constructor starts the monitor. WaitUntilListening
 * proves the monitor's cycles run by sending it a probe byte through a TJackMidiClient.
 * WaitForEvent then looks for the text Line makes from given bytes in everything printed so far.
 */
#include "tests/peers/midi/JackMidiDump.h"

#include "platform/threads/MainThread.h"
#include "tests/peers/midi/JackMidiClient.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QProcessEnvironment>
#include <QStandardPaths>
#include <QStringList>
#include <QThread>

bool TJackMidiDump::Installed()
{
    // Both tools are needed, because the monitor is started through stdbuf.
    return !QStandardPaths::findExecutable(QStringLiteral("jack_midi_dump")).isEmpty()
           && !QStandardPaths::findExecutable(QStringLiteral("stdbuf")).isEmpty();
}

TJackMidiDump::TJackMidiDump(const QString& Server)
{
    QProcessEnvironment Env = QProcessEnvironment::systemEnvironment();
    Env.insert(QStringLiteral("JACK_DEFAULT_SERVER"), Server);
    FDump.setProcessEnvironment(Env);
    // Line-buffered, so each event can be read as soon as it is printed.
    FDump.start(QStringLiteral("stdbuf"), {QStringLiteral("-oL"), QStringLiteral("jack_midi_dump"), ClientName()});
    FDump.waitForStarted();
}

QString TJackMidiDump::ClientName()
{
    return QStringLiteral("midi-monitor-%1").arg(QCoreApplication::applicationPid());
}

QString TJackMidiDump::Port() const
{
    return ClientName() + QStringLiteral(":input");
}

TJackMidiDump::~TJackMidiDump()
{
    FDump.terminate();
    // If terminate does not end the monitor within 3 s, it is killed.
    if (!FDump.waitForFinished(3000)) {
        FDump.kill();
        FDump.waitForFinished(3000);
    }
}

QString TJackMidiDump::Line(const std::vector<quint8>& Bytes)
{
    QStringList Hex;
    for (quint8 Byte : Bytes)
        Hex << QStringLiteral("%1").arg(Byte, 2, 16, QLatin1Char('0'));
    // Each byte becomes two lowercase hex digits; the leading ": " and the closing newline make
    // the match whole, so {0xF0, 0x7E, 0x01, 0xF7} gives ": f0 7e 01 f7\n", which a longer event
    // starting with the same bytes does not contain.
    return QStringLiteral(": ") + Hex.join(QLatin1Char(' ')) + QLatin1Char('\n');
}

bool TJackMidiDump::WaitForEvent(const std::vector<quint8>& Bytes, int TimeoutMs)
{
    const QString Expected = Line(Bytes);
    QElapsedTimer Timer;
    Timer.start();
    for (;;) {
        FDump.waitForReadyRead(10);
        // FPrinted is never cleared, so an event printed before this call also matches.
        FPrinted += QString::fromLocal8Bit(FDump.readAllStandardOutput());
        if (FPrinted.contains(Expected))
            return true;
        if (Timer.elapsed() > TimeoutMs)
            return false;
        // Between reads the main thread's Qt events and queued calls run, so work the test is
        // waiting on keeps going.
        QCoreApplication::processEvents();
        plat::ProcessMainThreadCalls();
    }
}

bool TJackMidiDump::WaitUntilListening(int TimeoutMs)
{
    TJackMidiClient Probe(QStringLiteral("midi-monitor-probe"));
    if (!Probe.Ok())
        return false;
    const std::vector<quint8> ActiveSensing{0xFE};
    QElapsedTimer Timer;
    Timer.start();
    while (Timer.elapsed() < TimeoutMs) {
        if (!Probe.ConnectOutput(Port())) {
            QThread::msleep(20);
            continue;
        }
        // Each try sends one Active Sensing byte and waits 200 ms for it to be printed; a byte
        // that reaches the monitor before its cycles run is missed, so the loop sends again until
        // the time is up.
        if (Probe.Send(ActiveSensing) && WaitForEvent(ActiveSensing, 200))
            return true;
    }
    return false;
}
