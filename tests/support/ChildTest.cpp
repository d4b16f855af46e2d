/*
 * Runs one test of this program in a child process and checks, from the child's JSON report, that
 * the child ran exactly that test to its end. The report path is fixed at construction. Start
 * removes any old report and launches the child. ExpectRanAlone reads the report after the child
 * has finished. RunOnScreen wraps the two around an offscreen screen configuration and waits for
 * the child in between.
 */
#include "tests/support/ChildTest.h"

#include "tests/support/TestSupport.h"

#include <QCoreApplication>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>

#include <gtest/gtest.h>

// Slashes in the test name become underscores so the report is one file in the test folder;
// "A/B.C" gives "child-A_B.C.json".
TChildTest::TChildTest(QString Test)
    : FTest(std::move(Test))
    , FReport(TestDir() + QStringLiteral("/child-") + QString(FTest).replace(QLatin1Char('/'), QLatin1Char('_'))
              + QStringLiteral(".json"))
{
}

void TChildTest::Start(QProcess& Child, const QStringList& Launcher) const
{
    // Without this, a report left by an earlier run would pass ExpectRanAlone even when this child
    // writes none.
    QFile::remove(FReport);
    // A parent run in parts would hand its part to the child, whose one test may lie in another part.
    QProcessEnvironment Env = Child.processEnvironment();
    // An empty environment is replaced by the system one, so setting the trimmed copy below does
    // not leave the child with only what the caller put there.
    if (Env.isEmpty())
        Env = QProcessEnvironment::systemEnvironment();
    Env.remove(QStringLiteral("GTEST_TOTAL_SHARDS"));
    Env.remove(QStringLiteral("GTEST_SHARD_INDEX"));
    Child.setProcessEnvironment(Env);
    QStringList Command = Launcher;
    Command << QCoreApplication::applicationFilePath() << QStringLiteral("--gtest_also_run_disabled_tests")
            << QStringLiteral("--gtest_filter=") + FTest << QStringLiteral("--gtest_output=json:") + FReport;
    // The first entry is the program to start: the launcher when one is given, otherwise this test
    // program; the rest become its arguments.
    Child.start(Command.takeFirst(), Command);
}

void TChildTest::ExpectRanAlone() const
{
    const QByteArray Text = ReadFileBytes(FReport);
    const QJsonObject Report = QJsonDocument::fromJson(Text).object();
    // A missing or unparsable report gives an empty object, which stops this check here.
    ASSERT_FALSE(Report.isEmpty()) << "the child wrote no report for " << FTest.toStdString();
    QStringList Ran;
    for (const QJsonValue& Suite : Report.value(QStringLiteral("testsuites")).toArray())
        for (const QJsonValue& Each : Suite.toObject().value(QStringLiteral("testsuite")).toArray()) {
            const QJsonObject Test = Each.toObject();
            // gtest's JSON nests tests in the "testsuite" array of each entry of "testsuites"; the
            // full name joins the suite's name and the test's name with a dot, to match FTest.
            const QString Name = Suite.toObject().value(QStringLiteral("name")).toString() + QLatin1Char('.')
                                 + Test.value(QStringLiteral("name")).toString();
            Ran << Name;
            if (Name != FTest)
                continue;
            EXPECT_EQ(Test.value(QStringLiteral("status")).toString(), QStringLiteral("RUN")) << Name.toStdString();
            EXPECT_EQ(Test.value(QStringLiteral("result")).toString(), QStringLiteral("COMPLETED"))
                << Name.toStdString() << " did not run to its end";
            EXPECT_FALSE(Test.contains(QStringLiteral("failures"))) << Name.toStdString() << " failed";
        }
    EXPECT_EQ(Ran, QStringList{FTest}) << "the child did not run exactly the one test it was given";
    EXPECT_EQ(Report.value(QStringLiteral("failures")).toInt(-1), 0);
}

void TChildTest::RunOnScreen(QSize Size, const QProcessEnvironment& Extra) const
{
    const QString Config = TestDir() + QStringLiteral("/screen.json");
    ASSERT_TRUE(WriteFileBytes(Config, QStringLiteral(R"({"screens": [{"name": "Screen", "x": 0, "y": 0, "width": %1, "height": %2, "logicalDpi": 96}]})")
                                           .arg(Size.width())
                                           .arg(Size.height())
                                           .toUtf8()));
    QProcess Child;
    QProcessEnvironment Env = QProcessEnvironment::systemEnvironment();
    Env.insert(Extra);
    // Inserted after Extra, so Extra cannot replace the platform setting that points at the screen
    // file.
    Env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen:configfile=") + Config);
    Child.setProcessEnvironment(Env);
    Child.setProcessChannelMode(QProcess::ForwardedChannels);
    Start(Child);
    ASSERT_TRUE(Child.waitForStarted());
    // Waits up to 600,000 ms, ten minutes, for the child to end.
    ASSERT_TRUE(Child.waitForFinished(600000));
    ExpectRanAlone();
}
