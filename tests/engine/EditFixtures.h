#pragma once
// Shared pieces of the block-routine, edit-thread and undo tests: a document on real file-backed
// stores in the test's folder, staircase sounds (sample i holds i, so an off-by-one shows), stores whose
// writes can be made to fail or to cancel the running thread, the command and completion steps the edit
// threads rely on, and whole-document snapshots to compare.

#include "engine/DocumentState.h"
#include "engine/EditWorker.h"
#include "engine/HeadlessDocumentWindow.h"
#include "engine/FileAndMemoryStream.h"

#include <gtest/gtest.h>

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <atomic>
#include <functional>
#include <memory>
#include <ostream>
#include <vector>

namespace edittest {

// Records what the engine asked of the main window, and whether every call came on the main thread.
class TEditHostWindow : public THeadlessDocumentWindow {
public:
    void SetStatusText(int, const QString&) override { Called(); }
    bool CaptionModified() override
    {
        Called();
        return Modified;
    }
    void SetCaptionModified(bool Value) override
    {
        Called();
        Modified = Value;
    }
    void EnableUndoItem(bool Enabled) override
    {
        Called();
        UndoEnabled = Enabled;
    }
    void SetUndoItemCaption(const QString& Caption) override
    {
        Called();
        UndoCaption = Caption;
    }
    void StopPlayback() override
    {
        Called();
        ++PlaybackStops;
    }
    void RequestRepaint() override { Called(); }

    QString UndoCaption = QStringLiteral("&Undo");
    bool UndoEnabled = false;
    bool Modified = false;
    int PlaybackStops = 0;
    std::atomic<int> CallsOffMainThread{0};

private:
    void Called();
};

// A file-backed store whose writes can fail (a full disk, or an I/O error at a chosen write) and that
// runs a hook before each write, on the thread that writes. Set the knobs before the thread starts.
class TFaultyStore : public TFileAndMemoryStream {
public:
    explicit TFaultyStore(const QString& FileName);

    qint32 Write(const void* Buffer, qint32 Count) override;
    qint32 Read(void* Buffer, qint32 Count) override;

    // Writes that would reach past this size fail; -1 never.
    qint64 DiskSize = -1;
    // Write number n (counted from 1 since the counter was reset) fails; with FailOnce only that one.
    int FailAtWrite = 0;
    bool FailOnce = true;
    // Called with the write number before every write.
    std::function<void(int)> BeforeWrite;
    // Called before every read, on the thread that reads.
    std::function<void()> BeforeRead;

    void ResetFaults();
    int Writes() const { return FWrites; }

private:
    int FWrites = 0;
};

// Sample i holds i; past 65,536 samples the wraps are told apart by a mask.
std::vector<qint16> Staircase(int Samples, int First = 0);
QByteArray ToBytes(const std::vector<qint16>& Samples);
std::vector<qint16> ToSamples(const QByteArray& Bytes);

// What the tests compare: the sound, its points and its format.
struct TDocSnapshot {
    QByteArray Sound;
    std::vector<TSlicePoint> Points;  // entries 0 to the end entry
    qint32 Length = 0;
    qint32 StoreSize = 0;
    quint16 Channels = 0;
    bool Linked = false;
    quint8 First = 0;
    quint8 Last = 0;
    quint32 Rate = 0;
    std::vector<quint32> Selection;  // the selection list's positions
};
// Empty text when equal, else where they first differ.
std::string Difference(const TDocSnapshot& A, const TDocSnapshot& B);

// Whether the peak cache is byte for byte the cache a whole rebuild makes from the sound as it is (which
// it then is).
bool CacheOfAWholeRebuild();

// One edit as a command starts it: the thread, the range and, for the pastes, the clipboard image (a
// staircase starting at 50,000, so its values differ from the sound's).
enum class TEditKind { Cut, Crop, PasteKeep, PasteFindNew, PasteSegment, PasteToNew };
struct TEditCase {
    const char* Name;
    TEditKind Edit;
    int Channels;
    bool Linked;
    qint32 SoundBytes;
    qint32 Start;
    qint32 End;
    int ImageChannels = 0;
    qint32 ImageBytes = 0;
    quint8 Conversion = 0;  // PasteConversion
    qint32 ImageRate = 44100;
};
// One of each edit over mono, linked stereo and one channel of stereo, with ranges and images larger
// than the block routines' pieces.
const std::vector<TEditCase>& EditCases();
QByteArray CaseImage(const TEditCase& Case);
// The sound after the complete edit, worked out sample by sample from the sound before.
QByteArray ExpectedSound(const TEditCase& Case, const QByteArray& Before);

class EditDocumentTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // Puts a staircase of Bytes bytes into the sample store as the document, with points every 37,000
    // bytes. One channel of a stereo sound: Linked false.
    void LoadStaircase(qint32 Bytes, int Channels, bool Linked = true);
    // The points in force: one every Step bytes, on frame starts.
    void SetPoints(qint32 Step);
    // The selection list: boundaries at these positions.
    void SetSelection(std::initializer_list<quint32> Positions);
    // The clipboard image: a header-sized lead, then Data; ClipboardStream left at Data, NewLength and
    // NewChannels set as the paste commands leave them.
    void SetClipboard(const QByteArray& Data, int Channels, qint32 Rate = 44100);

    // The command side: edit range and the snapshot of Kind (undo on) or a "CVRND" scratch store.
    void BeginEdit(quint8 Kind, qint32 Start, qint32 End);
    // Starts Thread as a command does, waits for its completion and returns its result.
    TEditResult Run(TEditWorker* Thread);
    // The completion side that the round trips rely on: the length from NewLength, the Undo item from
    // UndoDataValid, the scratch store freed with undo off, the abort flag cleared.
    void FinishEdit(const TEditResult& Result);
    // Loads the case's staircase sound.
    void LoadCase(const TEditCase& Case);
    // Begins the case's edit (snapshot or scratch store, clipboard), runs its thread and finishes as the
    // completion does; a paste to new also takes the image's format.
    TEditResult RunEdit(const TEditCase& Case);
    // Begins the edit and returns its thread, not started.
    TEditWorker* BeginCase(const TEditCase& Case);
    // Runs the undo thread as the Undo command does.
    TEditResult RunUndo();

    TDocSnapshot Snapshot();
    QByteArray Sound();
    TFaultyStore* FaultyUndoStore() const;
    // The files of TempFolder.
    QStringList TempFiles() const;

    std::unique_ptr<TEditHostWindow> Window;
    // The sample store (it stays the same object); the undo store is UndoStore, a TFaultyStore until
    // the first undo replaces it.
    TFaultyStore* SoundStore = nullptr;
    QString Folder;
};

}  // namespace edittest
