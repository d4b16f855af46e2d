// Normalise and reverse of the whole document, undo on, on a generated 10-minute stereo 44.1 kHz
// 16-bit sound in file-backed stores, each beside sox doing the same job on the same sound as a WAV
// file in the same run. The engine's figure includes its undo copy and the peak-cache rebuild; sox's
// includes reading and writing the WAV files. Every time is the best of a few runs.

#include "bench/support/BenchDocument.h"
#include "bench/support/BenchFolder.h"
#include "bench/support/BenchProgram.h"
#include "bench/support/BenchSound.h"
#include "bench/support/BenchTiming.h"
#include "engine/DocumentState.h"
#include "engine/HeadlessDocumentWindow.h"
#include "engine/NormThread.h"
#include "engine/ProcessThread.h"
#include "engine/FileAndMemoryStream.h"
#include "engine/ReverseThread.h"
#include "platform/streams/Streams.h"

#include <QCoreApplication>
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
    return 0;
}
