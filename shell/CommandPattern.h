#pragma once
// The steps every long command of the main window shares, main thread only.
//
// Start (the command's handler, after its own guard):
//
//     TCommandStart Start;
//     Start.UndoKind = 19;   // the snapshot (undo on) or the scratch store (undo off)
//     Start.Operation = 6;   // "Cutting..." when no snapshot is taken
//     TCommandScope Command(*MainForm, Start);  // stop, busy or lock, range, snapshot, progress window
//     ...parameters of the worker...
//     Command.Start(new TEditThread, [](plat::TThread* Sender) { MainForm->CutDone(Sender); });
//
// A scope left before Start (an early return, or an exception from the parameters or from the start
// itself) rolls the window back to idle: the scratch store and its file go, the progress window goes,
// the busy flag, the lock and the hourglass are undone and an undo snapshot taken for it is dropped.
// TCommandScope's constructor does the same before it throws when a step of its own fails.
//
// Completion (the worker's OnTerminate, main thread):
//
//     MainForm->CompleteCommand([&] { ...take over the results...; return Changed; });

#include "platform/rtl/SysUtils.h"

#include <QtGlobal>

#include <functional>

class TMainForm;
namespace plat {
class TThread;
}

// What a command acts on: the start fixes EditStart and EditEnd from it before it checks them against
// the sound, so no command is judged by the range of the one before.
enum class TEditRange {
    Selection,   // the selection, or the whole sound when nothing is selected
    Fixed,       // EditStart and EditEnd as the command has set them
    WholeSound,  // 0 to SampleDataLength whatever is selected (paste to new, channel conversion)
};

// Where the undo snapshot's range comes from (the edit range is fixed by then).
enum class TUndoRange {
    Edit,       // EditStart, length EditEnd - EditStart
    KeptRange,  // crop: EditStart and the end EditEnd
};

struct TCommandStart {
    // Disable the whole window besides setting the busy flag (loading, saving, the Process-menu
    // commands, crop, slice search); otherwise only the busy flag.
    bool LockWindow = false;
    TEditRange Range = TEditRange::Selection;
    // The snapshot's undo kind, taken when undo is on; with undo off a "CVRND" scratch store is made
    // instead. 0: the command needs neither (copy, undo).
    quint8 UndoKind = 0;
    TUndoRange UndoRange = TUndoRange::Edit;
    // With undo on, the snapshot waits until the worker asks for it (TMainForm::TakePendingSnapshot,
    // run on the main thread), so that a worker that fails before it changes anything leaves the
    // previous undo data, the Undo item and its caption as they were.
    bool SnapshotByWorker = false;
    // Progress message when no snapshot is taken; with a snapshot it is 13 "Creating undo file...".
    quint8 Operation = 0;
};

// Thrown by a command's start, before anything changes, when the edit range does not lie inside the
// sound; its message is the one the user sees.
class ERangeOutsideSound : public plat::Exception {
public:
    ERangeOutsideSound();
};

// One command's start; see the top of this file.
class TCommandScope {
public:
    // Fixes the edit range, stops playback, sets busy (or locks), shows the hourglass, takes the
    // snapshot or makes the scratch store and shows the progress window. Throws after rolling back
    // when one of these fails. A command that changes the sound (UndoKind not 0) throws
    // ERangeOutsideSound before any of these steps when its range does not lie inside the sound.
    TCommandScope(TMainForm& Window, const TCommandStart& Start);
    // Rolls back unless Start succeeded.
    ~TCommandScope();
    TCommandScope(const TCommandScope&) = delete;
    TCommandScope& operator=(const TCommandScope&) = delete;

    // Sets normal priority, the completion and self-freeing on Worker, keeps it in CurrentThread and
    // starts it. Owns Worker from the call on: when the start fails it is deleted and the exception
    // passes on (the scope then rolls back).
    void Start(plat::TThread* Worker, std::function<void(plat::TThread*)> Completion);

private:
    TMainForm& FWindow;
    bool FStarted = false;
};

// The visible range, zoom factor and locators, as UpdateView reads and writes them.
struct TViewAndLocators {
    qint32 ViewStart = 0;
    quint32 ViewEnd = 0;
    qint32 ViewLength = 0;
    double ZoomFactor = 1.0;
    quint32 LoopStart = 0;
    quint32 LoopEnd = 0;

    friend bool operator==(const TViewAndLocators&, const TViewAndLocators&) = default;
};

// The range and locators after an edit replaced EditStart..EditEnd and the sound went from
// LengthBefore to Length bytes. A view past the new end keeps its length where it can; a view at 1:1
// shows the whole sound; the factor is Length / view length (1.0 for an empty view). A locator at or
// after EditEnd moves by the change of length, one inside the edited range stays unless the range's
// new end lies before it, and none ends beyond the sound (L then goes to 0, R to the end).
TViewAndLocators ViewAfterLengthChange(const TViewAndLocators& Before, qint32 LengthBefore, qint32 Length,
                                       qint32 EditStart, qint32 EditEnd);
