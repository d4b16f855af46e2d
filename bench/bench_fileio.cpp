// File input and output of the engine on a generated 10-minute stereo 44.1 kHz 16-bit sound: reading a
// WAV file into the sample store, rebuilding the peak cache, and writing the sound back as WAV and as
// AIFF. Each figure is printed beside a plain copy of the same bytes between files, measured in the same
// run; every time is the best of a few runs.

#include "engine/DocumentState.h"
#include "engine/PeakCache.h"
#include "engine/QuorvelMemoryStream.h"
#include "engine/WavParser.h"
#include "engine/WaveWriter.h"
#include "platform/streams/Streams.h"

#include <QByteArray>
#include <QCoreApplication>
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
constexpr qint32 DataBytes = qint32(Rate * Channels * 2 * Seconds);
constexpr qint32 Piece = 65536;
constexpr int Runs = 3;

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

// A WAV file of noise with a slow sweep, written piece by piece.
void GenerateSound(const QString& Name)
{
    QByteArray Header;
    Header.append("RIFF");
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
            const int Level = ((Done + i) / 4096) % 32768;
            qToLittleEndian<qint16>(qint16(int(State >> 16) % (Level + 1)), Block.data() + i);
        }
        File.WriteBuffer(Block.data(), std::min(Piece, DataBytes - Done));
    }
}

// Copies Count bytes from Position of Source to the start of Target, in 64 KB pieces.
void PlainCopy(plat::TStream& Source, qint32 Position, qint32 Count, plat::TStream& Target)
{
    std::vector<char> Block(Piece);
    Source.SetPosition(Position);
    Target.SetPosition(0);
    for (qint32 Done = 0; Done < Count; Done += Piece) {
        const qint32 Part = std::min(Piece, Count - Done);
        Source.ReadBuffer(Block.data(), Part);
        Target.WriteBuffer(Block.data(), Part);
    }
}

// The same into a new file, as a save makes one.
void PlainCopyToNewFile(plat::TStream& Source, qint32 Position, qint32 Count, const QString& Target)
{
    plat::TFileStream Out(Target, plat::fmCreate);
    PlainCopy(Source, Position, Count, Out);
}

double BestSeconds(const std::function<void()>& Job)
{
    double Best = 1e30;
    for (int Run = 0; Run < Runs; ++Run) {
        const auto Start = std::chrono::steady_clock::now();
        Job();
        const std::chrono::duration<double> Took = std::chrono::steady_clock::now() - Start;
        Best = std::min(Best, Took.count());
    }
    return Best;
}

void Report(const char* Job, double Seconds, double Baseline)
{
    std::printf("%-28s %8.3f s   plain copy %8.3f s   ratio %5.2f\n", Job, Seconds, Baseline, Seconds / Baseline);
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
    const QString Source = Folder.filePath(QStringLiteral("source.wav"));
    GenerateSound(Source);
    std::printf("sound: %u s stereo %u Hz 16-bit, %.1f MB of samples\n", Seconds, Rate, DataBytes / 1e6);

    TBenchWindow Window;
    const QString StoreName = Folder.filePath(QStringLiteral("CVT1.tmp"));
    auto Store = std::make_unique<TFileAndMemoryStream>(false, plat::fmCreate, StoreName);
    SampleStore = Store.get();

    const double Read = BestSeconds([&] { ReadWaveFile(Source); });
    // The baselines of reading and rebuilding copy into a file kept open, as the sample store is.
    plat::TFileStream Copy(Folder.filePath(QStringLiteral("copy.raw")), plat::fmCreate);
    const double ReadCopy = BestSeconds([&] {
        plat::TFileStream In(Source, plat::fmOpenRead);
        PlainCopy(In, 44, DataBytes, Copy);
    });
    if (SampleDataLength != DataBytes || ChannelCount != Channels) {
        std::fprintf(stderr, "the sound did not load\n");
        return 1;
    }
    Report("read WAV into the store", Read, ReadCopy);

    const double Rebuild = BestSeconds([] { RebuildPeakCache(0, 100); });
    const double StoreCopy = BestSeconds([&] { PlainCopy(*SampleStore, 0, SampleStore->GetSize(), Copy); });
    Report("rebuild the peak cache", Rebuild, StoreCopy);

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
    Report("write WAV", Wave, DataCopy);
    Report("write AIFF", Aiff, DataCopy);

    SampleStore = nullptr;
    Store.reset();
    return 0;
}
