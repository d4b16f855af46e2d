/*
 * Defines the document's shared globals: the stores, the sound format, the view, segment, channel,
 * slice-point and undo records, and the flags that threads exchange as atomics. ResetDocumentState
 * puts each global back to its defined value. Around the globals sit helpers: slice-point insert
 * and remove on arrays whose points start at index 1, position formatting, and counting of
 * segments and loop points over SegmentList. The remaining helpers record the undo state before an
 * edit and create or swap in undo stores.
 */
#include "engine/DocumentState.h"

#include "platform/files/Files.h"
#include "platform/threads/MainThread.h"

#include <QFile>
#include <QLocale>

#include <algorithm>
#include <cmath>

// ResetDocumentState only sets these pointers to null; it does not delete the stores they point
// to.
TFileAndMemoryStream* SampleStore = nullptr;
TFileAndMemoryStream* UndoStore = nullptr;
TFileAndMemoryStream* EditScratchStream = nullptr;
TFileAndMemoryStream* ClipboardStream = nullptr;
TFileAndMemoryStream* PluginOutputStream = nullptr;
QString TempFileName;

quint32 SampleRate = 0;
quint32 BytesPerSecond = 0;
quint16 BitsPerSample = 16;
quint16 ChannelCount = 1;
qint32 SampleDataLength = 0;

quint32 LoopStart = 0;
quint32 LoopEnd = 0;
qint32 ViewStart = 0;
quint32 ViewEnd = 0;
qint32 ViewLength = 0;
qint32 SegmentStart = 0;
qint32 SegmentEnd = 0;
quint8 SegmentChannel = 0;
bool SegmentSelected = false;
bool SegmentOneChannel = false;
qint32 SelectedSegmentIndex = 0;
qint32 CurrentSegmentIndex = 1;

bool LinkedChannels = false;
quint8 FirstChannel = 0;
quint8 LastChannel = 0;
quint8 EditFrameMode = 0;

TSlicePointArray SlicePoints{};
qint32 SlicePointCount = 0;
TSlicePointArray SegmentList{};
quint32 SegmentListCount = 0;
std::atomic<bool> PointsChanged{false};
std::array<qint32, SegmentSizeEntries> SegmentSizes{};
qint32 SensitivityThreshold = 0xFFFF;

quint8 UndoKind = 0;
quint32 UndoRangeStart = 0;
quint32 UndoRangeEnd = 0;
qint32 UndoSampleRate = 0;
quint8 UndoChannelCount = 0;
bool UndoLinkedChannels = false;
TSlicePointArray UndoPoints{};
qint32 UndoPointCount = 0;
TSlicePoint UndoSavedPoint;
quint32 UndoLoopStart = 0;
quint32 UndoLoopEnd = 0;
bool WasUnmodified = false;

std::atomic<bool> ScanPending{false};
std::atomic<bool> ScanRunning{false};
std::atomic<bool> KeepPoints{false};
std::atomic<bool> WaveNeedsRedraw{true};
std::atomic<bool> FileLoaded{false};
std::atomic<bool> WriteFailed{false};
quint8 EndPointSmoothing = 0;

TDocumentWindow* DocWindow = nullptr;

// The newest window becomes DocWindow. The destructor deletes the window's PeakCache and clears
// DocWindow only while it still points at this window, so a newer window stays set.
TDocumentWindow::TDocumentWindow()
{
    DocWindow = this;
}

TDocumentWindow::~TDocumentWindow()
{
    delete PeakCache;
    if (DocWindow == this)
        DocWindow = nullptr;
}

// Every value here matches the global's definition above, so a new global needs a line in both
// places; DocWindow is left as it is.
void ResetDocumentState()
{
    SampleStore = nullptr;
    UndoStore = nullptr;
    EditScratchStream = nullptr;
    ClipboardStream = nullptr;
    PluginOutputStream = nullptr;
    TempFileName.clear();

    SampleRate = 0;
    BytesPerSecond = 0;
    BitsPerSample = 16;
    ChannelCount = 1;
    SampleDataLength = 0;

    LoopStart = 0;
    LoopEnd = 0;
    ViewStart = 0;
    ViewEnd = 0;
    ViewLength = 0;
    SegmentStart = 0;
    SegmentEnd = 0;
    SegmentChannel = 0;
    SegmentSelected = false;
    SegmentOneChannel = false;
    SelectedSegmentIndex = 0;
    CurrentSegmentIndex = 1;

    LinkedChannels = false;
    FirstChannel = 0;
    LastChannel = 0;
    EditFrameMode = 0;

    SlicePoints = {};
    SlicePointCount = 0;
    SegmentList = {};
    SegmentListCount = 0;
    PointsChanged = false;
    SegmentSizes = {};
    SensitivityThreshold = 0xFFFF;

    UndoKind = 0;
    UndoRangeStart = 0;
    UndoRangeEnd = 0;
    UndoSampleRate = 0;
    UndoChannelCount = 0;
    UndoLinkedChannels = false;
    UndoPoints = {};
    UndoPointCount = 0;
    UndoSavedPoint = {};
    UndoLoopStart = 0;
    UndoLoopEnd = 0;
    WasUnmodified = false;

    ScanPending = false;
    ScanRunning = false;
    KeepPoints = false;
    WaveNeedsRedraw = true;
    FileLoaded = false;
    WriteFailed = false;
    EndPointSmoothing = 0;
}

// ---- slice points ---------------------------------------------------------------------------------

bool InsertSlicePoint(TSlicePointArray& Points, qint32& Count, qint32 Index, const TSlicePoint& Point)
{
    // Points occupy slots 1..Count, followed by slot Count+1, and slots Index..Count+1 shift up by
    // one; e.g. Count 3, Index 2: slots 2, 3, 4 move to 3, 4, 5 and the point goes into slot 2.
    if (Count < 0 || Count >= MaxSlicePoints || Index < 1 || Index > Count + 1)
        return false;
    std::move_backward(Points.begin() + Index, Points.begin() + Count + 2, Points.begin() + Count + 3);
    Points[Index] = Point;
    ++Count;
    return true;
}

bool RemoveSlicePoint(TSlicePointArray& Points, qint32& Count, qint32 Index)
{
    if (Count < 1 || Count > MaxSlicePoints || Index < 1 || Index > Count)
        return false;
    // Slots Index+1..Count+1 shift down by one, and the old slot Count+1 is cleared to a default
    // point; e.g. Count 3, Index 1: slots 2, 3, 4 move to 1, 2, 3 and slot 4 is cleared.
    std::move(Points.begin() + Index + 1, Points.begin() + Count + 2, Points.begin() + Index);
    Points[Count + 1] = TSlicePoint{};
    --Count;
    return true;
}

// ---- shared routines ------------------------------------------------------------------------------

namespace {

// Seconds of sound in Bytes; 0 when the format gives no frame size or rate.
long double SecondsOf(qint64 Bytes, quint32 Rate, qint64 FrameBytes)
{
    if (Rate == 0 || FrameBytes <= 0)
        return 0;
    // Example: 88200 bytes at 44100 Hz with 4-byte frames give 88200 / 44100 / 4 = 0.5 s.
    return static_cast<long double>(Bytes) / Rate / FrameBytes;
}

}  // namespace

// Leading zeros pad the number to Width; a number already Width digits or longer is kept whole.
void ZeroPadInt(qint64 Number, int Width, QString& Text)
{
    Text = QString::number(Number);
    if (Text.size() < Width)
        Text.prepend(QString(Width - Text.size(), QLatin1Char('0')));
}

// Units selects the form: 1 gives seconds with five decimals in the system's decimal separator, 2
// gives frames, 8 gives hh:mm:ss:mmm, and any other value gives bytes. Frame size is Bits / 8 x
// Channels, so 16-bit stereo frames are 4 bytes.
void FormatPosition(qint64 Bytes, int Units, int Bits, QString& Text, quint32 Rate, int Channels)
{
    const qint64 FrameBytes = static_cast<qint64>(Bits / 8) * Channels;
    switch (Units) {
    case 1: {
        const double Seconds = static_cast<double>(SecondsOf(Bytes, Rate, FrameBytes));
        Text = QString::number(Seconds, 'f', 5);
        const QString Separator = QLocale::system().decimalPoint();
        if (Separator != QLatin1String("."))
            Text.replace(QLatin1Char('.'), Separator);
        break;
    }
    case 2:
        Text = QString::number(FrameBytes > 0 ? Bytes / FrameBytes : 0);
        break;
    case 8: {
        const long double Seconds = SecondsOf(Bytes, Rate, FrameBytes);
        // Example: 3725.4996 s gives Whole 3725 and Millis 500, printed as 01:02:05:500.
        qint64 Whole = static_cast<qint64>(std::trunc(Seconds));
        qint64 Millis = std::llrint(static_cast<double>((Seconds - Whole) * 1000));
        // A fraction of 0.9995 s or more rounds to a whole second, not to 1000 ms.
        if (Millis >= 1000) {
            Whole += Millis / 1000;
            Millis %= 1000;
        }
        QString Hours, Minutes, Secs, Ms;
        ZeroPadInt(Whole / 3600, 2, Hours);
        ZeroPadInt((Whole % 3600) / 60, 2, Minutes);
        ZeroPadInt(Whole % 60, 2, Secs);
        ZeroPadInt(Millis, 3, Ms);
        Text = Hours + QLatin1Char(':') + Minutes + QLatin1Char(':') + Secs + QLatin1Char(':') + Ms;
        break;
    }
    default:
        Text = QString::number(Bytes);
        break;
    }
}

qint32 HandSetPointLevel(bool AtCurrentLength)
{
    // A point set at the current length gets a level 10 above SensitivityThreshold; any other
    // hand-set point gets the fixed level.
    return AtCurrentLength ? SensitivityThreshold + 10 : 32640;
}

qint32 SegmentListEndEntry()
{
    // This is the slot just after the last listed point, with the count capped at MaxSlicePoints;
    // CountSegments writes a channel mark into this same slot.
    return qint32(std::min<quint32>(SegmentListCount, MaxSlicePoints)) + 1;
}

qint32 CountLoopPoints()
{
    // Points at or before LoopStart are skipped, then points strictly before LoopEnd are counted,
    // so a point exactly on either bound is not counted. Each loop stops at the first point past
    // its bound, which assumes SegmentList ascends by position.
    const qint64 Last = std::min<qint64>(SegmentListCount, MaxSlicePoints);
    qint64 Index = 1;
    while (Index <= Last && SegmentList[Index].Position <= static_cast<qint64>(LoopStart))
        ++Index;
    qint32 Count = 0;
    while (Index <= Last && SegmentList[Index].Position < static_cast<qint64>(LoopEnd)) {
        ++Count;
        ++Index;
    }
    return Count;
}

qint32 CountSegments(int Channels, int Channel, qint32 Start, bool Linked, qint32 End)
{
    const qint32 Last = static_cast<qint32>(std::min<quint32>(SegmentListCount, MaxSlicePoints));
    const qint32 EndEntry = Last + 1;
    // The loop below reaches the end slot, so this mark decides whether that slot is counted: it
    // is counted when the mark equals the wanted channel.
    SegmentList[EndEntry].Channel = Linked ? 1 : static_cast<quint8>(Channels);
    // For unlinked stereo the wanted mark is 3 - Channel, so Channel 1 looks for entries marked 2
    // and Channel 2 for entries marked 1; otherwise the wanted mark is Channel itself.
    const int Wanted = (Channels == 2 && !Linked) ? 3 - Channel : Channel;

    qint32 First = 1;
    // First becomes the first entry after Start on the wanted channel, or Last when none comes
    // before Last.
    while (First < Last && !(SegmentList[First].Position > Start && SegmentList[First].Channel == Wanted))
        ++First;

    // Counting starts at 1. Each later entry on the wanted channel adds one for as long as the
    // entry before it still lies before End.
    qint32 Count = 1;
    for (qint32 Next = First + 1; Next <= EndEntry && SegmentList[Next - 1].Position < End; ++Next) {
        if (SegmentList[Next].Channel == Wanted)
            ++Count;
    }
    return Count;
}

// Runs only on the main thread with a document window open. Before an edit it records what undo
// restores: the channel mode, the kind, optionally the selection list, the linked state and
// channel count from the request, and the sample rate, slice points and loop. It then points
// EditScratchStream at the undo store.
void SetupUndoData(const TUndoRequest& Request)
{
    Q_ASSERT(plat::IsMainThread());
    Q_ASSERT(DocWindow);
    TDocumentWindow& Window = *DocWindow;

    Window.UndoChannelMode = Window.ChannelMode;
    UndoKind = Request.Kind;
    if (Request.SaveSelection)
        Window.SavedSelectionList = Window.SelectionList;
    if (Request.RecordUnmodified) {
        Window.SetUndoItemCaption(QStringLiteral("&Undo"));
        // WasUnmodified is true when the caption showed no modification before this edit.
        WasUnmodified = !Window.CaptionModified();
    }
    UndoLinkedChannels = Request.Linked;
    UndoChannelCount = Request.Channels;
    // The old UndoRangeEnd is tested before it is overwritten, so a nonzero earlier range decides
    // whether the undo store is cleared.
    if (UndoRangeEnd != 0 && UndoStore)
        UndoStore->Clear();
    UndoRangeEnd = Request.LengthOrEnd;
    UndoRangeStart = Request.Start;
    UndoSampleRate = static_cast<qint32>(SampleRate);
    UndoPoints = SlicePoints;
    UndoPointCount = SlicePointCount;
    Window.EnableUndoItem(true);
    UndoLoopStart = LoopStart;
    UndoLoopEnd = LoopEnd;
    EditScratchStream = UndoStore;
}

TFileAndMemoryStream* MakeTempStore(const QString& Folder, const QString& Prefix)
{
    const QString Name = plat::GetTempFileName(Folder, Prefix);
    if (Name.isEmpty())
        throw plat::EFCreateError(QStringLiteral("Cannot create a temporary file in ") + Folder);
    // The name is recorded before the stream opens. If the stream's constructor throws, the named
    // file is removed and the exception passed on.
    TempFileName = Name;
    try {
        return new TFileAndMemoryStream(false, plat::fmCreate, Name);
    } catch (...) {
        QFile::remove(Name);
        throw;
    }
}

TFileAndMemoryStream* MakeUndoCopyStore(const QString& Folder)
{
    // The copy is made in memory when there is no undo store or the store is in memory, and in a
    // new temporary file with prefix CVT when the store is file-backed.
    if (UndoStore == nullptr || UndoStore->InMemory())
        return new TFileAndMemoryStream(true, 0, QString());
    return MakeTempStore(Folder, QStringLiteral("CVT"));
}

void SwapInUndoCopy(TFileAndMemoryStream* Copy)
{
    // EditScratchStream is redirected before the old store is deleted, so it never points at the
    // deleted store. The old store then goes through FreeTempStore and is deleted, and Copy takes
    // its place.
    if (EditScratchStream == UndoStore)
        EditScratchStream = Copy;
    FreeTempStore(UndoStore);
    delete UndoStore;
    UndoStore = Copy;
}
