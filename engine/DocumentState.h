#pragma once
// The document: the one sound being edited, its format, positions, points, segment list, undo
// snapshot and flags, held as plain globals plus the fields of the main window (TDocumentWindow).
//
// Ownership: the main window makes and frees the stores. Threads: the main thread writes this state
// before it starts a worker and after the worker's completion; in between only that one worker uses
// it (the busy flag lets one long operation run at a time). Nothing here is locked; the flags that
// both sides touch while a worker runs are atomic.

#include "engine/EngineHost.h"
#include "engine/FileAndMemoryStream.h"

#include <QString>
#include <QtGlobal>

#include <array>
#include <atomic>
#include <vector>

namespace plat {
class TThread;
}
class TProcessForm;

// ---- slice points ---------------------------------------------------------------------------------

// 12 bytes in a point file: Position and Level little-endian, then Enabled, Locked, Channel, Spare.
struct TSlicePoint {
    qint32 Position = 0;
    qint32 Level = 0;
    quint8 Enabled = 0;
    quint8 Locked = 0;
    quint8 Channel = 0;  // stereo: 2 left (frame start), 1 right (frame start + 2); mono: 1
    quint8 Spare = 0;
};

// Entry 0 the start entry, entries 1..count the points in ascending position, entry count + 1 the end
// entry (position SampleDataLength).
constexpr int SlicePointEntries = 8193;
constexpr int MaxSlicePoints = SlicePointEntries - 2;
using TSlicePointArray = std::array<TSlicePoint, SlicePointEntries>;

// Inserts Point as entry Index (1..Count + 1), shifting the entries from Index up to the end entry one
// place up. Returns false and changes nothing when Count is already MaxSlicePoints or Index is out of
// range.
bool InsertSlicePoint(TSlicePointArray& Points, qint32& Count, qint32 Index, const TSlicePoint& Point);
// Removes entry Index (1..Count), shifting the entries above it, the end entry included, one place
// down. Returns false when Index is out of range.
bool RemoveSlicePoint(TSlicePointArray& Points, qint32& Count, qint32 Index);

// ---- selection boundaries (the wave view's selection list) ---------------------------------------

struct TSelectionBoundary {
    quint32 Position = 0;
    quint8 Mark1 = 1;
    quint8 Mark2 = 1;
    quint8 Selected = 0;  // the span from this boundary to the next is selected
    quint8 Mark3 = 1;
    quint8 OneColumn = 0;
};
using TSelectionList = std::vector<TSelectionBoundary>;

// ---- stores ---------------------------------------------------------------------------------------

extern TFileAndMemoryStream* SampleStore;         // file "CVT": the sound; playback source
extern TFileAndMemoryStream* UndoStore;           // file "CVT": the undo snapshot's data
extern TFileAndMemoryStream* EditScratchStream;   // the running edit's work store (UndoStore or a "CVRND" store)
extern TFileAndMemoryStream* ClipboardStream;     // memory: clipboard wave image staging
extern TFileAndMemoryStream* PluginOutputStream;  // file "CVDX": DirectX output
extern QString TempFileName;                      // the temporary file made last

// ---- format ---------------------------------------------------------------------------------------

extern quint32 SampleRate;
extern quint32 BytesPerSecond;
extern quint16 BitsPerSample;
extern quint16 ChannelCount;
extern qint32 SampleDataLength;  // bytes of sound in SampleStore; the store may be longer

// ---- positions (byte offsets into the sample store) -----------------------------------------------

extern quint32 LoopStart;
extern quint32 LoopEnd;
extern qint32 ViewStart;
extern quint32 ViewEnd;
extern qint32 ViewLength;
extern qint32 SegmentStart;
extern qint32 SegmentEnd;
extern quint8 SegmentChannel;
extern bool SegmentSelected;
extern bool SegmentOneChannel;
extern qint32 SelectedSegmentIndex;
extern qint32 CurrentSegmentIndex;

// ---- channels -------------------------------------------------------------------------------------

extern bool LinkedChannels;  // stereo channels share one set of points; false for mono
extern quint8 FirstChannel;  // 1..2
extern quint8 LastChannel;
extern quint8 EditFrameMode;  // silence and reverse: 2 whole stereo frames, 1 one channel

// ---- points and segments --------------------------------------------------------------------------

extern TSlicePointArray SlicePoints;
extern qint32 SlicePointCount;
extern TSlicePointArray SegmentList;
extern quint32 SegmentListCount;  // entries after entry 0; entry SegmentListCount + 1 is the end entry
// The index of SegmentList's end entry: SegmentListCount + 1, at most MaxSlicePoints + 1.
qint32 SegmentListEndEntry();

// A byte position moved down to the start of its 4-byte stereo frame.
constexpr qint64 StereoFrameStart(qint64 Position)
{
    return Position - Position % 4;
}
extern std::atomic<bool> PointsChanged;
// 16,384 segment lengths, then the piece counts of channel 1 (index 16384) and channel 2 (16385).
constexpr int SegmentSizeEntries = 16386;
extern std::array<qint32, SegmentSizeEntries> SegmentSizes;
extern qint32 SensitivityThreshold;  // a point is a segment boundary when its Level exceeds this
// The level of a point set by hand: just above the threshold in force with "Add At Current Length",
// else a segment boundary at any sensitivity.
qint32 HandSetPointLevel(bool AtCurrentLength);

// ---- undo snapshot (one level; undo and redo alternate) --------------------------------------------

extern quint8 UndoKind;         // 0 none .. 21
extern quint32 UndoRangeStart;  // byte position of the undo data
extern quint32 UndoRangeEnd;    // byte length of the undo data (crop, kinds 20/21: end of kept range); 0 none
extern qint32 UndoSampleRate;
extern quint8 UndoChannelCount;
extern bool UndoLinkedChannels;
extern TSlicePointArray UndoPoints;
extern qint32 UndoPointCount;  // kinds 3..8 and 15: index of the point concerned
extern TSlicePoint UndoSavedPoint;
extern quint32 UndoLoopStart;
extern quint32 UndoLoopEnd;
extern bool WasUnmodified;

// ---- flags ----------------------------------------------------------------------------------------

extern std::atomic<bool> ScanPending;      // a slice scan is asked for
extern std::atomic<bool> ScanRunning;      // a load or slice search runs; the wave view does not paint
extern std::atomic<bool> KeepPoints;       // the next slice scan keeps the existing points
extern std::atomic<bool> WaveNeedsRedraw;  // the wave view renders its image again
extern std::atomic<bool> FileLoaded;
extern std::atomic<bool> WriteFailed;  // the last file write failed
extern quint8 EndPointSmoothing;  // smoothing percent for the next file write, 0 = off

// ---- the main window's share of the document ------------------------------------------------------

// The main window (TMainForm) derives from this, so its methods use these fields by their plain names;
// tests derive a fake. Fields are written on the main thread while no worker runs, except the atomics.
// Constructing one makes it DocWindow; destroying it clears DocWindow and frees PeakCache.
class TDocumentWindow : public TEngineHost {
public:
    ~TDocumentWindow() override;
    TDocumentWindow(const TDocumentWindow&) = delete;
    TDocumentWindow& operator=(const TDocumentWindow&) = delete;

    qint32 SelStart = 0;
    qint32 SelEnd = 0;
    qint32 EditStart = 0;
    qint32 EditEnd = 0;
    qint32 LastEditPos = 0;
    qint32 NewRate = 0;
    qint32 NewChannels = 0;
    qint32 NewLength = 0;
    quint8 ChannelMode = 3;  // 1 left, 2 right, 3 both
    quint8 PasteConversion = 0;
    quint8 DocumentBits = 16;
    quint8 OutputBits = 16;

    qint32 UndoInsertLength = 0;
    quint8 UndoChannelMode = 0;
    TSelectionList SelectionList;
    TSelectionList SavedSelectionList;
    std::atomic<bool> UndoDataValid{false};

    std::atomic<bool> Busy{false};
    std::atomic<bool> CancelRequested{false};
    std::atomic<bool> PlugInError{false};
    bool EnableUndo = false;

    QString TempFolder;
    qint32 WaveCacheSize = 128;
    plat::TMemoryStream* PeakCache = nullptr;  // owned; replaced by each rebuild

    plat::TThread* CurrentThread = nullptr;  // the running worker, if any
    plat::TThread* FinderThread = nullptr;   // the running slice finder, if any
    TProcessForm* ProgressForm = nullptr;    // its progress window, if any

protected:
    TDocumentWindow();
};

// The one main window; null when none exists.
extern TDocumentWindow* DocWindow;

// Start values of every global above (no store, no points, undo kind 0, mono 16-bit, segment index 1,
// SensitivityThreshold 65,535, WaveNeedsRedraw set). Does not free the stores: their owner does.
void ResetDocumentState();

// ---- shared routines ------------------------------------------------------------------------------

// Renders a byte count. Units: 1 seconds with 5 decimals; 2 sample frames; 8 hh:mm:ss:mmm;
// anything else (4) bytes.
void FormatPosition(qint64 Bytes, int Units, int Bits, QString& Text, quint32 Rate, int Channels);
// Number in decimal with "0" in front until it is Width characters long.
void ZeroPadInt(qint64 Number, int Width, QString& Text);
// The SegmentList entries lying strictly between LoopStart and LoopEnd.
qint32 CountLoopPoints();
// The segments of one channel between Start and End. Sets the channel byte of SegmentList's end entry.
qint32 CountSegments(int Channels, int Channel, qint32 Start, bool Linked, qint32 End);

// The data side of taking the undo snapshot, before the worker copies the undo data into
// EditScratchStream. Main thread; uses DocWindow.
struct TUndoRequest {
    quint8 Kind = 0;
    bool SaveSelection = false;    // copy SelectionList into SavedSelectionList
    quint32 Start = 0;             // UndoRangeStart
    quint32 LengthOrEnd = 0;       // UndoRangeEnd: byte length (crop: end of the kept range)
    quint8 Channels = 0;           // UndoChannelCount
    bool Linked = false;           // UndoLinkedChannels
    bool RecordUnmodified = false; // reset the Undo caption and record WasUnmodified
};
void SetupUndoData(const TUndoRequest& Request);

// A file-backed store on a new temporary file with Prefix ("CVT", "CVRND", ...) in Folder; the name
// goes to TempFileName. Throws plat::EFCreateError when the file cannot be made, leaving no file.
TFileAndMemoryStream* MakeTempStore(const QString& Folder, const QString& Prefix);
// A store for a copy of the whole sound that is to become the undo snapshot: in memory when UndoStore
// is (or there is none), else a "CVT" file in Folder.
TFileAndMemoryStream* MakeUndoCopyStore(const QString& Folder);
// Copy, a whole copy of the sound, becomes UndoStore; the old one is freed with its file. A running edit
// that worked in the old one works in Copy.
void SwapInUndoCopy(TFileAndMemoryStream* Copy);
