// One job of the engine as a whole process, for the benchmarks to time against an outside program doing
// the same job: loads a sound file through the load worker, runs one job through the engine's workers
// and saves the result through the Save As worker, as the program does for a user.
//
//   EngineJob save      IN OUT   load, then save as OUT
//   EngineJob slices    IN       load, then the slice scan; prints the points found
//   EngineJob normalise IN OUT   load, normalise the whole sound to 100 % (undo on), save as OUT
//   EngineJob reverse   IN OUT   load, reverse the whole sound (undo on), save as OUT
//   EngineJob plugin    IN OUT NAME
//                                load, run the LADSPA effect named NAME (its default controls) over the
//                                whole sound through libMarnex.so and the DirectX worker (undo off), save
//                                as OUT
//
// The stores are file-backed, in a temporary folder beside the system's temporary files, as the
// program makes them. On standard output: one line per step with its seconds inside the process
// ("step load 0.123"; setup makes the stores, release deletes them), and for the slice scan the number of points and a checksum of their positions.
// Exit status 0 when every step succeeded.

#include "bench/job/WholeSoundEffect.h"
#include "effects/DirectXLibrary.h"
#include "engine/DocumentState.h"
#include "engine/FileAndMemoryStream.h"
#include "engine/HeadlessDocumentWindow.h"
#include "engine/LoadThread.h"
#include "engine/NormThread.h"
#include "engine/ReverseThread.h"
#include "engine/SaveAsSaver.h"
#include "engine/SlicePointFinder.h"

#include <QCoreApplication>
#include <QDir>
#include <QTemporaryDir>

#include <chrono>
#include <cstdio>
#include <functional>
#include <memory>

namespace {

// Runs Step, prints its seconds under Name and returns whether it succeeded.
bool TimedStep(const char* Name, const std::function<bool()>& Step)
{
    const auto Start = std::chrono::steady_clock::now();
    const bool Succeeded = Step();
    const double Seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - Start).count();
    std::printf("step %s %.4f\n", Name, Seconds);
    if (!Succeeded)
        std::fprintf(stderr, "%s failed\n", Name);
    return Succeeded;
}

bool Load(const QString& Name)
{
    ttload Loader;
    Loader.LoadFileName = Name;
    Loader.Start();
    Loader.WaitFor();
    if (Loader.Result() != lrLoaded)
        std::fprintf(stderr, "%s\n", qPrintable(Loader.ErrorText()));
    return Loader.Result() == lrLoaded;
}

bool Process(TProcessThread& Worker)
{
    DocWindow->EditStart = 0;
    DocWindow->EditEnd = SampleDataLength;
    EditFrameMode = 2;
    DocWindow->ChannelMode = 3;
    Worker.Start();
    Worker.WaitFor();
    if (Worker.Outcome() != TProcessOutcome::Done)
        std::fprintf(stderr, "%s\n", qPrintable(Worker.FailureReason()));
    return Worker.Outcome() == TProcessOutcome::Done;
}

bool Normalise()
{
    TNormThread Worker;
    Worker.NormalisePercent = QStringLiteral("100");
    Worker.NormaliseDCCentre = false;
    return Process(Worker);
}

bool Reverse()
{
    TReverseThread Worker;
    return Process(Worker);
}

// The effect Name over the whole sound (undo off).
bool RunEffect(const QString& Name)
{
    TDLib::SetLibraryPath(QStringLiteral(MARNEX_LIBRARY));
    TDLib Library(nullptr);
    if (Library.Disabled || Library.InitPlugins() != 0) {
        std::fprintf(stderr, "libMarnex.so could not be used\n");
        return false;
    }
    const int Index = EffectIndex(Library, Name);
    if (Index < 0) {
        std::fprintf(stderr, "no effect named %s\n", qPrintable(Name));
        return false;
    }
    return RunWholeSoundEffect(Library, Index, DocWindow->TempFolder);
}

bool ScanSlices()
{
    ScanPending = true;
    TSlicePointFinder Finder;
    Finder.Start();
    Finder.WaitFor();
    quint64 Sum = 0;
    for (qint32 j = 1; j <= SlicePointCount; ++j)
        Sum = Sum * 1000003u + quint64(SlicePoints[size_t(j)].Position) * 4 + SlicePoints[size_t(j)].Channel;
    std::printf("points %d checksum %016llx\n", SlicePointCount, static_cast<unsigned long long>(Sum));
    return true;
}

bool Save(const QString& Name)
{
    tsaveas Saver(Name);
    Saver.Start();
    Saver.WaitFor();
    return !Saver.SaveFailed();
}

int Usage()
{
    std::fprintf(stderr, "usage: EngineJob save|slices|normalise|reverse IN [OUT]\n"
                         "       EngineJob plugin IN OUT EFFECT\n");
    return 2;
}

}  // namespace

int main(int argc, char** argv)
{
    QCoreApplication App(argc, argv);
    const QStringList Arguments = App.arguments();
    if (Arguments.size() < 3)
        return Usage();
    const QString Job = Arguments[1];
    const QString In = Arguments[2];
    const QString Out = Arguments.value(3);
    const bool Saves = Job != QLatin1String("slices");
    if ((Saves && Out.isEmpty()) || (Job == QLatin1String("plugin") && Arguments.size() < 5))
        return Usage();

    QTemporaryDir Folder(QDir::tempPath() + QStringLiteral("/EngineJob-XXXXXX"));
    THeadlessDocumentWindow Window;
    std::unique_ptr<TFileAndMemoryStream> Samples;
    std::unique_ptr<TFileAndMemoryStream> Undo;
    const bool Ready = TimedStep("setup", [&] {
        if (!Folder.isValid())
            return false;
        Window.EnableUndo = Job != QLatin1String("plugin");
        Window.TempFolder = Folder.path() + QLatin1Char('/');
        Samples.reset(MakeTempStore(Window.TempFolder, QStringLiteral("CVT")));
        Undo.reset(MakeTempStore(Window.TempFolder, QStringLiteral("CVT")));
        return true;
    });
    if (!Ready)
        return 1;
    SampleStore = Samples.get();
    UndoStore = Undo.get();
    EditScratchStream = Undo.get();

    bool Succeeded = TimedStep("load", [&] { return Load(In); });
    if (Succeeded) {
        if (Job == QLatin1String("slices"))
            Succeeded = TimedStep("slices", ScanSlices);
        else if (Job == QLatin1String("normalise"))
            Succeeded = TimedStep("normalise", Normalise);
        else if (Job == QLatin1String("reverse"))
            Succeeded = TimedStep("reverse", Reverse);
        else if (Job == QLatin1String("plugin"))
            Succeeded = TimedStep("effect", [&] { return RunEffect(Arguments.value(4)); });
        else if (Job != QLatin1String("save"))
            return Usage();
    }
    if (Succeeded && Saves)
        Succeeded = TimedStep("save", [&] { return Save(Out); });

    EditScratchStream = nullptr;
    UndoStore = nullptr;
    SampleStore = nullptr;
    TimedStep("release", [&] {
        FreeTempStore(Undo.get());
        FreeTempStore(Samples.get());
        return true;
    });
    return Succeeded ? 0 : 1;
}
