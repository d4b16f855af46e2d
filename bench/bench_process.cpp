// Normalise and reverse of the whole document, undo on, on a generated 10-minute stereo 44.1 kHz
// 16-bit sound in file-backed stores, each beside sox doing the same job on the same sound as a WAV
// file in the same run. The engine's figure includes its undo copy and the peak-cache rebuild; sox's
// includes reading and writing the WAV files. Every time is the best of a few runs.

#include "engine/DocumentState.h"
#include "engine/NormThread.h"
#include "engine/ProcessThread.h"
#include "engine/QuorvelMemoryStream.h"
#include "engine/ReverseThread.h"
#include "platform/streams/Streams.h"

#include <QByteArray>
#include <QCoreApplication>
#include <QProcess>
#include <QStringList>
#include <QTemporaryDir>
#include <QtEndian>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>
#include <memory>
#include <vector>

namespace {

constexpr quint32 Rate = 44100;
constexpr quint32 Channels = 2;
constexpr quint32 Seconds = 600;
// 105,840,000 bytes of interleaved 16-bit stereo samples.
constexpr qint32 DataBytes = qint32(Rate * Channels * 2 * Seconds);
// The size of the header GenerateSound writes: 12 bytes of RIFF head, 8 + 16 of fmt chunk and 8 of
// data head. LoadStore skips exactly this many bytes.
constexpr qint32 HeaderBytes = 44;
constexpr qint32 Piece = 65536;
constexpr int Runs = 3;

// Window calls are stubbed out, so the workers run with nothing shown or recorded.
class TBenchWindow : public TDocumentWindow {
public:
    void SetStatusText(int, const QString&) override {}
    bool CaptionModified() override { return false; }
    void SetCaptionModified(bool) override {}
    void EnableUndoItem(bool) override {}
    void SetUndoItemCaption(const QString&) override {}
    void StopPlayback() override {}
    void RequestRepaint() override {}
};

void Put32(QByteArray& Bytes, quint32 Value)
{
    char Field[4];
    qToLittleEndian(Value, Field);
    Bytes.append(Field, 4);
}

void Put16(QByteArray& Bytes, quint16 Value)
{
    char Field[2];
    qToLittleEndian(Value, Field);
    Bytes.append(Field, 2);
}

// A WAV file of noise under a slow swell that stays below full scale, so normalising has work to do.
void GenerateSound(const QString& Name)
{
    QByteArray Header;
    Header.append("RIFF");
    // The RIFF size is the file length less its first 8 bytes: the 36 header bytes after them plus
    // the data.
    Put32(Header, 36 + DataBytes);
    Header.append("WAVEfmt ");
    Put32(Header, 16);
    Put16(Header, 1);
    Put16(Header, Channels);
    Put32(Header, Rate);
    Put32(Header, Rate * Channels * 2);
    Put16(Header, Channels * 2);
    Put16(Header, 16);
    Header.append("data");
    Put32(Header, DataBytes);

    plat::TFileStream File(Name, plat::fmCreate);
    File.WriteBuffer(Header.constData(), Header.size());
    std::vector<char> Block(Piece);
    quint32 State = 12345;
    for (qint32 Done = 0; Done < DataBytes; Done += Piece) {
        for (qint32 i = 0; i < Piece; i += 2) {
            State = State * 1664525u + 1013904223u;
            // Rises by one every 8,192 bytes from 1,000. It would wrap only after 20,000 steps,
            // but the sound ends after about 12,920, at a level near 13,919.
            const int Level = 1000 + ((Done + i) / 8192) % 20000;
            // State >> 16 runs from 0 to 65,535, and the remainder less Level gives −Level to
            // Level − 1. The +300 shifts the whole sound off centre; for example, Level 13,919
            // gives −13,619 to 14,218, inside 16-bit range.
            qToLittleEndian<qint16>(qint16(int(State >> 16) % (2 * Level) - Level + 300), Block.data() + i);
        }
        File.WriteBuffer(Block.data(), std::min(Piece, DataBytes - Done));
    }
}

// The samples of the WAV file into the sample store, as a load leaves them.
void LoadStore(const QString& Name)
{
    // Reading starts past the 44-byte header.
    plat::TFileStream In(Name, plat::fmOpenRead);
    In.SetPosition(HeaderBytes);
    // The store is truncated first, so nothing from an earlier load remains past the new data.
    SampleStore->SetSize(0);
    SampleStore->SetPosition(0);
    std::vector<char> Block(Piece);
    for (qint32 Done = 0; Done < DataBytes; Done += Piece) {
        const qint32 Part = std::min(Piece, DataBytes - Done);
        In.ReadBuffer(Block.data(), Part);
        SampleStore->WriteBuffer(Block.data(), Part);
    }
    // The globals are set only after the samples are in the store.
    SampleDataLength = DataBytes;
    ChannelCount = Channels;
    SampleRate = Rate;
    BitsPerSample = 16;
    LinkedChannels = true;
}

// Returns the fastest of three runs, or −1 as soon as a job returns false; the remaining runs are
// then skipped.
double BestSeconds(const std::function<bool()>& Job)
{
    double Best = 1e30;
    for (int Run = 0; Run < Runs; ++Run) {
        const auto Start = std::chrono::steady_clock::now();
        if (!Job())
            return -1;
        const std::chrono::duration<double> Took = std::chrono::steady_clock::now() - Start;
        Best = std::min(Best, Took.count());
    }
    return Best;
}

// Runs Worker over the whole document, undo on, and waits for its completion.
bool RunWorker(TProcessThread& Worker)
{
    // The range covers the whole document and is re-read from the current length on each run.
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

// Waits for sox with no time limit. A failed start, a crash or a non-zero exit code each count as
// failure, and sox's error output is printed.
bool RunSox(const QStringList& Arguments)
{
    QProcess Sox;
    Sox.start(QStringLiteral("sox"), Arguments);
    if (!Sox.waitForFinished(-1) || Sox.exitStatus() != QProcess::NormalExit || Sox.exitCode() != 0) {
        std::fprintf(stderr, "sox %s failed: %s\n", qPrintable(Arguments.join(QLatin1Char(' '))),
                     Sox.readAllStandardError().constData());
        return false;
    }
    return true;
}

void Report(const char* Job, double Seconds, double Sox)
{
    // A ratio above 1 means the engine took longer than sox.
    std::printf("%-10s engine %7.3f s   sox %7.3f s   ratio %5.2f\n", Job, Seconds, Sox, Seconds / Sox);
}

}  // namespace

int main(int argc, char** argv)
{
    QCoreApplication App(argc, argv);
    QTemporaryDir Folder;
    if (!Folder.isValid()) {
        std::fprintf(stderr, "cannot make a temporary folder\n");
        return 1;
    }
    const QString Source = Folder.filePath(QStringLiteral("in.wav"));
    const QString Target = Folder.filePath(QStringLiteral("out.wav"));
    GenerateSound(Source);
    std::printf("sound: %u s stereo %u Hz 16-bit, %.1f MB of samples\n", Seconds, Rate, DataBytes / 1e6);

    TBenchWindow Window;
    Window.EnableUndo = true;
    const auto FileStore = [&](const char* Name) {
        return std::make_unique<TFileAndMemoryStream>(false, plat::fmCreate, Folder.filePath(QLatin1String(Name)));
    };
    auto Samples = FileStore("CVT1.tmp");
    auto Undo = FileStore("CVT2.tmp");
    SampleStore = Samples.get();
    // The second file store is the scratch stream the workers use.
    EditScratchStream = Undo.get();
    LoadStore(Source);

    // A fresh worker is built inside each timed run, so its construction counts in the figure.
    const double Normalise = BestSeconds([] {
        TNormThread Worker;
        Worker.NormalisePercent = QStringLiteral("100");
        Worker.NormaliseDCCentre = true;
        return RunWorker(Worker);
    });
    // sox reads in.wav and overwrites out.wav on every run; the engine works only on the store
    // loaded once.
    const double SoxNormalise = BestSeconds([&] { return RunSox({Source, Target, QStringLiteral("norm")}); });
    // Set after normalise is timed, so it affects only the reverse runs.
    EditFrameMode = 2;
    const double Reverse = BestSeconds([] {
        TReverseThread Worker;
        return RunWorker(Worker);
    });
    const double SoxReverse = BestSeconds([&] { return RunSox({Source, Target, QStringLiteral("reverse")}); });

    // The globals are cleared before the unique_ptr stores are destroyed when main returns.
    EditScratchStream = nullptr;
    SampleStore = nullptr;
    // A negative figure means a run failed, and its error has already been printed.
    if (Normalise < 0 || Reverse < 0 || SoxNormalise < 0 || SoxReverse < 0)
        return 1;
    Report("normalise", Normalise, SoxNormalise);
    Report("reverse", Reverse, SoxReverse);
    return 0;
}
