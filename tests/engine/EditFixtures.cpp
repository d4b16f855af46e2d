/*
 * Provides the shared fixture for the edit-thread tests. It loads a 16-bit sound of known
 * staircase samples into fault-injecting stores, with slice points, a clipboard image and a table
 * of edit cases. For each case, ExpectedSound computes the resulting sound on its own, so the
 * engine's output can be checked against it. RunEdit performs BeginCase, Run and FinishEdit in
 * that order: it sets up the undo data, runs the worker thread to its end, then applies the result
 * to the globals the way the host window would. Snapshot and Difference compare whole document
 * states, for example before an edit and after its undo, and TearDown frees every store and then
 * checks that the temp folder is empty.
 */
#include "tests/engine/EditFixtures.h"

#include "engine/PeakCache.h"
#include "engine/ProgressState.h"
#include "engine/UndoThread.h"
#include "engine/EditThreads.h"
#include "platform/files/Files.h"
#include "platform/threads/MainThread.h"
#include "tests/support/TestSupport.h"

#include <QDir>
#include <QtEndian>

#include <algorithm>
#include <sstream>

namespace edittest {

// Counts the window callbacks made from any thread other than the main one.
void TEditHostWindow::Called()
{
    if (!plat::IsMainThread())
        ++CallsOffMainThread;
}

TFaultyStore::TFaultyStore(const QString& FileName)
    : TFileAndMemoryStream(false, plat::fmCreate, FileName)
{
}

qint32 TFaultyStore::Write(const void* Buffer, qint32 Count)
{
    // Writes are numbered from 1 since the last ResetFaults, and BeforeWrite sees that number
    // before any fault is decided.
    const int Number = ++FWrites;
    if (BeforeWrite)
        BeforeWrite(Number);
    // With FailOnce only write number FailAtWrite fails; otherwise that write and every later one
    // fail. FailAtWrite 0 never fails.
    const bool Failing = FailAtWrite > 0 && (FailOnce ? Number == FailAtWrite : Number >= FailAtWrite);
    if (Failing)
        throw plat::EWriteError(QStringLiteral("I/O error"));
    // Throws when the write would end past DiskSize. For example, with DiskSize 100, writing 20
    // bytes at position 90 fails. Nothing is written when either fault is thrown.
    if (DiskSize >= 0 && qint64(GetPosition()) + Count > DiskSize)
        throw plat::EWriteError(QStringLiteral("No space left on device"));
    return TFileAndMemoryStream::Write(Buffer, Count);
}

qint32 TFaultyStore::Read(void* Buffer, qint32 Count)
{
    // Lets a test act just before each read reaches the stream.
    if (BeforeRead)
        BeforeRead();
    return TFileAndMemoryStream::Read(Buffer, Count);
}

// Restores the defaults: no hooks, no size limit, no failing write, a single failure mode, and
// write numbering restarted.
void TFaultyStore::ResetFaults()
{
    BeforeRead = nullptr;
    DiskSize = -1;
    FailAtWrite = 0;
    FailOnce = true;
    BeforeWrite = nullptr;
    FWrites = 0;
}

std::vector<qint16> Staircase(int Samples, int First)
{
    std::vector<qint16> Values(static_cast<size_t>(Samples));
    for (int i = 0; i < Samples; ++i) {
        const int n = First + i;
        // Below 65536 the value is n cut to 16 bits. Above that, the high part of n is folded in,
        // so two samples 65536 apart still differ and a shifted copy shows.
        Values[size_t(i)] = qint16(n ^ ((n >> 16) * 0x3C1));
    }
    return Values;
}

QByteArray ToBytes(const std::vector<qint16>& Samples)
{
    // Two little-endian bytes per sample, matching the 16-bit sound the stores hold.
    QByteArray Bytes(int(2 * Samples.size()), '\0');
    for (size_t i = 0; i < Samples.size(); ++i)
        qToLittleEndian<qint16>(Samples[i], Bytes.data() + 2 * i);
    return Bytes;
}

std::vector<qint16> ToSamples(const QByteArray& Bytes)
{
    // An odd trailing byte is dropped.
    std::vector<qint16> Samples(static_cast<size_t>(Bytes.size() / 2));
    for (size_t i = 0; i < Samples.size(); ++i)
        Samples[i] = qFromLittleEndian<qint16>(Bytes.constData() + 2 * i);
    return Samples;
}

// Returns a short text naming each field group that differs, or an empty string when all compared
// fields match.
std::string Difference(const TDocSnapshot& A, const TDocSnapshot& B)
{
    std::ostringstream Out;
    if (A.Length != B.Length || A.StoreSize != B.StoreSize)
        Out << "length " << A.Length << "/" << A.StoreSize << " vs " << B.Length << "/" << B.StoreSize << "; ";
    if (A.Sound != B.Sound) {
        qint32 i = 0;
        // Stops at the first differing byte, or at the end of the shorter sound.
        while (i < A.Sound.size() && i < B.Sound.size() && A.Sound[i] == B.Sound[i])
            ++i;
        Out << "sound differs from byte " << i << "; ";
    }
    // Points are compared one by one only when the counts match, and the first mismatch is
    // reported.
    if (A.Points.size() != B.Points.size()) {
        Out << "point count " << A.Points.size() << " vs " << B.Points.size() << "; ";
    } else {
        for (size_t i = 0; i < A.Points.size(); ++i) {
            const TSlicePoint& P = A.Points[i];
            const TSlicePoint& Q = B.Points[i];
            if (P.Position != Q.Position || P.Level != Q.Level || P.Enabled != Q.Enabled || P.Locked != Q.Locked
                || P.Channel != Q.Channel) {
                Out << "point " << i << " at " << P.Position << " vs " << Q.Position << "; ";
                break;
            }
        }
    }
    if (A.Channels != B.Channels || A.Linked != B.Linked || A.First != B.First || A.Last != B.Last
        || A.Rate != B.Rate)
        Out << "format " << A.Channels << (A.Linked ? "L" : "") << " " << int(A.First) << "-" << int(A.Last) << " "
            << A.Rate << " vs " << B.Channels << (B.Linked ? "L" : "") << " " << int(B.First) << "-" << int(B.Last)
            << " " << B.Rate << "; ";
    if (A.Selection != B.Selection)
        Out << "selection differs; ";
    return Out.str();
}

const std::vector<TEditCase>& EditCases()
{
    using K = TEditKind;
    // Start and End are byte offsets into the sound, and the paste rows add the clipboard image's
    // format. ExpectedSound gives each row's result without using the engine.
    static const std::vector<TEditCase> Cases = {
        {"cut, mono", K::Cut, 1, false, 1200000, 100000, 300000},
        {"cut at the end, linked stereo", K::Cut, 2, true, 1200000, 1000000, 1200000},
        {"crop with head and tail, mono", K::Crop, 1, false, 1200000, 100000, 700000},
        {"crop without a head, linked stereo", K::Crop, 2, true, 1200000, 0, 600000},
        {"crop without a tail, one channel of stereo", K::Crop, 2, false, 1200000, 400000, 1200000},
        {"paste and keep, longer than the range, mono", K::PasteKeep, 1, false, 1200000, 100000, 150000, 1, 300000},
        {"paste and find new, shorter than the range, linked stereo", K::PasteFindNew, 2, true, 1200000, 100000,
         700000, 2, 200000},
        {"paste stereo mixed into mono at a point", K::PasteKeep, 1, false, 1200000, 600000, 600000, 2, 400000, 2},
        {"paste mono into the left of stereo, beyond the range", K::PasteKeep, 2, true, 1200000, 100000, 300000, 1,
         160000, 0},
        {"paste mono into the right of stereo, within the range", K::PasteFindNew, 2, false, 1200000, 100000, 300000,
         1, 40000, 1},
        {"paste into a mono segment, shorter", K::PasteSegment, 1, false, 1200000, 100000, 400000, 1, 100000},
        {"paste mono into the right channel's segment", K::PasteSegment, 2, false, 1200000, 100002, 300002, 1, 60000},
        {"paste stereo mixed into the left channel's segment, longer", K::PasteSegment, 2, false, 1200000, 100000,
         300000, 2, 500000, 2},
        {"paste mono into both channels of a linked segment", K::PasteSegment, 2, true, 1200000, 200000, 600000, 1,
         100000, 2},
        {"paste to new, linked stereo to mono at another rate", K::PasteToNew, 2, true, 1200000, 0, 1200000, 1, 300000,
         0, 22050},
        {"paste to new, mono to stereo", K::PasteToNew, 1, false, 600000, 0, 600000, 2, 800000},
    };
    return Cases;
}

// Tells whether the current peak cache equals one rebuilt from scratch. The rebuild replaces the
// cache, so the cache stays rebuilt afterwards. A missing cache reads as empty, so two missing
// caches compare equal.
bool CacheOfAWholeRebuild()
{
    const auto CacheBytes = [] {
        return DocWindow->PeakCache ? QByteArray(DocWindow->PeakCache->Memory(), DocWindow->PeakCache->GetSize())
                                    : QByteArray();
    };
    const QByteArray Left = CacheBytes();
    RebuildPeakCache(0, 100);
    return Left == CacheBytes();
}

QByteArray CaseImage(const TEditCase& Case)
{
    // ExpectedSound rebuilds the same image from the same start of 50000, so both sides agree on
    // every pasted sample.
    return ToBytes(Staircase(Case.ImageBytes / 2, 50000));
}

namespace {

qint16 Mixed(qint16 Left, qint16 Right)
{
    // Adds in int, so the sum cannot overflow, and halves toward zero: -3 and 0 give -1.
    return qint16((Left + Right) / 2);
}

qint16 FromStereo(quint8 Conversion, qint16 Left, qint16 Right)
{
    // Conversion 0 takes the left sample, 1 the right, and any other value the mix.
    return Conversion == 0 ? Left : Conversion == 1 ? Right : Mixed(Left, Right);
}

// A paste over Start..End (sample indexes s..e) of Old.
std::vector<qint16> Pasted(const TEditCase& Case, const std::vector<qint16>& Old, const std::vector<qint16>& Image,
                           size_t s, size_t e)
{
    std::vector<qint16> Data;
    // Same channel count: the image goes in unchanged.
    if (Case.ImageChannels == Case.Channels)
        return Image;
    if (Case.ImageChannels == 2) {
        // A stereo image into mono becomes one value per frame, chosen by the conversion.
        for (size_t f = 0; 2 * f + 1 < Image.size(); ++f)
            Data.push_back(FromStereo(Case.Conversion, Image[2 * f], Image[2 * f + 1]));
        return Data;
    }
    for (size_t f = 0; f < Image.size(); ++f) {
        // A mono image into stereo becomes one frame per image sample. Frames still inside the
        // replaced range keep the old value of the channel not written, and frames beyond it get
        // 0. For example, a range of 100000..300000 bytes holds 50000 frames, so an image of 80000
        // samples silences that channel from frame 50000 on.
        const bool Kept = s + 2 * f < e;
        const qint16 Left = Kept ? Old[s + 2 * f] : 0;
        const qint16 Right = Kept ? Old[s + 2 * f + 1] : 0;
        Data.push_back(Case.Conversion == 1 ? Left : Image[f]);
        Data.push_back(Case.Conversion == 0 ? Right : Image[f]);
    }
    return Data;
}

// A paste into the segment s..e of Out, fitted to it, the rest of the segment silenced in the channels
// the paste writes.
void PasteIntoSegment(const TEditCase& Case, std::vector<qint16>& Out, const std::vector<qint16>& Image, size_t s,
                      size_t e)
{
    // The segment keeps its length: a longer image is cut, and a shorter one leaves the tail at 0.
    const size_t Range = e - s;
    const bool Separate = Case.Channels == 2 && !Case.Linked;
    if (!Separate && Case.ImageChannels == Case.Channels) {
        for (size_t i = 0; i < Range; ++i)
            Out[s + i] = i < Image.size() ? Image[i] : 0;
    } else if (Case.Channels == 1) {
        for (size_t i = 0; i < Range; ++i)
            Out[s + i] = 2 * i + 1 < Image.size() ? FromStereo(Case.Conversion, Image[2 * i], Image[2 * i + 1]) : 0;
    } else {
        // Frames of the segment; the image gives one value per frame.
        const bool StereoImage = Case.ImageChannels == 2;
        // Stereo sound: one value per frame, from a mono sample or a converted stereo frame.
        const size_t Values = StereoImage ? Image.size() / 2 : Image.size();
        const bool Both = !Separate && Case.Conversion == 2;
        // Unlinked stereo always writes at s + 2f, so the segment's start byte picks the channel.
        // A start of 100002 is sample 50001, a right-channel sample. Linked, conversion 1 writes
        // the right channel, 2 writes both, and 0 writes the left.
        const size_t Channel = !Separate && Case.Conversion == 1 ? 1 : 0;
        // Only whole frames inside the range are written.
        for (size_t f = 0; 2 * f + 1 < Range; ++f) {
            qint16 Value = 0;
            if (f < Values)
                Value = StereoImage ? FromStereo(Case.Conversion, Image[2 * f], Image[2 * f + 1]) : Image[f];
            Out[s + 2 * f + Channel] = Value;
            if (Both)
                Out[s + 2 * f + 1] = Value;
        }
    }
}

}  // namespace

QByteArray ExpectedSound(const TEditCase& Case, const QByteArray& Before)
{
    const std::vector<qint16> Old = ToSamples(Before);
    const std::vector<qint16> Image = Staircase(Case.ImageBytes / 2, 50000);
    // Byte offsets become sample indexes, for example 100000 bytes to sample 50000.
    const size_t s = size_t(Case.Start / 2);
    const size_t e = size_t(Case.End / 2);
    std::vector<qint16> Out;
    switch (Case.Edit) {
    case TEditKind::Cut:
        Out = Old;
        Out.erase(Out.begin() + ptrdiff_t(s), Out.begin() + ptrdiff_t(e));
        break;
    case TEditKind::Crop:
        Out.assign(Old.begin() + ptrdiff_t(s), Old.begin() + ptrdiff_t(e));
        break;
    case TEditKind::PasteKeep:
    case TEditKind::PasteFindNew: {
        // The range's samples are replaced by the converted image, so the sound grows or shrinks
        // by the difference.
        const std::vector<qint16> Data = Pasted(Case, Old, Image, s, e);
        Out.assign(Old.begin(), Old.begin() + ptrdiff_t(s));
        Out.insert(Out.end(), Data.begin(), Data.end());
        Out.insert(Out.end(), Old.begin() + ptrdiff_t(e), Old.end());
        break;
    }
    case TEditKind::PasteSegment:
        Out = Old;
        PasteIntoSegment(Case, Out, Image, s, e);
        break;
    case TEditKind::PasteToNew:
        Out = Image;
        break;
    }
    return ToBytes(Out);
}

void EditDocumentTest::SetUp()
{
    // Globals and progress are reset first so nothing left from an earlier test reaches this one.
    ResetDocumentState();
    ProcessProgress.Reset();
    Window = std::make_unique<TEditHostWindow>();
    Folder = TestDir() + QStringLiteral("/work");
    QDir().mkpath(Folder);
    Window->TempFolder = Folder;
    Window->EnableUndo = true;
    // Both stores are file-backed in the work folder, so TearDown can check that every temp file
    // is removed.
    UndoStore = new TFaultyStore(plat::GetTempFileName(Folder, QStringLiteral("CVT")));
    SoundStore = new TFaultyStore(plat::GetTempFileName(Folder, QStringLiteral("CVT")));
    SampleStore = SoundStore;
    // The clipboard is held in memory and never appears in the folder.
    ClipboardStream = new TFileAndMemoryStream(true, 0, QString());
}

void EditDocumentTest::TearDown()
{
    // The scratch stream is freed only when it is not the undo store; SetupUndoData makes the two
    // the same, and freeing both would delete it twice.
    if (EditScratchStream != UndoStore) {
        FreeTempStore(EditScratchStream);
        delete EditScratchStream;
    }
    for (TFileAndMemoryStream* Store : {SampleStore, UndoStore, ClipboardStream}) {
        FreeTempStore(Store);
        delete Store;
    }
    SampleStore = UndoStore = EditScratchStream = ClipboardStream = nullptr;
    // By now every store has been freed, so any file left in the folder is a leak.
    EXPECT_TRUE(TempFiles().isEmpty()) << "temporary files left: " << TempFiles().join(' ').toStdString();
    Window.reset();
    ResetDocumentState();
}

TFaultyStore* EditDocumentTest::FaultyUndoStore() const
{
    // Returns null if the undo store is no longer a TFaultyStore.
    return dynamic_cast<TFaultyStore*>(UndoStore);
}

void EditDocumentTest::LoadStaircase(qint32 Bytes, int Channels, bool Linked)
{
    const QByteArray Data = ToBytes(Staircase(Bytes / 2));
    // Empties and rewinds the store so the staircase is its whole content.
    SampleStore->SetSize(0);
    SampleStore->Seek(0, plat::soFromBeginning);
    SampleStore->WriteBuffer(Data.constData(), Data.size());
    // Faults are reset after the load, so the load's own writes are not counted and the write
    // numbers a test picks start with the edit.
    SoundStore->ResetFaults();
    SampleDataLength = Data.size();
    ChannelCount = quint16(Channels);
    LinkedChannels = Channels == 2 && Linked;
    FirstChannel = 1;
    // Only unlinked stereo spans channels 1 to 2; every other format uses channel 1 alone.
    LastChannel = Channels == 2 && !Linked ? 2 : 1;
    SampleRate = 44100;
    BitsPerSample = 16;
    BytesPerSecond = 44100u * 2 * quint32(Channels);
    FileLoaded = true;
    SetPoints(37000);
}

void EditDocumentTest::SetPoints(qint32 Step)
{
    // Positions are rounded down to a frame start: with a step of 37001 in stereo, the first point
    // is at 37000.
    const qint32 Frame = 2 * ChannelCount;
    SlicePoints = TSlicePointArray{};
    SlicePointCount = 0;
    for (qint32 Position = Step; Position < SampleDataLength && SlicePointCount < MaxSlicePoints; Position += Step) {
        TSlicePoint& Point = SlicePoints[size_t(++SlicePointCount)];
        Point.Position = Position - Position % Frame;
        // Each point gets its own level, so a point moved to the wrong slot shows in a snapshot.
        Point.Level = 1000 + Position / Step;
        Point.Enabled = 1;
        Point.Channel = 1;
    }
    // The end entry follows the last point and holds the sound length.
    SlicePoints[size_t(SlicePointCount + 1)].Position = SampleDataLength;
}

void EditDocumentTest::SetClipboard(const QByteArray& Data, int Channels, qint32 Rate)
{
    ClipboardStream->SetSize(0);
    ClipboardStream->Seek(0, plat::soFromBeginning);
    // 46 filler bytes go before the samples, and the stream is left at byte 46, the first sample.
    ClipboardStream->WriteBuffer(QByteArray(46, 'h').constData(), 46);
    ClipboardStream->WriteBuffer(Data.constData(), Data.size());
    ClipboardStream->Seek(46, plat::soFromBeginning);
    Window->NewLength = Data.size();
    Window->NewChannels = Channels;
    Window->NewRate = Rate;
}

void EditDocumentTest::BeginEdit(quint8 Kind, qint32 Start, qint32 End)
{
    Window->EditStart = Start;
    Window->EditEnd = End;
    ProcessProgress.Reset();
    if (Window->EnableUndo) {
        TUndoRequest Request;
        Request.Kind = Kind;
        Request.SaveSelection = true;
        Request.Start = quint32(Start);
        // Kind 20, a crop, passes the end offset, and every other kind passes the length.
        Request.LengthOrEnd = quint32(Kind == 20 ? End : End - Start);
        Request.Channels = quint8(ChannelCount);
        Request.Linked = LinkedChannels;
        Request.RecordUnmodified = true;
        SetupUndoData(Request);
        ProcessProgress.Operation = 13;
    } else {
        // Without undo, the edit gets its own temp scratch file, which FinishEdit frees.
        EditScratchStream = new TFileAndMemoryStream(false, plat::fmCreate,
                                                     plat::GetTempFileName(Folder, QStringLiteral("CVRND")));
    }
}

TEditResult EditDocumentTest::Run(TEditWorker* Thread)
{
    TEditResult Result;
    bool Done = false;
    // The terminate handler takes the worker's result and clears the current thread.
    // FreeOnTerminate means the worker frees itself, so Run never deletes it.
    Thread->OnTerminate = [&](plat::TThread* Sender) {
        Result = static_cast<TEditWorker*>(Sender)->Result();
        Window->CurrentThread = nullptr;
        Done = true;
    };
    Thread->FreeOnTerminate = true;
    Window->Busy = true;
    Window->CurrentThread = Thread;
    Thread->Start();
    // Waits until the handler has run, with 120000 as the limit given to WaitUntil.
    EXPECT_TRUE(WaitUntil([&] { return Done; }, 120000));
    Window->Busy = false;
    return Result;
}

void EditDocumentTest::FinishEdit(const TEditResult& Result)
{
    Window->CancelRequested = false;
    // An unchanged outcome keeps the old length, and any other outcome takes the worker's new
    // length.
    if (Result.Outcome != TEditOutcome::Unchanged)
        SampleDataLength = Window->NewLength;
    Window->EnableUndoItem(Window->UndoDataValid);
    if (!Window->EnableUndo && EditScratchStream) {
        FreeTempStore(EditScratchStream);
        delete EditScratchStream;
        EditScratchStream = nullptr;
    }
}

void EditDocumentTest::LoadCase(const TEditCase& Case)
{
    LoadStaircase(Case.SoundBytes, Case.Channels, Case.Linked);
}

TEditWorker* EditDocumentTest::BeginCase(const TEditCase& Case)
{
    if (Case.ImageBytes > 0) {
        SetClipboard(CaseImage(Case), Case.ImageChannels, Case.ImageRate);
        Window->PasteConversion = Case.Conversion;
    }
    switch (Case.Edit) {
    case TEditKind::Cut:
        BeginEdit(19, Case.Start, Case.End);
        return new TEditThread;
    case TEditKind::Crop:
        BeginEdit(20, Case.Start, Case.End);
        return new TCropThread;
    case TEditKind::PasteKeep:
    case TEditKind::PasteFindNew:
        BeginEdit(Case.Edit == TEditKind::PasteKeep ? 11 : 12, Case.Start, Case.End);
        return new TPasteThread;
    case TEditKind::PasteSegment:
        BeginEdit(13, Case.Start, Case.End);
        return new TPasteSegmentThread;
    case TEditKind::PasteToNew:
        BeginEdit(2, 0, SampleDataLength);
        return new TPasteToNewThread;
    }
    return nullptr;
}

TEditResult EditDocumentTest::RunEdit(const TEditCase& Case)
{
    const TEditResult Result = Run(BeginCase(Case));
    FinishEdit(Result);
    // A successful paste to new takes the clipboard's format. Stereo becomes linked, and both
    // channel limits are set to 1.
    if (Case.Edit == TEditKind::PasteToNew && Result.Outcome != TEditOutcome::Unchanged) {
        ChannelCount = quint16(Window->NewChannels);
        SampleRate = quint32(Window->NewRate);
        LinkedChannels = ChannelCount == 2;
        FirstChannel = LastChannel = 1;
        BytesPerSecond = SampleRate * 2 * ChannelCount;
    }
    return Result;
}

TEditResult EditDocumentTest::RunUndo()
{
    // The current undo caption goes to the undo thread.
    return Run(new TUndoThread(Window->UndoCaption));
}

QByteArray EditDocumentTest::Sound()
{
    // Reads exactly SampleDataLength bytes from the start, even if the store is larger; Snapshot
    // records the store size separately.
    QByteArray Bytes(SampleDataLength, '\0');
    SampleStore->Seek(0, plat::soFromBeginning);
    SampleStore->ReadBuffer(Bytes.data(), Bytes.size());
    return Bytes;
}

TDocSnapshot EditDocumentTest::Snapshot()
{
    TDocSnapshot Shot;
    Shot.Length = SampleDataLength;
    Shot.StoreSize = SampleStore->GetSize();
    Shot.Sound = Sound();
    // Takes the start entry, the points and the end entry, which is SlicePointCount + 2 entries.
    Shot.Points.assign(SlicePoints.begin(), SlicePoints.begin() + SlicePointCount + 2);
    Shot.Channels = ChannelCount;
    Shot.Linked = LinkedChannels;
    Shot.First = FirstChannel;
    Shot.Last = LastChannel;
    Shot.Rate = SampleRate;
    // Only the selection boundary positions are kept, so Difference compares positions alone.
    for (const TSelectionBoundary& Boundary : Window->SelectionList)
        Shot.Selection.push_back(Boundary.Position);
    return Shot;
}

void EditDocumentTest::SetSelection(std::initializer_list<quint32> Positions)
{
    Window->SelectionList.clear();
    for (quint32 Position : Positions) {
        TSelectionBoundary Boundary;
        Boundary.Position = Position;
        // Other fields of each boundary keep their defaults, so nothing starts selected unless the
        // type's defaults say so.
        Window->SelectionList.push_back(Boundary);
    }
}

QStringList EditDocumentTest::TempFiles() const
{
    // Lists files only, so the work folder itself never counts as left over.
    return QDir(Folder).entryList(QDir::Files);
}

}  // namespace edittest
