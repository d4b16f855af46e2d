/*
 * Runs sox as a child process and turns each way it can go wrong into a gtest failure naming the
 * command, so callers only check the result. Standard output is taken only after a clean exit.
 */
#include "tests/support/Sox.h"

#include <gtest/gtest.h>

#include <QProcess>

bool RunSox(const QStringList& Args, QByteArray* Out, int TimeoutMs)
{
    QProcess Sox;
    Sox.start(QStringLiteral("sox"), Args);
    // Only for messages: the arguments reach sox unjoined, so spaces inside them need no quoting.
    const std::string Command = "sox " + Args.join(QLatin1Char(' ')).toStdString();
    if (!Sox.waitForStarted(TimeoutMs)) {
        ADD_FAILURE() << Command << ": could not start: " << Sox.errorString().toStdString();
        return false;
    }
    // TimeoutMs bounds starting and finishing separately.
    if (!Sox.waitForFinished(TimeoutMs)) {
        Sox.kill();
        Sox.waitForFinished();
        ADD_FAILURE() << Command << ": no end after " << TimeoutMs << " ms";
        return false;
    }
    if (Sox.exitStatus() != QProcess::NormalExit || Sox.exitCode() != 0) {
        ADD_FAILURE() << Command << ": "
                      << (Sox.exitStatus() != QProcess::NormalExit ? std::string("crashed")
                                                                    : "exit code " + std::to_string(Sox.exitCode()))
                      << ": " << Sox.readAllStandardError().toStdString();
        return false;
    }
    if (Out != nullptr)
        *Out = Sox.readAllStandardOutput();
    return true;
}
