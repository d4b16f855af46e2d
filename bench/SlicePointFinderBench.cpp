// The slice scan on a generated 10-minute stereo 44.1 kHz 16-bit sound (drum hits alternating between
// the channels, four a second, over low noise) in a file-backed sample store. Printed beside two
// baselines measured in the same run: a plain read of the same bytes through the store, and sox
// reading the same sound as a WAV file and computing its statistics ("sox in.wav -n stat"). Every time
// is the best of a few runs.

#include "bench/support/BenchDocument.h"
#include "bench/support/BenchFolder.h"
#include "bench/support/BenchProgram.h"
#include "bench/support/BenchSound.h"
#include "bench/support/BenchTiming.h"
#include "bench/support/ProcessComparison.h"
#include "engine/DocumentState.h"
#include "engine/HeadlessDocumentWindow.h"
#include "engine/FileAndMemoryStream.h"
#include "engine/SlicePointFinder.h"
#include "platform/streams/Streams.h"

#include <QCoreApplication>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <memory>
#include <numbers>
#include <vector>

using namespace bench;

namespace {

// One drum hit: a decaying tone falling from 200 Hz to 60 Hz, 0.3 s long.
std::vector<double> DrumHit()
{
    std::vector<double> Hit(size_t(Rate * 3 / 10));
    for (size_t f = 0; f < Hit.size(); ++f) {
        const double t = double(f) / Rate;
        const double Phase = 2 * std::numbers::pi * (60 * t + 140 * 0.015 * (1 - std::exp(-t / 0.015)));
        Hit[f] = 22000.0 * std::exp(-t / 0.07) * std::sin(Phase);
    }
    return Hit;
}

// Writes the sound to the store (raw samples) and to a WAV file for sox.
void GenerateSound(plat::TStream& Store, const QString& WaveName)
{
    const std::vector<double> Hit = DrumHit();
    const qint32 Spacing = qint32(Rate / 4);  // hits of one channel; the other's fall in between
    plat::TFileStream Wave(WaveName, plat::fmCreate);
    WriteWaveHeader(Wave);
    Store.SetPosition(0);
    const auto HitsOverNoise = [&](qint32 Offset, quint32 Noise) {
        const qint32 f = Offset / 4;      // frame
        const qint32 c = Offset / 2 % 2;  // channel
        const qint32 Since = (f + c * Spacing / 2) % Spacing;
        const double Value = double(qint32(Noise)) / 2147483648.0 * 300.0
            + (size_t(Since) < Hit.size() ? Hit[size_t(Since)] : 0.0);
        return qint16(std::lround(Value));
    };
    WriteSamples(DataBytes, HitsOverNoise, {&Store, &Wave});
}

void PlainRead(plat::TStream& Store)
{
    std::vector<char> Block(Piece);
    Store.SetPosition(0);
    for (qint32 Done = 0; Done < DataBytes; Done += Piece)
        Store.ReadBuffer(Block.data(), std::min(Piece, DataBytes - Done));
}

bool RunSoxStat(const QString& WaveName)
{
    return RunProgram(QStringLiteral("sox"), {WaveName, QStringLiteral("-n"), QStringLiteral("stat")});
}

void SliceScan()
{
    ScanPending = true;
    TSlicePointFinder Finder;
    Finder.Start();
    Finder.WaitFor();
}

}  // namespace

int main(int argc, char** argv)
{
    QCoreApplication App(argc, argv);
    QTemporaryDir Folder;
    if (!FolderReady(Folder))
        return 1;
    THeadlessDocumentWindow Window;
    auto Store = MakeFileStore(Folder, "CVT1.tmp");
    SampleStore = Store.get();
    const QString WaveName = Folder.filePath(QStringLiteral("sound.wav"));
    GenerateSound(*Store, WaveName);
    SetSoundFormat();
    PrintSound();

    const double Scan = BestSeconds(SliceScan);
    int Above = 0;
    for (int j = 1; j <= SlicePointCount; ++j)
        Above += SlicePoints[size_t(j)].Level > 32768;
    std::printf("slice scan                %8.3f s   %d points, %d above level 32768 (%u hits)\n", Scan,
                SlicePointCount, Above, Seconds * 4 * Channels);

    const double Read = BestSeconds([&] { PlainRead(*Store); });
    std::printf("plain read of the store   %8.3f s   slice scan / plain read %6.2f\n", Read, Scan / Read);

    if (QStandardPaths::findExecutable(QStringLiteral("sox")).isEmpty()) {
        std::printf("sox not found: no sox baseline\n");
    } else {
        bool SoxFailed = false;
        const double Sox = BestSeconds([&] { SoxFailed = SoxFailed || !RunSoxStat(WaveName); });
        if (SoxFailed)
            std::printf("sox stat failed: no sox baseline\n");
        else
            std::printf("sox in.wav -n stat        %8.3f s   slice scan / sox stat   %6.2f\n", Sox, Scan / Sox);
    }

    // Loading the file and scanning it as whole processes: EngineJob through the load worker and the
    // finder, beside aubio's onset detector reading the same file.
    if (QStandardPaths::findExecutable(QStringLiteral("aubioonset")).isEmpty()) {
        std::printf("aubioonset not found: no aubio baseline\n");
    } else {
        const TComparison Processes = CompareProcesses({EngineJob({QStringLiteral("slices"), WaveName})},
                                                       {{QStringLiteral("aubioonset"), {QStringLiteral("-i"), WaveName}}});
        ReportComparison("load + slice scan (processes)", "aubioonset -i in", Processes);
        for (const QString& Line : Processes.OurOutput.split(QLatin1Char('\n')))
            if (Line.startsWith(QLatin1String("points")))
                std::printf("  EngineJob found %s\n", qPrintable(Line));
    }

    SampleStore = nullptr;
    Store.reset();
    return 0;
}
