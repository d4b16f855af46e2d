// main() of every test program, and the per-test folder, environment and checks (TestSupport.h).

#include "tests/support/TestSupport.h"

#include "platform/aspi/SimulatedScsiBus.h"
#include "platform/messages/MessageService.h"
#include "platform/midi/LoopbackMidi.h"
#include "platform/registry/Registry.h"
#include "platform/threads/MainThread.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QThread>

#include <gtest/gtest.h>

#include <cstdlib>

#include <unistd.h>

namespace {

QString CurrentTestDir;
// $TMPDIR as the program found it: the parent of every test folder.
QString BaseTempDir;

plat::TModalResult UnexpectedBox(const plat::TMessageRequest& Request)
{
    ADD_FAILURE() << "Unexpected message box (caption \"" << Request.Caption.toStdString() << "\"): \""
                  << Request.Text.toStdString() << "\"";
    return plat::DefaultAnswer(Request.Buttons);
}

// Descriptors of this process that point into Folder.
QStringList OpenFilesIn(const QString& Folder)
{
    QStringList Found;
    const QString Prefix = QDir(Folder).canonicalPath() + QLatin1Char('/');
    const QDir Fds(QStringLiteral("/proc/self/fd"));
    for (const QString& Fd : Fds.entryList(QDir::Files | QDir::System | QDir::NoDotAndDotDot)) {
        const QString Target = QFile::symLinkTarget(Fds.filePath(Fd));
        if (Target.startsWith(Prefix))
            Found << Fd + QStringLiteral(" -> ") + Target;
    }
    return Found;
}

class TPerTestFolder : public testing::EmptyTestEventListener {
public:
    void OnTestStart(const testing::TestInfo&) override
    {
        QByteArray Template = QFile::encodeName(BaseTempDir + QStringLiteral("/ostrel-test-XXXXXX"));
        if (!mkdtemp(Template.data())) {
            std::fprintf(stderr, "cannot create a test folder in %s\n", qPrintable(BaseTempDir));
            std::abort();
        }
        CurrentTestDir = QFile::decodeName(Template);
        QDir().mkpath(CurrentTestDir + QStringLiteral("/config"));
        QDir().mkpath(CurrentTestDir + QStringLiteral("/tmp"));
        qputenv("QUORVEL_CONFIG_DIR", QFile::encodeName(CurrentTestDir + QStringLiteral("/config")));
        qputenv("TMPDIR", QFile::encodeName(CurrentTestDir + QStringLiteral("/tmp")));
        // The user's data files (the effects' preset files) stay in the test's folder.
        qputenv("XDG_DATA_HOME", QFile::encodeName(CurrentTestDir + QStringLiteral("/data")));
        plat::RegistryFaults::Reset();
        plat::SetMessageHandler(UnexpectedBox);
        // No test reaches a real MIDI port unless it sets another back end itself.
        qputenv("QUORVEL_MIDI", "loopback");
        // No test reaches a real SCSI device; a test that wants the simulated bus sets "sim".
        qputenv("QUORVEL_SCSI", "none");
        plat::SimulatedScsiBus::Reset();
        // No test lists the machine's LADSPA plug-ins; a test names the ones it uses (LadspaPlugIns.h).
        qputenv("LADSPA_PATH", "");
    }

    void OnTestEnd(const testing::TestInfo&) override
    {
        // Called before the result printer, so a failure added here is reported with the test.
        const QStringList Open = OpenFilesIn(CurrentTestDir);
        if (!Open.isEmpty())
            ADD_FAILURE() << "Files left open in the test folder:\n  " << Open.join(QStringLiteral("\n  ")).toStdString();
        plat::RegistryFaults::Reset();
        plat::SetMessageHandler(UnexpectedBox);
        plat::RemoveAllLoopbackMidiPeers();
        if (!QDir(CurrentTestDir).removeRecursively())
            std::fprintf(stderr, "warning: test folder %s was not removed completely\n", qPrintable(CurrentTestDir));
        CurrentTestDir.clear();
    }
};

}  // namespace

QString TestDir()
{
    return CurrentTestDir;
}

bool WaitUntil(const std::function<bool()>& Pred, int TimeoutMs)
{
    QElapsedTimer Timer;
    Timer.start();
    while (!Pred()) {
        if (Timer.elapsed() > TimeoutMs)
            return Pred();
        QCoreApplication::processEvents(QEventLoop::AllEvents);
        plat::ProcessMainThreadCalls();
        QThread::usleep(500);
    }
    return true;
}

void DeliverPostedEvents()
{
    // A filter on the application sees every event delivered to an object of the main thread.
    class TDeliveryCounter : public QObject {
    public:
        bool eventFilter(QObject*, QEvent*) override
        {
            ++Delivered;
            return false;
        }
        int Delivered = 0;
    } Counter;
    QCoreApplication::instance()->installEventFilter(&Counter);
    constexpr int MaxRounds = 100000;
    int Round = 0;
    for (; Round < MaxRounds; ++Round) {
        Counter.Delivered = 0;
        QCoreApplication::sendPostedEvents();
        const int Calls = plat::ProcessMainThreadCalls();
        if (Calls == 0 && Counter.Delivered == 0)
            break;
    }
    QCoreApplication::instance()->removeEventFilter(&Counter);
    if (Round == MaxRounds)
        ADD_FAILURE() << "events are still being posted after " << MaxRounds << " rounds";
}

bool WriteFileBytes(const QString& Path, const QByteArray& Bytes)
{
    QFile File(Path);
    return File.open(QIODevice::WriteOnly | QIODevice::Truncate) && File.write(Bytes) == Bytes.size();
}

QByteArray ReadFileBytes(const QString& Path)
{
    QFile File(Path);
    return File.open(QIODevice::ReadOnly) ? File.readAll() : QByteArray();
}

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    BaseTempDir = qEnvironmentVariable("TMPDIR");
    if (BaseTempDir.isEmpty() || !QDir(BaseTempDir).exists())
        BaseTempDir = QStringLiteral("/tmp");
    testing::InitGoogleTest(&argc, argv);
    QApplication App(argc, argv);
    testing::UnitTest::GetInstance()->listeners().Append(new TPerTestFolder);
    return RUN_ALL_TESTS();
}
