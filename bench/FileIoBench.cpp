// File input and output of the engine on a generated 10-minute stereo 44.1 kHz 16-bit sound: reading a
// WAV file into the sample store, rebuilding the peak cache, and writing the sound back as WAV and as
// AIFF; and loading and saving a WAV file as a user does. Each figure is printed beside a plain copy of
// the same bytes between files, or beside sox converting the file and sync flushing it to the disk,
// measured in the same run; every time is the best of a few runs, the round's the median of five.

#include "bench/support/BenchDocument.h"
#include "bench/support/BenchFolder.h"
#include "bench/support/BenchProgram.h"
#include "bench/support/BenchSound.h"
#include "bench/support/BenchTiming.h"
#include "bench/support/ProcessComparison.h"
#include "engine/DocumentState.h"
#include "engine/HeadlessDocumentWindow.h"
#include "engine/PeakCache.h"
#include "engine/FileAndMemoryStream.h"
#include "engine/WavParser.h"
#include "engine/WaveWriter.h"
#include "platform/streams/Streams.h"

#include <QCoreApplication>
#include <QFile>
#include <QTemporaryDir>

#include <cstdio>
#include <memory>
#include <vector>

using namespace bench;

namespace {

// Noise with a slow sweep.
qint16 Sweep(qint32 Offset, quint32 Random)
{
    const int Level = (Offset / 4096) % 32768;
    return qint16(int(Random >> 16) % (Level + 1));
}

// Copies Count bytes from Position of Source to the start of Target, a piece at a time.
void PlainCopy(plat::TStream& Source, qint32 Position, qint32 Count, plat::TStream& Target)
{
    Source.SetPosition(Position);
    Target.SetPosition(0);
    CopyBytes(Source, Target, Count);
}

// The same into a new file, as a save makes one.
void PlainCopyToNewFile(plat::TStream& Source, qint32 Position, qint32 Count, const QString& Target)
{
    plat::TFileStream Out(Target, plat::fmCreate);
    PlainCopy(Source, Position, Count, Out);
}

}  // namespace

int main(int argc, char** argv)
{
    QCoreApplication App(argc, argv);
    QTemporaryDir Folder;
    if (!FolderReady(Folder))
        return 1;
    const QString Source = Folder.filePath(QStringLiteral("source.wav"));
    WriteWaveFile(Source, Sweep);
    PrintSound();

    THeadlessDocumentWindow Window;
    auto Store = MakeFileStore(Folder, "CVT1.tmp");
    SampleStore = Store.get();

    const double Read = BestSeconds([&] { ReadWaveFile(Source); });
    // The baselines of reading and rebuilding copy into a file kept open, as the sample store is.
    plat::TFileStream Copy(Folder.filePath(QStringLiteral("copy.raw")), plat::fmCreate);
    const double ReadCopy = BestSeconds([&] {
        plat::TFileStream In(Source, plat::fmOpenRead);
        PlainCopy(In, HeaderBytes, DataBytes, Copy);
    });
    if (SampleDataLength != DataBytes || ChannelCount != Channels) {
        std::fprintf(stderr, "the sound did not load\n");
        return 1;
    }
    Report(28, "read WAV into the store", Read, "plain copy", ReadCopy);

    const double Rebuild = BestSeconds([] { RebuildPeakCache(0, 100); });
    const double StoreCopy = BestSeconds([&] { PlainCopy(*SampleStore, 0, SampleStore->GetSize(), Copy); });
    Report(28, "rebuild the peak cache", Rebuild, "plain copy", StoreCopy);

    LinkedChannels = true;
    Window.OutputBits = 16;
    const double DataCopy = BestSeconds([&] {
        PlainCopyToNewFile(*SampleStore, 0, SampleDataLength, Folder.filePath(QStringLiteral("copy.wav")));
    });
    const QString WaveName = Folder.filePath(QStringLiteral("out.wav"));
    const QString AiffName = Folder.filePath(QStringLiteral("out.aif"));
    const double Wave = BestSeconds([&] { WriteSplit(WaveName, 0, SampleDataLength, 3, 0); });
    const bool WaveFailed = WriteFailed;
    const double Aiff = BestSeconds([&] { WriteSplit(AiffName, 0, SampleDataLength, 3, 0); });
    if (WaveFailed || WriteFailed) {
        std::fprintf(stderr, "a write failed\n");
        return 1;
    }
    Report(28, "write WAV", Wave, "plain copy", DataCopy);
    Report(28, "write AIFF", Aiff, "plain copy", DataCopy);

    // A user's whole round: the file loaded and saved as a new WAV, which a save flushes to the disk
    // before it renames it into place; beside sox converting the same file and sync flushing its output.
    // The two alternate run by run, so both meet the same load of the machine.
    const QString SoxName = Folder.filePath(QStringLiteral("sox.wav"));
    std::vector<double> Rounds, SoxRounds;
    for (int Run = 0; Run < 5; ++Run) {
        Rounds.push_back(Time([&] {
            ReadWaveFile(Source);
            WriteSplit(WaveName, 0, SampleDataLength, 3, 0);
        }));
        bool SoxDone = false;
        SoxRounds.push_back(Time([&] {
            SoxDone = RunProgram(QStringLiteral("sox"), {Source, SoxName})
                && RunProgram(QStringLiteral("sync"), {SoxName});
        }));
        if (WriteFailed || !SoxDone)
            return 1;
    }
    Report(28, "load and save WAV (median)", Median(Rounds), "sox + sync", Median(SoxRounds));

    // The same round as whole processes: EngineJob loading and saving through the engine's workers,
    // beside sox converting the file and sync flushing it, and beside cp copying it and sync flushing it.
    const QString JobName = Folder.filePath(QStringLiteral("job.wav"));
    const QString CopyName = Folder.filePath(QStringLiteral("cp.wav"));
    const auto RemoveOutputs = [&](bool Ours) {
        for (const QString& Name : Ours ? QStringList{JobName} : QStringList{SoxName, CopyName})
            QFile::remove(Name);
    };
    const TChain Job{EngineJob({QStringLiteral("save"), Source, JobName})};
    const TComparison BesideSox = CompareProcesses(
        Job, {{QStringLiteral("sox"), {Source, SoxName}}, {QStringLiteral("sync"), {SoxName}}}, RemoveOutputs);
    const bool SoxSame = BesideSox.Succeeded && SameSamples(Source, JobName) && SameSamples(Source, SoxName);
    const TComparison BesideCopy = CompareProcesses(
        Job, {{QStringLiteral("cp"), {Source, CopyName}}, {QStringLiteral("sync"), {CopyName}}}, RemoveOutputs);
    const bool CopySame = BesideCopy.Succeeded && SameSamples(Source, JobName);
    ReportComparison("load + save (processes)", "sox in out && sync out", BesideSox);
    ReportComparison("load + save (processes)", "cp in out && sync out", BesideCopy);
    if (!SoxSame || !CopySame)
        return 1;

    SampleStore = nullptr;
    Store.reset();
    return 0;
}
