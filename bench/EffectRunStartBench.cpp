// How long the main window leaves the user unanswered at the start of an effect run: a 40-minute
// stereo 44.1 kHz 16-bit sound (423 MB) in the main window's own file-backed stores, undo on, and the
// LADSPA Inverter run over it through libMarnex.so from its DirectX menu item (the no-pages question
// answered Yes). A timer asks the main thread every millisecond; the figure is the longest time
// between two of its answers, from the click until the run's worker has processed its first block.
// The baseline, measured in the same run on the same sound, is the same gap at the start of Reverse
// over the whole sound, from its click until its worker is past its undo copy. The two alternate, run
// by run; each figure is the median of the runs, printed with the machine's load. The main window is
// not shown (no wave view is painted), so the gaps are those of the commands alone.

#include "bench/support/BenchFolder.h"
#include "bench/support/BenchSound.h"
#include "bench/support/BenchTiming.h"
#include "bench/support/ProcessComparison.h"
#include "effects/DirectXLibrary.h"
#include "effects/PlugInRun.h"
#include "effects/ui/PlugInMenus.h"
#include "engine/DocumentState.h"
#include "engine/ProgressState.h"
#include "platform/messages/MessageService.h"
#include "shell/Edition.h"
#include "shell/MainWindow.h"
#include "shell/ProgramBody.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QMenu>
#include <QTimer>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>
#include <vector>

using namespace bench;

namespace {

constexpr qint32 SoundBytes = 4 * DataBytes;
constexpr int GapRuns = 5;
const char* const InverterLibrary = "/usr/lib/ladspa/inv_1429.so";

// Serves the main thread's events until Done holds.
void ServeUntil(const std::function<bool()>& Done)
{
    QTimer Wake;
    Wake.start(10);
    while (!Done())
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
}

bool Idle()
{
    return !MainForm->IsBusy() && MainForm->CurrentThread == nullptr && MainForm->ProgressForm == nullptr;
}

// The longest time, in seconds, that the main thread leaves a 1 ms timer unanswered from Click's call
// until Started holds.
double LongestGap(const std::function<void()>& Click, const std::function<bool()>& Started)
{
    using Clock = std::chrono::steady_clock;
    Clock::time_point Last = Clock::now();
    Clock::duration Longest{};
    const auto Answer = [&] {
        const Clock::time_point Now = Clock::now();
        Longest = std::max(Longest, Now - Last);
        Last = Now;
    };
    QTimer Ticks;
    Ticks.setTimerType(Qt::PreciseTimer);
    QObject::connect(&Ticks, &QTimer::timeout, Answer);
    Ticks.start(1);
    Last = Clock::now();
    Click();
    while (!Started())
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    Answer();
    return std::chrono::duration<double>(Longest).count();
}

QAction* InverterItem()
{
    TPlugInMenus& Menus = *MainForm->PlugInMenus;
    for (int Column = 0; Column + 1 < Menus.FirstVSTColumn; ++Column)
        for (QAction* Item : Menus.MenuBarItems[Column]->menu()->actions())
            if (PlugInItemCaption(Item) == QStringLiteral("Inverter"))
                return Item;
    return nullptr;
}

// The sound as the main window's document, as a load leaves it (without the slice scan).
void LoadDocument()
{
    SampleStore->SetSize(0);
    SampleStore->SetPosition(0);
    WriteSamples(SoundBytes, Noise, {SampleStore});
    SampleDataLength = SoundBytes;
    SampleRate = Rate;
    BitsPerSample = 16;
    ChannelCount = Channels;
    BytesPerSecond = Rate * Channels * 2;
    LinkedChannels = true;
    FirstChannel = 1;
    LastChannel = 1;
    FileLoaded = true;
    MainForm->ChannelMode = 3;
    MainForm->DocumentName = QStringLiteral("/music/long.wav");
    LoopStart = 0;
    LoopEnd = quint32(SoundBytes);
    ViewStart = 0;
    ViewEnd = quint32(SoundBytes);
    ViewLength = SoundBytes;
    ZoomFactor = 1.0;
    SlicePointCount = 0;
    SlicePoints[0] = TSlicePoint();
    SlicePoints[1] = TSlicePoint();
    SlicePoints[1].Position = SoundBytes;
    SegmentListCount = 0;
    MainForm->SetupSelections(0, 0);
}

}  // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication App(argc, argv);
    QTemporaryDir Folder;
    if (!FolderReady(Folder))
        return 1;
    // The window's stores go to the benchmark's folder; its registry files too. Only the Inverter is
    // listed, and no sound device is opened.
    const QString Ladspa = Folder.filePath(QStringLiteral("ladspa"));
    if (!QDir().mkpath(Ladspa) || !QFile::link(QString::fromLatin1(InverterLibrary), Ladspa + QStringLiteral("/inv_1429.so"))) {
        std::fprintf(stderr, "the LADSPA folder could not be made\n");
        return 1;
    }
    qputenv("TMPDIR", QFile::encodeName(Folder.path()));
    qputenv("QUORVEL_CONFIG_DIR", QFile::encodeName(Folder.filePath(QStringLiteral("config"))));
    qputenv("QUORVEL_WAVEDEV", "null");
    qputenv("LADSPA_PATH", QFile::encodeName(Ladspa));
    plat::SetMessageHandler([](const plat::TMessageRequest& Box) {
        if (Box.Text == QStringLiteral("Plugin has no property pages - process?"))
            return plat::mrYes;
        std::fprintf(stderr, "unexpected box: %s\n", qPrintable(Box.Text));
        return plat::mrOk;
    });
    TDLib::SetLibraryPath(QStringLiteral(MARNEX_LIBRARY));
    SetEdition(OstrelEdition);
    if (!CreateApplicationForms({})) {
        std::fprintf(stderr, "the main window could not be made\n");
        return 1;
    }
    MainForm->EnableUndo = true;
    MainForm->ScanWaveOnLoad = false;
    MainForm->AddPlugInMenus();
    ServeUntil([] { return !MainForm->PlugInMenus->DXListPending(); });
    QAction* Inverter = InverterItem();
    if (Inverter == nullptr) {
        std::fprintf(stderr, "the Inverter (%s, Debian package swh-plugins) is missing\n", InverterLibrary);
        DestroyApplicationForms();
        return 1;
    }
    LoadDocument();
    std::printf("sound: %.0f minutes of stereo 44.1 kHz 16-bit noise, %d bytes, file-backed stores, undo on\n",
                SoundBytes / double(OneSecond) / 60, SoundBytes);

    const auto EffectRun = [&] {
        return LongestGap([&] { Inverter->trigger(); },
                          [] { return PlugInRun.PlugInRemaining.load() < SoundBytes || Idle(); });
    };
    const auto Reverse = [] {
        return LongestGap([] { MainForm->ReverseSelectionClick(); },
                          [] { return ProcessProgress.Operation == ProgressOperation::Reversing || Idle(); });
    };
    std::vector<double> EffectGaps;
    std::vector<double> ReverseGaps;
    const double LoadBefore = MachineLoad();
    for (int Run = 0; Run < GapRuns; ++Run) {
        EffectGaps.push_back(EffectRun());
        ServeUntil(Idle);
        ReverseGaps.push_back(Reverse());
        ServeUntil(Idle);
    }
    const double LoadAfter = MachineLoad();
    const bool Ran = SampleDataLength == SoundBytes && MainForm->UndoItemEnabled();
    DestroyApplicationForms();
    if (!Ran) {
        std::fprintf(stderr, "a run did not go through\n");
        return 1;
    }
    std::printf("%-36s %8.3f s   %-30s %8.3f s   ratio %5.2f   load %.2f -> %.2f\n",
                "longest gap, start of a DirectX run", Median(EffectGaps), "longest gap, start of Reverse",
                Median(ReverseGaps), Median(EffectGaps) / Median(ReverseGaps), LoadBefore, LoadAfter);
    std::printf("  each run (effect / reverse):");
    for (int Run = 0; Run < GapRuns; ++Run)
        std::printf("  %.3f / %.3f", EffectGaps[size_t(Run)], ReverseGaps[size_t(Run)]);
    std::printf("\n");
    return 0;
}
