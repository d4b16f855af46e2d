#pragma once
// Starting outside programs and opening addresses with the desktop's opener. A program is always
// started with an argument vector, never through a shell string, so names with spaces or quotes reach
// it unchanged. Main thread.

#include <QString>
#include <QStringList>
#include <QUrl>

#include <functional>

// Starts Program with Arguments and does not wait for it; false when it could not be started (missing,
// not executable, empty name).
bool StartOutsideProgram(const QString& Program, const QStringList& Arguments = {});

// Opens Address with the desktop's opener; false when the opener refused it.
bool OpenWithDesktop(const QUrl& Address);

// Replaces the desktop's opener (tests record the addresses instead of opening anything); an empty
// opener restores QDesktopServices. Returns the opener it replaces.
using TDesktopOpener = std::function<bool(const QUrl& Address)>;
TDesktopOpener SetDesktopOpener(TDesktopOpener Opener);
