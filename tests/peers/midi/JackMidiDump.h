#pragma once
// jack_midi_dump, the JACK tools' MIDI monitor, as an independent peer: started on a server, it
// listens on Port() and prints every event as "<time>: <hex bytes>", one a line.

#include <QProcess>
#include <QString>
#include <QtGlobal>

#include <vector>

class TJackMidiDump {
public:
    static bool Installed();
    // Starts the monitor on the server called Server.
    explicit TJackMidiDump(const QString& Server);
    ~TJackMidiDump();
    // "midi-monitor-<process id>:input" (a client name no other test program uses at the same time).
    QString Port() const;

    // Main thread: waits up to TimeoutMs until the monitor prints what a client of the test's sends it.
    // A monitor that is still starting lists its port before its client is active, and misses what
    // reaches it before its cycles run; a test that needs every event waits for this first.
    bool WaitUntilListening(int TimeoutMs);
    // Main thread: waits up to TimeoutMs, running the main thread's events, until the monitor has
    // printed an event of exactly these bytes. Printed() then holds everything printed so far.
    bool WaitForEvent(const std::vector<quint8>& Bytes, int TimeoutMs);
    const QString& Printed() const { return FPrinted; }
    // The bytes as the monitor prints them: ": f0 7e ... f7" and the line's end.
    static QString Line(const std::vector<quint8>& Bytes);

private:
    static QString ClientName();

    QProcess FDump;
    QString FPrinted;
};
