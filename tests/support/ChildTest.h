#pragma once
// One disabled test of this test program run in a child process. A child started with a filter that
// matches nothing runs nothing and exits 0, so the parent reads the child's JSON report and checks that
// the child ran exactly the test it was given, to its end.

#include <QProcessEnvironment>
#include <QSize>
#include <QString>
#include <QStringList>

class QProcess;

class TChildTest {
public:
    // Test is "Suite.DISABLED_Name"; the report goes to a file of the current test's folder.
    explicit TChildTest(QString Test);

    // Starts this test program in Child (its environment and channels set by the caller) with only Test,
    // as one whole run (not a part of a run split across processes). With a Launcher (a program and
    // its first arguments), the launcher is started with the test program and its arguments after them.
    void Start(QProcess& Child, const QStringList& Launcher = {}) const;

    // After the child has finished: adds a failure unless its report lists Test and nothing else, and
    // Test ran to its end without a failure or a skip.
    void ExpectRanAlone() const;

    // Runs Test to its end on an offscreen platform with one screen of Size (96 dpi), with Extra added
    // to this program's environment; the child's output goes with this test's.
    void RunOnScreen(QSize Size, const QProcessEnvironment& Extra = {}) const;

private:
    QString FTest;
    QString FReport;
};
