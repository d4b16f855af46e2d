#pragma once
// The outside programs some baselines are measured with (sox, cd-paranoia, applyplugin), run as one job.

#include <QString>
#include <QStringList>

namespace bench {

// Runs Program with Arguments (no shell) and waits for its end, at most TimeoutMs (-1: no limit). False,
// after printing its error output on standard error, when it does not end with status 0. Its standard
// output goes to Output when that is set.
bool RunProgram(const QString& Program, const QStringList& Arguments, int TimeoutMs = -1, QString* Output = nullptr);

}  // namespace bench
