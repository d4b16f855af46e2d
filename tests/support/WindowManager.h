#pragma once
// A window manager of one test alone over its private X server: Debian's jwm with a configuration of
// its own (click to focus), ended when the object goes. It stands for the user's desktop where a test
// depends on what a window manager does with a window (focus on map, activation requests). Tests that
// need it skip when Available() is false.

#include <QProcess>
#include <QString>

class TWindowManager {
public:
    TWindowManager() = default;
    ~TWindowManager();
    TWindowManager(const TWindowManager&) = delete;
    TWindowManager& operator=(const TWindowManager&) = delete;

    // jwm is installed.
    static bool Available();
    // Starts it on Display (":N") with its configuration written to Folder, and waits until it
    // manages the screen; false when it did not.
    bool Start(const QString& Display, const QString& Folder);

private:
    QProcess FManager;
};
