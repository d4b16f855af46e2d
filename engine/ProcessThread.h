#pragma once
// The base of the workers that change the document's samples in place or move them about (silence,
// reverse, invert, quantise, normalise, channel conversion, strip silence, randomise).
//
// Use (main thread): the command fixes the document state the worker reads (DocWindow->EditStart and
// EditEnd, EditScratchStream: UndoStore after the snapshot, or a "CVRND" store without undo, the
// channel and frame modes) and the worker's own parameters, sets OnTerminate and FreeOnTerminate and
// calls Start(). The worker reports progress only through ProcessProgress and reaches the main thread
// only for its error message. Its completion reads Outcome():
//   Done     the work is complete (the lengths it changed are in SampleDataLength and the store);
//   Stopped  Cancel stopped it between pieces: no length or format value has changed; invert,
//            quantise, normalise, silence, reverse and randomise leave the range processed as far as
//            they got (the undo data restores it when UndoDataValid is set); the channel conversion
//            and strip silence stop only before they change anything;
//   Failed   a store error ended it where it was: the worker has shown its error message and rebuilt
//            the peak cache from what the store holds; the length and format values are those it had
//            set by then, and the undo data restores the range when UndoDataValid is set.

#include "platform/streams/Streams.h"
#include "platform/threads/Thread.h"

#include <QString>
#include <QtGlobal>

#include <atomic>
#include <functional>

enum class TProcessOutcome { Running, Done, Stopped, Failed };

class TProcessThread : public plat::TThread {
public:
    // Valid in the completion (and any time after Execute ended).
    TProcessOutcome Outcome() const { return FOutcome.load(); }
    // The reason of a failure (the store's exception text); empty otherwise.
    QString FailureReason() const { return FFailureReason; }
    // The box a failure calls for; shown by the worker itself unless ReportFailureInCompletion was set
    // before Start, in which case the completion shows it (after its progress window has gone).
    QString FailureMessage() const { return FFailureMessage; }
    bool ReportFailureInCompletion = false;
    // The worker got past its undo copy: from then on it may have changed samples.
    bool PastUndoCopy() const { return FPastUndoCopy.load(); }

protected:
    // FailureMessage is the box shown when a store error ends the worker.
    explicit TProcessThread(QString FailureMessage);

    // The work itself; returns Done, or Stopped() after a stop. Store errors propagate as exceptions.
    virtual TProcessOutcome Process() = 0;

    // Cancel was pressed: the terminate request or the abort flag.
    bool StopRequested() const;
    // Ends the work after a stop: rebuilds the peak cache (gauge 100) and gives Stopped.
    TProcessOutcome Stopped();

    // The undo copy that every worker takes first: clears UndoDataValid; when undo is on, or Always,
    // copies Count bytes from Start of the sample store to the start of EditScratchStream; returns
    // false when a stop came meanwhile. Otherwise sets UndoDataValid, switches the progress window to
    // Operation and returns true.
    bool CopyUndoRange(qint32 Start, qint32 Count, bool Always, quint8 Operation);

    // Makes the sample store at least End bytes long (zeros after its old end), for a range that names
    // one channel of the last frame and so reaches 2 bytes past the sound.
    static void CoverRange(qint32 End);

    // Gauge stretch of a piece loop: after each piece the gauge goes to From + round(done / total x
    // (To - From)); From < 0 leaves the gauge alone.
    struct TGauge {
        int From = -1;
        int To = -1;
    };
    // Called with each piece read: its offset from the start of the stretch, its bytes (changeable in
    // place) and their number.
    using TPieceAction = std::function<void(qint32 Offset, char* Data, qint32 Bytes)>;
    // Streams Count bytes of Source from Start through a buffer in pieces of PieceBytes, front to back
    // or back to front (the first piece handled is then the one at the end, the last the remainder at
    // the start), and hands each piece to Action. Between pieces (never after the last) it stops on a
    // stop request, unless MayStop is false, and returns false; true when every piece was handled.
    bool ForEachPiece(plat::TStream& Source, qint32 Start, qint32 Count, qint32 PieceBytes, bool Backward,
                      TGauge Gauge, const TPieceAction& Action, bool MayStop = true);
    // ForEachPiece over the sample store with each piece written back where it was read, after Change.
    using TPieceChange = std::function<void(char* Data, qint32 Bytes)>;
    bool ChangeInPlace(qint32 Start, qint32 Count, qint32 PieceBytes, TGauge Gauge, const TPieceChange& Change);

    // The samples a channel-selective process (invert, quantise, normalise) touches within a piece that
    // starts on a frame: all of them for a mono sound or channel mode 3, else the left (mode 1) or right
    // samples. Index i runs First, First + Step, ... over the piece's 16-bit samples.
    struct TSampleSelection {
        int First = 0;
        int Step = 1;
    };
    static TSampleSelection SelectedSamples();

private:
    void Execute() final;

    QString FFailureMessage;
    QString FFailureReason;
    std::atomic<TProcessOutcome> FOutcome{TProcessOutcome::Running};
    std::atomic<bool> FPastUndoCopy{false};
};

// Writes Bytes of Data at Position of Store.
void WriteAt(plat::TStream& Store, qint32 Position, const char* Data, qint32 Bytes);

// The message of a store or arithmetic failure of silence, reverse, invert, quantise, normalise and the
// channel conversion.
extern const QString ProcessingErrorMessage;
