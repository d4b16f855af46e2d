// The slice scan on a generated 10-minute stereo 44.1 kHz 16-bit sound (drum hits alternating between
// the channels, four a second, over low noise) in a file-backed sample store. Printed beside two
// baselines measured in the same run: a plain read of the same bytes through the store, and sox
// reading the same sound as a WAV file and computing its statistics ("sox in.wav -n stat"). Every time
// is the best of a few runs.

#include "engine/DocumentState.h"
#include "engine/QuorvelMemoryStream.h"
#include "engine/seekthread.h"
#include "platform/streams/Streams.h"

#include <QByteArray>
#include <QCoreApplication>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtEndian>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <functional>
#include <memory>
#include <numbers>
#include <vector>

namespace {

constexpr quint32 Rate = 44100;
constexpr quint32 Channels = 2;
constexpr quint32 Seconds = 600;
// 26,460,000 frames; at four bytes a frame, DataBytes is 105,840,000.
constexpr qint32 Frames = qint32(Rate * Seconds);
constexpr qint32 DataBytes = Frames * qint32(Channels) * 2;
// 65,536 bytes is 16,384 frames. GenerateSound writes 1,614 full blocks and a last one of 16,224
// frames.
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

// Builds a 44-byte header for 16-bit PCM whose data chunk holds DataBytes; the RIFF size is the
// file length less its first 8 bytes.
QByteArray WaveHeader()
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
    return Header;
}

// One drum hit: a decaying tone falling from 200 Hz to 60 Hz, 0.3 s long.
std::vector<double> DrumHit()
{
    // 13,230 samples at 44.1 kHz.
    std::vector<double> Hit(size_t(Rate * 3 / 10));
    for (size_t f = 0; f < Hit.size(); ++f) {
        const double t = double(f) / Rate;
        // The bracket's rate of change is 60 + 140·e^(−t/0.015) Hz, so the pitch falls from 200 Hz
        // to about 65 Hz by 50 ms.
        const double Phase = 2 * std::numbers::pi * (60 * t + 140 * 0.015 * (1 - std::exp(-t / 0.015)));
        // The envelope's time constant is 0.07 s, so at 0.3 s the peak is about 22,000 × e^(−4.29)
        // ≈ 300, near the noise level.
        Hit[f] = 22000.0 * std::exp(-t / 0.07) * std::sin(Phase);
    }
    return Hit;
}

// Writes the sound, piece by piece, to the store (raw samples) and to a WAV file for sox.
void GenerateSound(plat::TStream& Store, const QString& WaveName)
{
    const std::vector<double> Hit = DrumHit();
    // 11,025 frames. Channel 1 is offset by 5,512 frames, so its hits begin at frames 5,513,
    // 16,538 and so on, between channel 0's at 0, 11,025 and so on.
    const qint32 Spacing = qint32(Rate / 4);  // hits of one channel; the other's fall in between
    plat::TFileStream Wave(WaveName, plat::fmCreate);
    const QByteArray Header = WaveHeader();
    Wave.WriteBuffer(Header.constData(), Header.size());
    Store.SetPosition(0);

    std::vector<char> Block(Piece);
    quint32 Noise = 12345;
    // Each block goes to both outputs, so the store and the WAV data hold the same bytes.
    for (qint32 First = 0; First < Frames; First += Piece / 4) {
        const qint32 Count = std::min(Piece / 4, Frames - First);
        for (qint32 i = 0; i < Count; ++i) {
            const qint32 f = First + i;
            for (quint32 c = 0; c < Channels; ++c) {
                // One generator step per sample, with channels interleaved; read as signed and
                // scaled by 300 / 2^31, it gives noise within ±300.
                Noise = Noise * 1664525u + 1013904223u;
                const qint32 Since = (f + qint32(c) * Spacing / 2) % Spacing;
                const double Value = double(qint32(Noise)) / 2147483648.0 * 300.0
                    + (size_t(Since) < Hit.size() ? Hit[size_t(Since)] : 0.0);
                // Frame i, channel c sits at byte 4i + 2c of the block. The sum stays within
                // ±22,300, inside 16-bit range.
                qToLittleEndian<qint16>(qint16(std::lround(Value)), Block.data() + 4 * i + 2 * c);
            }
        }
        Store.WriteBuffer(Block.data(), 4 * Count);
        Wave.WriteBuffer(Block.data(), 4 * Count);
    }
}

// Keeps the fastest of three runs, starting from a value any real time beats.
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

void PlainRead(plat::TStream& Store)
{
    std::vector<char> Block(Piece);
    Store.SetPosition(0);
    // The last piece is 105,840,000 − 1,614 × 65,536 = 64,896 bytes; the bytes read are discarded.
    for (qint32 Done = 0; Done < DataBytes; Done += Piece)
        Store.ReadBuffer(Block.data(), std::min(Piece, DataBytes - Done));
}

bool RunSoxStat(const QString& WaveName)
{
    QProcess Sox;
    Sox.start(QStringLiteral("sox"), {WaveName, QStringLiteral("-n"), QStringLiteral("stat")});
    // True only when sox exits normally with code 0; its output is never read.
    return Sox.waitForFinished(-1) && Sox.exitStatus() == QProcess::NormalExit && Sox.exitCode() == 0;
}

void SliceScan()
{
    // Raised again before every run, so each timed run starts with it set.
    ScanPending = true;
    tpseek Finder;
    Finder.Start();
    Finder.WaitFor();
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
    TBenchWindow Window;
    auto Store = std::make_unique<TFileAndMemoryStream>(false, plat::fmCreate, Folder.filePath(QStringLiteral("CVT1.tmp")));
    SampleStore = Store.get();
    const QString WaveName = Folder.filePath(QStringLiteral("sound.wav"));
    GenerateSound(*Store, WaveName);
    // The globals describing the sound are set after it is written and before any scan.
    SampleDataLength = DataBytes;
    ChannelCount = Channels;
    SampleRate = Rate;
    BitsPerSample = 16;
    std::printf("sound: %u s stereo %u Hz 16-bit, %.1f MB of samples\n", Seconds, Rate, DataBytes / 1e6);

    const double Scan = BestSeconds(SliceScan);
    int Above = 0;
    // SlicePoints is read from index 1 up to and including SlicePointCount.
    for (int j = 1; j <= SlicePointCount; ++j)
        Above += SlicePoints[size_t(j)].Level > 32768;
    // The printed hit count is 600 × 4 × 2 = 4,800, shown beside the number of points found.
    std::printf("slice scan                %8.3f s   %d points, %d above level 32768 (%u hits)\n", Scan,
                SlicePointCount, Above, Seconds * 4 * Channels);

    const double Read = BestSeconds([&] { PlainRead(*Store); });
    std::printf("plain read of the store   %8.3f s   slice scan / plain read %6.2f\n", Read, Scan / Read);

    if (QStandardPaths::findExecutable(QStringLiteral("sox")).isEmpty()) {
        std::printf("sox not found: no sox baseline\n");
    } else {
        bool SoxFailed = false;
        // Once a run fails, the || stops sox from being launched in later runs, and no sox time is
        // printed.
        const double Sox = BestSeconds([&] { SoxFailed = SoxFailed || !RunSoxStat(WaveName); });
        if (SoxFailed)
            std::printf("sox stat failed: no sox baseline\n");
        else
            std::printf("sox in.wav -n stat        %8.3f s   slice scan / sox stat   %6.2f\n", Sox, Scan / Sox);
    }

    // The global is cleared before the store it points at is freed.
    SampleStore = nullptr;
    Store.reset();
    return 0;
}
