// The whole of a generated 10-minute stereo 44.1 kHz 16-bit sound through the LADSPA Inverter: once
// through libMarnex.so and the program's processing worker (delivery, the effect, the write-back into
// file-backed stores and the peak-cache rebuild, undo off), beside applyplugin doing the same on the
// same sound in the same run. applyplugin takes only files whose channel count is the plug-in's, so
// it runs once on each channel, split beforehand by sox into two mono WAV files; its figure is the
// two runs together, reading and writing their files. Every time is the best of a few runs.
//
// Then the same jobs as whole processes: EngineJob loading the WAV file, running the effect through
// libMarnex.so and the DirectX worker (undo off) and saving the result, beside applyplugin and sync
// flushing its output: the LADSPA Stereo Amplifier (amp.so, gain 1) on the stereo file, whose result
// must hold the same samples, and the Inverter, which applyplugin runs once on each channel's file.

#include "bench/support/BenchDocument.h"
#include "bench/support/BenchFolder.h"
#include "bench/support/BenchProgram.h"
#include "bench/support/BenchSound.h"
#include "bench/support/BenchTiming.h"
#include "bench/support/ProcessComparison.h"
#include "bench/job/WholeSoundEffect.h"
#include "effects/DirectXLibrary.h"
#include "engine/DocumentState.h"
#include "engine/FileAndMemoryStream.h"
#include "engine/HeadlessDocumentWindow.h"

#include <QCoreApplication>
#include <QFile>
#include <QStringList>
#include <QTemporaryDir>

#include <cstdio>
#include <memory>

using namespace bench;

namespace {

const char* const InverterLibrary = "/usr/lib/ladspa/inv_1429.so";
const char* const AmplifierLibrary = "/usr/lib/ladspa/amp.so";

// One processing run over the whole sound, set up and ended as the program does.
bool RunInverter(TDLib& Library, int Index, const QTemporaryDir& Folder)
{
    if (!RunWholeSoundEffect(Library, Index, Folder.path()))
        return false;
    if (SampleDataLength != DataBytes) {
        std::fprintf(stderr, "the processing run changed the length\n");
        return false;
    }
    return true;
}

bool RunApplyplugin(const QString& Source, const QString& Target)
{
    return RunProgram(QStringLiteral("applyplugin"), {Source, Target, QString::fromLatin1(InverterLibrary), QStringLiteral("inv")});
}

}  // namespace

int main(int argc, char** argv)
{
    QCoreApplication App(argc, argv);
    QTemporaryDir Folder;
    if (!FolderReady(Folder))
        return 1;
    qputenv("QUORVEL_CONFIG_DIR", QFile::encodeName(Folder.filePath(QStringLiteral("config"))));
    qputenv("LADSPA_PATH", "/usr/lib/ladspa");
    const QString Source = Folder.filePath(QStringLiteral("in.wav"));
    const QString Left = Folder.filePath(QStringLiteral("left.wav"));
    const QString Right = Folder.filePath(QStringLiteral("right.wav"));
    const QString Target = Folder.filePath(QStringLiteral("out.wav"));
    WriteWaveFile(Source, Noise);
    PrintSound();
    if (!RunProgram(QStringLiteral("sox"), {Source, Left, QStringLiteral("remix"), QStringLiteral("1")})
        || !RunProgram(QStringLiteral("sox"), {Source, Right, QStringLiteral("remix"), QStringLiteral("2")}))
        return 1;

    TDLib::SetLibraryPath(QStringLiteral(MARNEX_LIBRARY));
    TDLib Library(nullptr);
    if (Library.Disabled || Library.InitPlugins() != 0) {
        std::fprintf(stderr, "libMarnex.so could not be used\n");
        return 1;
    }
    const int Index = EffectIndex(Library, QStringLiteral("Inverter"));
    if (Index < 0) {
        std::fprintf(stderr, "the Inverter (%s, Debian package swh-plugins) is missing\n", InverterLibrary);
        return 1;
    }

    THeadlessDocumentWindow Window;
    Window.EnableUndo = false;
    auto Samples = MakeFileStore(Folder, "CVT1.tmp");
    SampleStore = Samples.get();
    LoadStore(Source);

    const double Ours = BestSecondsUnlessFailed([&] { return RunInverter(Library, Index, Folder); });
    const double Applyplugin
        = BestSecondsUnlessFailed([&] { return RunApplyplugin(Left, Target) && RunApplyplugin(Right, Target); });

    SampleStore = nullptr;
    if (Ours < 0 || Applyplugin < 0)
        return 1;
    Report(24, "DirectX path, Inverter", Ours, "applyplugin, per channel", Applyplugin);

    const QString JobTarget = Folder.filePath(QStringLiteral("job.wav"));
    const QString LeftTarget = Folder.filePath(QStringLiteral("left-out.wav"));
    const QString RightTarget = Folder.filePath(QStringLiteral("right-out.wav"));
    const auto RemoveOutputs = [&](bool OurSide) {
        for (const QString& Name : OurSide ? QStringList{JobTarget} : QStringList{Target, LeftTarget, RightTarget})
            QFile::remove(Name);
    };
    const auto ApplypluginRun = [](const QString& In, const QString& Out, const char* Library, QStringList Rest) {
        return TCommand{QStringLiteral("applyplugin"), QStringList{In, Out, QString::fromLatin1(Library)} + Rest};
    };
    const TComparison Amplifier = CompareProcesses(
        {EngineJob({QStringLiteral("plugin"), Source, JobTarget, QStringLiteral("Stereo Amplifier")})},
        {ApplypluginRun(Source, Target, AmplifierLibrary, {QStringLiteral("amp_stereo"), QStringLiteral("1")}),
         {QStringLiteral("sync"), {Target}}},
        RemoveOutputs);
    const bool AmplifierSame = Amplifier.Succeeded && SameSamples(JobTarget, Target);
    const TComparison Inverter = CompareProcesses(
        {EngineJob({QStringLiteral("plugin"), Source, JobTarget, QStringLiteral("Inverter")})},
        {ApplypluginRun(Left, LeftTarget, InverterLibrary, {QStringLiteral("inv")}),
         ApplypluginRun(Right, RightTarget, InverterLibrary, {QStringLiteral("inv")}),
         {QStringLiteral("sync"), {LeftTarget, RightTarget}}},
        RemoveOutputs);
    ReportComparison("Stereo Amplifier (processes)", "applyplugin && sync", Amplifier);
    ReportComparison("Inverter (processes)", "applyplugin x2 && sync", Inverter);
    return AmplifierSame && Inverter.Succeeded ? 0 : 1;
}
