// Normalise and reverse of the whole document, undo on, on a generated 10-minute stereo 44.1 kHz
// 16-bit sound in file-backed stores, each beside sox doing the same job on the same sound as a WAV
// file in the same run. The engine's figure includes its undo copy and the peak-cache rebuild; sox's
// includes reading and writing the WAV files. Every time is the best of a few runs.

#include "bench/support/BenchDocument.h"
#include "bench/support/BenchFolder.h"
#include "bench/support/BenchProgram.h"
#include "bench/support/BenchSound.h"
#include "bench/support/BenchTiming.h"
#include "bench/support/ProcessComparison.h"
#include "engine/DocumentState.h"
#include "engine/HeadlessDocumentWindow.h"
#include "engine/NormThread.h"
#include "engine/ProcessThread.h"
#include "engine/FileAndMemoryStream.h"
#include "engine/ReverseThread.h"
#include "platform/streams/Streams.h"

#include <QCoreApplication>
#include <QFile>
#include <QStringList>
#include <QTemporaryDir>

#include <cstdio>
#include <memory>

using namespace bench;

namespace {

// Noise under a slow swell that stays below full scale, so normalising has work to do.
qint16 Swell(qint32 Offset, quint32 Random)
{
    const int Level = 1000 + (Offset / 8192) % 20000;
    return qint16(int(Random >> 16) % (2 * Level) - Level + 300);
}

// Runs Worker over the whole document, undo on, and waits for its completion.
bool RunWorker(TProcessThread& Worker)
{
    DocWindow->EditStart = 0;
    DocWindow->EditEnd = SampleDataLength;
    Worker.Start();
    Worker.WaitFor();
    if (Worker.Outcome() != TProcessOutcome::Done) {
        std::fprintf(stderr, "the worker failed: %s\n", qPrintable(Worker.FailureReason()));
        return false;
    }
    return true;
}

bool RunSox(const QStringList& Arguments)
{
    return RunProgram(QStringLiteral("sox"), Arguments);
}

}  // namespace

int main(int argc, char** argv)
{
    QCoreApplication App(argc, argv);
    QTemporaryDir Folder;
    if (!FolderReady(Folder))
        return 1;
    const QString Source = Folder.filePath(QStringLiteral("in.wav"));
    const QString Target = Folder.filePath(QStringLiteral("out.wav"));
    WriteWaveFile(Source, Swell);
    PrintSound();

    THeadlessDocumentWindow Window;
    Window.EnableUndo = true;
    auto Samples = MakeFileStore(Folder, "CVT1.tmp");
    auto Undo = MakeFileStore(Folder, "CVT2.tmp");
    SampleStore = Samples.get();
    EditScratchStream = Undo.get();
    LoadStore(Source);

    const double Normalise = BestSecondsUnlessFailed([] {
        TNormThread Worker;
        Worker.NormalisePercent = QStringLiteral("100");
        Worker.NormaliseDCCentre = true;
        return RunWorker(Worker);
    });
    const double SoxNormalise =
        BestSecondsUnlessFailed([&] { return RunSox({Source, Target, QStringLiteral("norm")}); });
    EditFrameMode = 2;
    const double Reverse = BestSecondsUnlessFailed([] {
        TReverseThread Worker;
        return RunWorker(Worker);
    });
    const double SoxReverse =
        BestSecondsUnlessFailed([&] { return RunSox({Source, Target, QStringLiteral("reverse")}); });

    EditScratchStream = nullptr;
    SampleStore = nullptr;
    if (Normalise < 0 || Reverse < 0 || SoxNormalise < 0 || SoxReverse < 0)
        return 1;
    Report(16, "engine normalise", Normalise, "sox", SoxNormalise);
    Report(16, "engine reverse", Reverse, "sox", SoxReverse);

    // The same jobs as whole processes: EngineJob loading the file, running the worker (undo on) and
    // saving the result, beside sox doing the job and sync flushing its output. Both reversed files must
    // hold the same samples.
    const QString JobTarget = Folder.filePath(QStringLiteral("job.wav"));
    const auto RemoveOutputs = [&](bool Ours) { QFile::remove(Ours ? JobTarget : Target); };
    const auto BesideSox = [&](const char* Job, const char* Effect) {
        const QString Name = QLatin1String(Job);
        return CompareProcesses({EngineJob({Name, Source, JobTarget})},
                                {{QStringLiteral("sox"), {Source, Target, QLatin1String(Effect)}},
                                 {QStringLiteral("sync"), {Target}}},
                                RemoveOutputs);
    };
    const TComparison NormaliseProcesses = BesideSox("normalise", "norm");
    const TComparison ReverseProcesses = BesideSox("reverse", "reverse");
    const bool ReverseSame = ReverseProcesses.Succeeded && SameSamples(JobTarget, Target);
    ReportComparison("normalise (processes)", "sox norm && sync", NormaliseProcesses);
    ReportComparison("reverse (processes)", "sox reverse && sync", ReverseProcesses);
    return ReverseSame && NormaliseProcesses.Succeeded ? 0 : 1;
}
