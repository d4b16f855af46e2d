#pragma once
// sox as the tests' independent reader and writer of sound files.

#include <QByteArray>
#include <QStringList>

// Runs sox with Args (no shell) and waits at most TimeoutMs for it; its standard output goes to Out
// when given. On a failure (sox missing, timed out, crashed or exited non-zero) the current test gets a
// failure naming the command and what sox said, and the result is false.
bool RunSox(const QStringList& Args, QByteArray* Out = nullptr, int TimeoutMs = 30000);
