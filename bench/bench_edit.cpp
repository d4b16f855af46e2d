// Cut, paste and undo of one second near the start of a generated 10-minute stereo 44.1 kHz 16-bit
// sound in file-backed stores, undo on, each beside a plain copy of the sound's bytes from one file to
// another in the same run. Each edit moves nearly the whole sound inside its store and rebuilds the peak
// cache; the figures include both. Every time is the best of a few runs.

#include "engine/DocumentState.h"
#include "engine/PeakCache.h"
#include "engine/QuorvelMemoryStream.h"
#include "engine/UndoThread.h"
#include "engine/editthread.h"
#include "platform/streams/Streams.h"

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

// 44,100 frames a second × 2 channels × 2 bytes × 600 s is 105,840,000 bytes. This fits in qint32,
// and the product is formed in quint32 before the cast.
constexpr quint32 Rate = 44100;
constexpr quint32 Channels = 2;
constexpr quint32 Seconds = 600;
constexpr qint32 DataBytes = qint32(Rate * Channels * 2 * Seconds);
// One second of interleaved 16-bit stereo frames: 44,100 × 4 = 176,400 bytes.
constexpr qint32 OneSecond = qint32(Rate * Channels * 2);
// Edits start at byte 176,400, so nearly all of the 105,840,000 bytes lie after the edit point and
// must move.
constexpr qint32 EditAt = OneSecond;
// Generate and the plain copy move data in 512,000-byte pieces; std::min trims the last, shorter
// piece.
constexpr qint32 Piece = 512000;
constexpr int Runs = 3;

// A document window whose interface calls all do nothing, except that it keeps the undo caption it
// is handed.
class TBenchWindow : public TDocumentWindow {
public:
    void SetStatusText(int, const QString&) override {}
    bool CaptionModified() override { return false; }
    void SetCaptionModified(bool) override {}
    void EnableUndoItem(bool) override {}
    void SetUndoItemCaption(const QString& Caption) override { UndoCaption = Caption; }
    void StopPlayback() override {}
    void RequestRepaint() override {}

    // Holds whatever SetUndoItemCaption last received, starting from this value; Undo hands it to
    // each TUndoThread.
    QString UndoCaption = QStringLiteral("&Undo");
};

// Fills Store with Bytes bytes of noise from a linear congruential generator with a fixed seed, so
// every call starts the same sequence.
void Generate(plat::TStream& Store, qint32 Bytes)
{
    std::vector<char> Block(Piece);
    quint32 State = 12345;
    // Truncated first, so longer earlier content cannot survive past the new data.
    Store.SetSize(0);
    Store.SetPosition(0);
    for (qint32 Done = 0; Done < Bytes; Done += Piece) {
        // The whole block is always filled, even when only part of it is written for the last
        // piece.
        for (qint32 i = 0; i < Piece; i += 2) {
            State = State * 1664525u + 1013904223u;
            // The top 16 bits of the state make one little-endian sample; the low bits are
            // dropped.
            qToLittleEndian<qint16>(qint16(State >> 16), Block.data() + i);
        }
        Store.WriteBuffer(Block.data(), std::min(Piece, Bytes - Done));
    }
}

struct TTimes {
    // Starts far above any real time, so the first Add always replaces it.
    double Best = 1e30;
    void Add(double Seconds) { Best = std::min(Best, Seconds); }
};

double Time(const std::function<void()>& Job)
{
    const auto Start = std::chrono::steady_clock::now();
    Job();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - Start).count();
}

bool Run(TEditWorker& Worker, const char* Name)
{
    Worker.Start();
    Worker.WaitFor();
    // The worker's error is printed, and false returned, for any outcome other than Done.
    if (Worker.Result().Outcome != TEditOutcome::Done) {
        std::fprintf(stderr, "%s failed: %s\n", Name, qPrintable(Worker.Result().Error));
        return false;
    }
    return true;
}

// Starts an edit as its command does: the edit range and the undo snapshot.
void BeginEdit(quint8 Kind, qint32 Start, qint32 End)
{
    // The window's range is set before the undo data, so both describe the same bytes.
    DocWindow->EditStart = Start;
    DocWindow->EditEnd = End;
    TUndoRequest Request;
    Request.Kind = Kind;
    Request.Start = quint32(Start);
    // Holds a length, not an end: for a cut, 352,800 − 176,400 = 176,400; for a paste, Start
    // equals End and it is 0.
    Request.LengthOrEnd = quint32(End - Start);
    Request.Channels = Channels;
    Request.Linked = true;
    SetupUndoData(Request);
}

bool Undo(TBenchWindow& Window, TTimes& Times)
{
    // Built with the caption the last edit left in the window; only its run, not its construction,
    // is timed.
    TUndoThread Worker(Window.UndoCaption);
    bool Ok = true;
    Times.Add(Time([&] { Ok = Run(Worker, "undo"); }));
    return Ok;
}

void Report(const char* Job, double Seconds, double Copy)
{
    // A ratio above 1 means slower than the plain copy; for example, 0.60 s against 0.30 s prints
    // 2.00.
    std::printf("%-16s %7.3f s   plain copy %7.3f s   ratio %5.2f\n", Job, Seconds, Copy, Seconds / Copy);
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
    std::printf("sound: %u s stereo %u Hz 16-bit, %.1f MB of samples; edits of 1 s at 1 s\n", Seconds, Rate,
                DataBytes / 1e6);

    TBenchWindow Window;
    Window.EnableUndo = true;
    Window.TempFolder = Folder.path();
    // Each store is a new file in the temporary folder; the raw pointers are freed at the end of
    // main.
    const auto FileStore = [&](const char* Name) {
        return new TFileAndMemoryStream(false, plat::fmCreate, Folder.filePath(QLatin1String(Name)));
    };
    SampleStore = FileStore("CVT1.tmp");
    UndoStore = FileStore("CVT2.tmp");
    ClipboardStream = new TFileAndMemoryStream(true, 0, QString());
    // The sample bytes are written first, then the globals are set as a load leaves them.
    Generate(*SampleStore, DataBytes);
    SampleDataLength = DataBytes;
    ChannelCount = Channels;
    SampleRate = Rate;
    BitsPerSample = 16;
    LinkedChannels = true;
    FileLoaded = true;
    // Uses the same seed, so the clipboard holds exactly the sound's first 176,400 bytes.
    Generate(*ClipboardStream, OneSecond);

    // The baseline: the sound's bytes copied into another file.
    TTimes Copy;
    {
        plat::TFileStream Target(Folder.filePath(QStringLiteral("copy.raw")), plat::fmCreate);
        std::vector<char> Block(Piece);
        // Target is truncated and rewound in each run, so every run writes the whole file anew.
        for (int i = 0; i < Runs; ++i) {
            Copy.Add(Time([&] {
                SampleStore->SetPosition(0);
                Target.SetSize(0);
                Target.SetPosition(0);
                for (qint32 Done = 0; Done < DataBytes; Done += Piece) {
                    const qint32 n = std::min(Piece, DataBytes - Done);
                    SampleStore->ReadBuffer(Block.data(), n);
                    Target.WriteBuffer(Block.data(), n);
                }
            }));
        }
    }
    // Timed alone, so its share in each edit's figure can be read off.
    TTimes Peaks;
    for (int i = 0; i < Runs; ++i)
        Peaks.Add(Time([] { RebuildPeakCache(0, 100); }));

    TTimes Cut, UndoCut, Paste, UndoPaste;
    bool Ok = true;
    // Each run cuts and then undoes, so every cut starts from the full sound; the loop stops at
    // the first failure.
    for (int i = 0; i < Runs && Ok; ++i) {
        BeginEdit(19, EditAt, EditAt + OneSecond);
        TEditThread CutThread;
        Cut.Add(Time([&] { Ok = Run(CutThread, "cut"); }));
        // The length the worker left in the window becomes the document length before the undo;
        // the check after both loops expects the undo to restore it.
        SampleDataLength = Window.NewLength;
        Ok = Ok && Undo(Window, UndoCut);
    }
    for (int i = 0; i < Runs && Ok; ++i) {
        // The clipboard is rewound and its size, one second on both channels, is given to the
        // window as the paste's input.
        ClipboardStream->SetPosition(0);
        Window.NewLength = OneSecond;
        Window.NewChannels = Channels;
        // An empty range at one second marks the insertion point.
        BeginEdit(12, EditAt, EditAt);
        TPasteThread PasteThread;
        Paste.Add(Time([&] { Ok = Run(PasteThread, "paste"); }));
        SampleDataLength = Window.NewLength;
        Ok = Ok && Undo(Window, UndoPaste);
    }
    // After three cuts, three pastes and all their undos, the length must be 105,840,000 again.
    if (Ok && SampleDataLength != DataBytes) {
        std::fprintf(stderr, "the sound did not come back to its length\n");
        Ok = false;
    }
    // FreeTempStore runs on each store before it is deleted.
    for (TFileAndMemoryStream* Store : {SampleStore, UndoStore, ClipboardStream}) {
        FreeTempStore(Store);
        delete Store;
    }
    // Nulls the globals so that none of them points at a deleted store.
    SampleStore = UndoStore = ClipboardStream = EditScratchStream = nullptr;
    if (!Ok)
        return 1;

    // For example, 105.84 MB in 0.35 s prints 302 MB/s.
    std::printf("plain copy       %7.3f s (%.0f MB/s); peak cache alone %.3f s\n", Copy.Best,
                DataBytes / 1e6 / Copy.Best, Peaks.Best);
    Report("cut", Cut.Best, Copy.Best);
    Report("undo of the cut", UndoCut.Best, Copy.Best);
    Report("paste", Paste.Best, Copy.Best);
    Report("undo of paste", UndoPaste.Best, Copy.Best);
    return 0;
}
