/*
 * Copies the current sound into a separate store on a TSoundCopyThread worker and shows its
 * percentage in the status panel every 100 ms. Take then installs the copy as the undo snapshot,
 * with the document's current channel, rate and slice values. The worker's OnTerminate lambda
 * either keeps the store as FCopy or frees it and records the failure, then calls Done. FAlive is
 * a shared token, and the lambda's weak copy of it tells that lambda whether the object still
 * exists.
 */
#include "sampler/ReceiveUndoCopy.h"

#include "engine/DocumentState.h"
#include "engine/FileAndMemoryStream.h"
#include "engine/ProgressState.h"
#include "engine/SoundCopyThread.h"
#include "platform/threads/MainThread.h"
#include "sampler/StatusPanel.h"

#include <utility>

namespace {

constexpr int ProgressIntervalMs = 100;
constexpr quint8 ReceiveUndoKind = 11;

void FreeCopy(TFileAndMemoryStream* Copy)
{
    FreeTempStore(Copy);
    delete Copy;
}

}  // namespace

TReceiveUndoCopy::TReceiveUndoCopy(TStatusPanel& Panel)
    : FPanel(Panel)
{
    FProgressTimer.setInterval(ProgressIntervalMs);
    QObject::connect(&FProgressTimer, &QTimer::timeout, [this] { ShowProgress(); });
}

TReceiveUndoCopy::~TReceiveUndoCopy()
{
    // While the worker runs it holds the copy, and its end frees it because Alive has expired;
    // otherwise an untaken copy is freed here.
    if (FWorker != nullptr)
        FWorker->Terminate();
    else
        FreeCopy(FCopy);
}

bool TReceiveUndoCopy::Due()
{
    return FileLoaded && DocWindow != nullptr && DocWindow->EnableUndo && UndoStore != nullptr && SampleStore != nullptr;
}

void TReceiveUndoCopy::Start(std::function<void()> Done)
{
    Q_ASSERT(plat::IsMainThread());
    // Beside UndoStore: in memory as it is, else a "CVT" file in the temporary folder. The worker's end
    // runs from the event loop, after the lines below.
    TFileAndMemoryStream* Copy = MakeUndoCopyStore(DocWindow->TempFolder);
    std::unique_ptr<TSoundCopyThread> Worker;
    try {
        Worker = std::make_unique<TSoundCopyThread>(Copy);
        Worker->Priority = plat::tpNormal;
        Worker->FreeOnTerminate = true;
        Worker->OnTerminate = [this, Alive = std::weak_ptr<int>(FAlive), Copy, Done = std::move(Done)](plat::TThread* Sender) {
            const auto* Ended = static_cast<TSoundCopyThread*>(Sender);
            // Clears CurrentThread only if it still points at this worker, because Start sets it
            // only when it was empty.
            if (DocWindow != nullptr && DocWindow->CurrentThread == Sender)
                DocWindow->CurrentThread = nullptr;
            // Checked before any member is touched: once the object is destroyed, this is dangling
            // and only the captured Copy may be used.
            if (Alive.expired()) {
                FreeCopy(Copy);
                return;
            }
            FWorker = nullptr;
            FProgressTimer.stop();
            FPanel.SetText(InactiveText);
            if (Ended->Complete()) {
                FCopy = Copy;
            } else {
                FreeCopy(Copy);
                FFailure = Ended->FatalException();
            }
            Done();
        };
        ProcessProgress.SetPosition(0);
        Worker->Start();
    } catch (...) {
        Worker.reset();
        FreeCopy(Copy);
        throw;
    }
    // Ownership is given up only after Start succeeded, since the worker was set to free itself on
    // termination.
    FWorker = Worker.release();
    if (DocWindow->CurrentThread == nullptr)
        DocWindow->CurrentThread = FWorker;
    ShowProgress();
    FProgressTimer.start();
}

void TReceiveUndoCopy::Stop()
{
    FStopped = true;
    FProgressTimer.stop();
    if (FWorker != nullptr)
        FWorker->Terminate();
}

void TReceiveUndoCopy::ShowProgress()
{
    FPanel.SetText(QStringLiteral("Creating undo file: %1%").arg(ProcessProgress.Position()));
}

void TReceiveUndoCopy::Take(qint32 ReceivedLength)
{
    Q_ASSERT(plat::IsMainThread() && Copied());
    UndoKind = ReceiveUndoKind;
    UndoChannelCount = quint8(ChannelCount);
    UndoLinkedChannels = LinkedChannels;
    UndoSampleRate = qint32(SampleRate);
    UndoPoints = SlicePoints;
    UndoPointCount = SlicePointCount;
    // The exchange nulls FCopy, so the destructor does not free the store now handed to
    // SwapInUndoCopy.
    SwapInUndoCopy(std::exchange(FCopy, nullptr));
    UndoRangeStart = 0;
    UndoRangeEnd = quint32(SampleDataLength);
    DocWindow->UndoInsertLength = ReceivedLength;
    DocWindow->UndoDataValid = true;
    DocWindow->EnableUndoItem(true);
}
