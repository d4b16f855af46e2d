#pragma once
// An X server (Xvfb) of one test alone: it picks a free display number itself and is ended when the
// object goes. Tests that need it skip when Available() is false.

#include <QProcess>
#include <QString>

class TPrivateXServer {
public:
    TPrivateXServer() = default;
    ~TPrivateXServer();
    TPrivateXServer(const TPrivateXServer&) = delete;
    TPrivateXServer& operator=(const TPrivateXServer&) = delete;

    // Xvfb is installed.
    static bool Available();
    // Starts the server and waits until a client can connect to it; false when it did not start.
    bool Start();

    // Kills the server at once, as a display that goes away under its clients (a crashed server, a
    // remote session cut off); waits until it has gone.
    void Kill();

    // ":N" once started.
    QString Display;

private:
    bool StartOnce();
    void Stop();

    QProcess FServer;
};
