#pragma once
// Undo and redo: exchanges the document with the one-level undo snapshot according to UndoKind and
// leaves the snapshot describing the state it replaced, so that the next run redoes.
//
// The command (main thread) returns at once while the Undo item is disabled; otherwise it sets the busy
// flag, shows the progress window with "Undoing...", creates the thread with the Undo item's caption
// as it reads now, sets OnTerminate and FreeOnTerminate and starts it.
//
// The thread cannot be cancelled: a half-exchanged document could not be undone again. It does the
// data part first; only when that has succeeded does it exchange the points, the format and the
// snapshot values, and then, on the main thread through Synchronize, the Undo item's caption, the
// window caption's modified mark and the selection; the kinds that change only the slice points (3 to
// 8, 14, 15) leave the modified mark and the selection as they are. Playback is stopped first for the kinds that
// exchange the whole sound, an insertion or the rate (2, 11, 12, 18).
//
// The peak cache is updated where the exchange changed the sound (the bytes it moves are summarised as
// they move), rebuilt whole after a whole-sound exchange or a failure, and left as it is when only the
// points or the rate change (the segment list is built again).
//
// Stores: the replaced bytes go to a new file-backed redo store in DocWindow->TempFolder (name in
// TempFileName), made only for the kinds that keep replaced bytes (1, 2, 10, 11, 12, 13, 16, 17); it
// becomes UndoStore (and EditScratchStream, where that named the old one) and the old undo store is
// freed with its file deleted.
//
// Result() (EditWorker.h): Done; Unchanged after a store error that struck before the document changed
// or whose changes were put back (sound, points and snapshot are as they were, so the undo may be tried
// again); Damaged when they could not be put back (SampleDataLength is then the store's size and
// UndoKind 0). The completion swaps the locators, the channel mode for kind 2, and sees to what the
// engine cannot reach: zoom 1:1 for kind 2, the wave device's format and refill, the View menu's channel
// items and the format in the status bar.

#include "engine/EditWorker.h"

class TFileAndMemoryStream;

class TUndoThread : public TEditWorker {
public:
    // UndoItemCaption: the Edit menu's Undo item caption now ("&Undo" or "&Redo"); the thread toggles it.
    explicit TUndoThread(const QString& UndoItemCaption);

protected:
    void Work() override;
    void Finish() override;

private:
    // Exchanges the bytes for the kind; on a store error puts back what it changed and throws.
    void ExchangeData(quint8 Kind);
    void ExchangePointKinds(quint8 Kind);
    void ExchangeFormat(quint8 Kind, bool DataPart);
    void ExchangeStores(quint8 Kind);
    // Main thread: caption, modified mark, selection.
    void UpdateWindow(quint8 Kind);
    TFileAndMemoryStream* MakeRedoStore();
    void DropRedoStore();

    QString FUndoItemCaption;
    quint8 FKind = 0;
    TFileAndMemoryStream* FRedo = nullptr;
    // Snapshot values after the exchange, taken over only when the data part succeeded.
    quint8 FNewKind = 0;
    quint32 FNewRangeStart = 0;
    quint32 FNewRangeEnd = 0;
    qint32 FNewInsertLength = 0;
};
