/*
 * Runs one outside program to its end and gives back its success and its standard output.
 */
#include "bench/support/BenchProgram.h"

#include <QProcess>

#include <cstdio>

namespace bench {

bool RunProgram(const QString& Program, const QStringList& Arguments, int TimeoutMs, QString* Output)
{
    QProcess Child;
    Child.start(Program, Arguments);
    // A timeout, a crash or a nonzero exit code all count as failure.
    if (!Child.waitForFinished(TimeoutMs) || Child.exitStatus() != QProcess::NormalExit || Child.exitCode() != 0) {
        std::fprintf(stderr, "%s %s failed: %s\n", qPrintable(Program), qPrintable(Arguments.join(QLatin1Char(' '))),
                     Child.readAllStandardError().constData());
        return false;
    }
    // Output is written only when the run succeeded.
    if (Output)
        *Output = QString::fromLocal8Bit(Child.readAllStandardOutput());
    return true;
}

}  // namespace bench
