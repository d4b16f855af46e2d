/*
 * Loads a sound file into the document on a worker thread, running each step that changes the
 * document on the main thread through Synchronize. The helpers in the anonymous namespace are the
 * engine's parts of the Closing, Reset, Enabling and Ready steps. RunStep runs one of them and
 * then the window's matching part. Execute checks the file before any step, so a refusal leaves
 * the old document as it was.
 */
#include "engine/LoadThread.h"

#include "engine/DocumentState.h"
#include "engine/PeakCache.h"
#include "engine/WavParser.h"
#include "platform/files/Files.h"
#include "platform/rtl/SysUtils.h"

#include <QFileInfo>

#include <algorithm>

namespace {

// Closing step: the old document's points, undo data and segment list go; playback stops.
void CloseDocument()
{
    // There is nothing to close when no document is loaded, as after a failed load.
    if (!FileLoaded)
        return;
    FileLoaded = false;
    // Clears entries 0 to SlicePointCount + 1, kept inside the table: with 5 points, entries 0 to
    // 6.
    const qint32 Last = std::clamp<qint32>(SlicePointCount + 1, 0, SlicePointEntries - 1);
    for (qint32 Entry = 0; Entry <= Last; ++Entry) {
        SlicePoints[Entry].Position = 0;
        SlicePoints[Entry].Enabled = 0;
        SlicePoints[Entry].Locked = 0;
    }
    UndoRangeEnd = 0;
    if (UndoStore)
        UndoStore->SetSize(0);
    CurrentSegmentIndex = 1;
    SlicePointCount = 0;
    SegmentListCount = 0;
    SegmentSelected = false;
    DocWindow->StopPlayback();
    DocWindow->SetUndoItemCaption(QStringLiteral("&Undo"));
}

// Reset step: no segment, and an empty store unless the sound is already in it.
void ResetSegments(bool DataInStore)
{
    SegmentChannel = 1;
    SegmentStart = 0;
    SegmentEnd = 0;
    SegmentList[0].Position = 0;
    CurrentSegmentIndex = 1;
    SelectedSegmentIndex = 0;
    // With DataInStore the store already holds the sound to rescan, so it is kept.
    if (!DataInStore)
        SampleStore->Clear();
}

// Enabling step: the new sound's channels, locators, visible range and selection.
void SetLoadedDocument()
{
    TDocumentWindow& Window = *DocWindow;
    SegmentListCount = 0;
    SensitivityThreshold = 65536;
    LinkedChannels = ChannelCount == 2;
    FirstChannel = 1;
    LastChannel = 1;
    Window.ChannelMode = 3;
    Window.SelStart = 0;
    Window.SelEnd = 0;
    KeepPoints = false;
    LoopStart = 0;
    LoopEnd = quint32(SampleDataLength);
    ViewStart = 0;
    ViewEnd = quint32(SampleDataLength);
    ViewLength = SampleDataLength;
    UndoSampleRate = qint32(SampleRate);
    UndoChannelCount = quint8(ChannelCount);
    Window.EnableUndoItem(false);
}

// Ready step: the document is open and asks for its slice scan.
void MarkLoaded()
{
    FileLoaded = true;
    ScanPending = true;
    WaveNeedsRedraw = true;
}

}  // namespace

qint64 LoadedStoreBytes(const QString& FileName)
{
    return MeasureSoundFile(FileName).StoreBytes;
}

bool LoadHasRoom(const QString& FileName, const QString& TempFolder)
{
    if (!plat::FileExists(FileName))
        return false;
    qint64 Needed = QFileInfo(FileName).size();
    try {
        Needed = LoadedStoreBytes(FileName);
    } catch (...) {
    }
    const qint64 Free = plat::DiskFreeSpace(TempFolder);
    // A negative free-space result counts as no room.
    return Free >= 0 && Free >= Needed;
}

void ttload::Execute()
{
    // Refused before Busy is set, so nothing of the window changes.
    if (!DocWindow || !SampleStore) {
        FResult = lrRefused;
        return;
    }
    TDocumentWindow& Window = *DocWindow;
    Window.Busy = true;
    ScanRunning = true;
    Window.CancelRequested = false;
    // Its destructor clears the flags on each return below and on any exception leaving Execute.
    struct TFinish {
        TDocumentWindow& Window;
        ~TFinish()
        {
            Window.Busy = false;
            ScanRunning = false;
        }
    } Finish{Window};

    FErrorText.clear();
    if (!DataInStore) {
        try {
            // Only the throw matters: a file that cannot be parsed is refused here, before
            // CloseDocument changes anything.
            LoadedStoreBytes(LoadFileName);
        } catch (...) {
            FErrorText = plat::CurrentExceptionMessage();
            FResult = lrRefused;
            return;
        }
    }

    // Each early return from here on reports a cancel; only the end of the last step sets
    // lrLoaded.
    FResult = lrCancelled;
    try {
        RunStep(CloseDocument, Steps.Closing);
        if (Stopped())
            return;
        RunStep([this] { ResetSegments(DataInStore); }, Steps.Reset);
        if (Stopped())
            return;
        if (!DataInStore)
            ReadWaveFile(LoadFileName);
        if (Stopped())
            return;
        // The title step has no engine part; RunStep skips the empty function.
        RunStep({}, Steps.Title);
        if (Stopped())
            return;
        RunStep(SetLoadedDocument, Steps.Enabling);
        if (Stopped())
            return;
        RebuildPeakCache(0, 100);
        if (Stopped())
            return;
        RunStep(MarkLoaded, Steps.Ready);
        FResult = lrLoaded;
    } catch (...) {
        FErrorText = plat::CurrentExceptionMessage();
        // The old document may already be closed, so nothing counts as loaded.
        FileLoaded = false;
        FResult = lrFailed;
    }
}

bool ttload::Stopped() const
{
    return Terminated() || (DocWindow && DocWindow->CancelRequested.load());
}

void ttload::RunStep(const std::function<void()>& EnginePart, const std::function<void()>& WindowPart)
{
    Synchronize([&] {
        // The engine's part goes first so that the window's part sees the new values.
        if (EnginePart)
            EnginePart();
        if (WindowPart)
            WindowPart();
    });
}
