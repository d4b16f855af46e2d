#pragma once
// A JACK server with its dummy driver under a name of its own, for the tests that use a real sound
// server: started by the constructor, stopped by the destructor (and killed with this process).
// Clients reach it with $JACK_DEFAULT_SERVER set to Name().

#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTemporaryFile>

class TJackServer {
public:
    // "ostrel-<Purpose>-<process id>": a name no other test run uses.
    static QString PrivateName(const QString& Purpose);
    // jackd and jack_wait are installed (scripts/setup installs jackd2).
    static bool Installed();

    // Period: frames per cycle; a port's MIDI buffer holds one cycle's events, about 4 bytes a frame,
    // so the longest event that can pass grows with it.
    explicit TJackServer(const QString& Name, int Period = 1024);
    ~TJackServer();
    TJackServer(const TJackServer&) = delete;
    TJackServer& operator=(const TJackServer&) = delete;

    const QString& Name() const { return FName; }
    // Waits until clients can connect, also for a place among the servers the machine may run; the
    // reason when it does not come up.
    bool WaitReady(QString& Why);
    // Stops the server's process where it is (no cycle runs, no request is answered) and lets it go on.
    void Pause();
    void Resume();
    // What the server has printed so far (its standard output and error).
    QByteArray Log();

private:
    QString FName;
    QStringList FArguments;
    // The server prints into a file: a pipe, read only when this process's main thread runs its event
    // loop, fills up while that thread waits for the server in a JACK call, and the server then stops
    // in the middle of its answer.
    QTemporaryFile FLog;
    QProcess FServer;
};
