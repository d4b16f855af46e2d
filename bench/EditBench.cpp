// Cut, paste and undo of one second near the start of a generated 10-minute stereo 44.1 kHz 16-bit
// sound in file-backed stores, undo on, each beside a plain copy of the sound's bytes from one file to
// another in the same run. Each edit moves nearly the whole sound inside its store and keeps the peak
// cache (summarising the moved bytes as they pass); the figures include both. Every time is the best of
// a few runs.

#include "bench/support/BenchDocument.h"
#include "bench/support/BenchFolder.h"
#include "bench/support/BenchSound.h"
#include "bench/support/BenchTiming.h"
#include "engine/DocumentState.h"
#include "engine/HeadlessDocumentWindow.h"
#include "engine/PeakCache.h"
#include "engine/FileAndMemoryStream.h"
#include "engine/UndoThread.h"
#include "engine/EditThreads.h"
#include "platform/streams/Streams.h"

#include <QCoreApplication>
#include <QTemporaryDir>

#include <cstdio>

using namespace bench;

namespace {

constexpr qint32 EditAt = OneSecond;
constexpr qint32 CopyPiece = 512000;  // bytes the baseline copies at a time

class TBenchWindow : public THeadlessDocumentWindow {
public:
    void SetUndoItemCaption(const QString& Caption) override { UndoCaption = Caption; }

    QString UndoCaption = QStringLiteral("&Undo");
};

// Bytes of noise as the whole content of Store.
void Generate(plat::TStream& Store, qint32 Bytes)
{
    Store.SetSize(0);
    Store.SetPosition(0);
    WriteSamples(Bytes, Noise, {&Store});
}

bool Run(TEditWorker& Worker, const char* Name)
{
    Worker.Start();
    Worker.WaitFor();
    if (Worker.Result().Outcome != TEditOutcome::Done) {
        std::fprintf(stderr, "%s failed: %s\n", Name, qPrintable(Worker.Result().Error));
        return false;
    }
    return true;
}

// Starts an edit as its command does: the edit range and the undo snapshot.
void BeginEdit(quint8 Kind, qint32 Start, qint32 End)
{
    DocWindow->EditStart = Start;
    DocWindow->EditEnd = End;
    TUndoRequest Request;
    Request.Kind = Kind;
    Request.Start = quint32(Start);
    Request.LengthOrEnd = quint32(End - Start);
    Request.Channels = Channels;
    Request.Linked = true;
    SetupUndoData(Request);
}

bool Undo(TBenchWindow& Window, TBestTime& Times)
{
    TUndoThread Worker(Window.UndoCaption);
    bool Ok = true;
    Times.Add(Time([&] { Ok = Run(Worker, "undo"); }));
    return Ok;
}

}  // namespace

int main(int argc, char** argv)
{
    QCoreApplication App(argc, argv);
    QTemporaryDir Folder;
    if (!FolderReady(Folder))
        return 1;
    PrintSound("; edits of 1 s at 1 s");

    TBenchWindow Window;
    Window.EnableUndo = true;
    Window.TempFolder = Folder.path();
    SampleStore = MakeFileStore(Folder, "CVT1.tmp").release();
    UndoStore = MakeFileStore(Folder, "CVT2.tmp").release();
    ClipboardStream = new TFileAndMemoryStream(true, 0, QString());
    Generate(*SampleStore, DataBytes);
    SetSoundFormat();
    LinkedChannels = true;
    FileLoaded = true;
    Generate(*ClipboardStream, OneSecond);

    // The baseline: the sound's bytes copied into another file.
    double Copy = 0;
    {
        plat::TFileStream Target(Folder.filePath(QStringLiteral("copy.raw")), plat::fmCreate);
        Copy = BestSeconds([&] {
            SampleStore->SetPosition(0);
            Target.SetSize(0);
            Target.SetPosition(0);
            CopyBytes(*SampleStore, Target, DataBytes, CopyPiece);
        });
    }
    const double Peaks = BestSeconds([] { RebuildPeakCache(0, 100); });

    TBestTime Cut, UndoCut, Paste, UndoPaste;
    bool Ok = true;
    for (int i = 0; i < Runs && Ok; ++i) {
        BeginEdit(19, EditAt, EditAt + OneSecond);
        TEditThread CutThread;
        Cut.Add(Time([&] { Ok = Run(CutThread, "cut"); }));
        SampleDataLength = Window.NewLength;
        Ok = Ok && Undo(Window, UndoCut);
    }
    for (int i = 0; i < Runs && Ok; ++i) {
        ClipboardStream->SetPosition(0);
        Window.NewLength = OneSecond;
        Window.NewChannels = Channels;
        BeginEdit(12, EditAt, EditAt);
        TPasteThread PasteThread;
        Paste.Add(Time([&] { Ok = Run(PasteThread, "paste"); }));
        SampleDataLength = Window.NewLength;
        Ok = Ok && Undo(Window, UndoPaste);
    }
    if (Ok && SampleDataLength != DataBytes) {
        std::fprintf(stderr, "the sound did not come back to its length\n");
        Ok = false;
    }
    for (TFileAndMemoryStream* Store : {SampleStore, UndoStore, ClipboardStream}) {
        FreeTempStore(Store);
        delete Store;
    }
    SampleStore = UndoStore = ClipboardStream = EditScratchStream = nullptr;
    if (!Ok)
        return 1;

    std::printf("plain copy       %8.3f s (%.0f MB/s); peak cache alone %.3f s\n", Copy,
                DataBytes / 1e6 / Copy, Peaks);
    Report(16, "cut", Cut.Seconds, "plain copy", Copy);
    Report(16, "undo of the cut", UndoCut.Seconds, "plain copy", Copy);
    Report(16, "paste", Paste.Seconds, "plain copy", Copy);
    Report(16, "undo of paste", UndoPaste.Seconds, "plain copy", Copy);
    return 0;
}
