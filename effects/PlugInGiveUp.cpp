/*
 * Gives up plug-in calls and threads that stop answering, and counts those still running.
 * CallPlugIns runs a call on a thread of its own through CallAsking, with a shared record that
 * tells, under its lock, whether the call ended or was given up. Because of that record, the
 * counter is raised and lowered exactly once for each given-up call. AbandonPlugInThread does the
 * same for a worker thread through its completion. Giving up a host sets a flag that later calls
 * test, and the library's destructor reads the counter before unloading.
 */
#include "effects/PlugInGiveUp.h"

#include "effects/DirectXLibrary.h"
#include "effects/PlugInRun.h"
#include "effects/PlugInThread.h"
#include "effects/VSTLibrary.h"
#include "platform/messages/MessageService.h"
#include "platform/threads/CallWithin.h"
#include "platform/threads/MainThread.h"

#include <atomic>
#include <mutex>
#include <vector>

int PlugInResponseMs = 3000;
int PlugInAskMs = 5000;
int PlugInCallLimitMs = 60000;

const char* const PlugInNotAnsweringText = "The effect is not answering.\r\n\r\nGive it up? No waits for it a while longer.";

namespace {

// Given-up calls and threads not yet ended; raised on the main thread, lowered wherever the call
// or thread ends.
std::atomic<int> GivenUpRunning{0};

// The box of a call that keeps the window waiting.
class TNotAnsweringQuestion : public plat::TCallQuestion {
public:
    bool Ask() override
    {
        // A fresh closer for each box, so Close reaches the box now showing.
        FCloser = std::make_shared<plat::TMessageCloser>();
        return plat::ShowMessageRequest({QString::fromLatin1(PlugInNotAnsweringText), plat::MessageDlgCaption(plat::mtWarning),
                                         plat::mtWarning, plat::mbYesNo, FCloser})
            == plat::mrYes;
    }
    void Close() override
    {
        if (FCloser)
            FCloser->Close();
    }

private:
    std::shared_ptr<plat::TMessageCloser> FCloser;
};

// One call of CallPlugIns, shared with its thread.
struct TCallRecord {
    std::mutex Lock;
    bool Ended = false;
    bool GivenUp = false;
};

// Never freed: what a call left behind may use it until the process ends.
std::vector<std::shared_ptr<void>>& KeptObjects()
{
    // Allocated and never deleted, so no destructor runs at process exit while a left-behind call
    // may still use the kept objects.
    static auto* Kept = new std::vector<std::shared_ptr<void>>;
    return *Kept;
}

}  // namespace

void GiveUpPlugIns(TPlugInHost Host)
{
    Q_ASSERT(plat::IsMainThread());
    if (Host == TPlugInHost::VST) {
        PlugInRun.VSTGivenUp = true;
        // An open in progress stops at the next step instead of switching its effect on.
        if (PlugInRun.VSTLibrary != nullptr && PlugInRun.VSTLibrary->AbandonOpen != nullptr)
            PlugInRun.VSTLibrary->AbandonOpen();
    } else if (PlugInRun.Library != nullptr)
        PlugInRun.Library->Disabled = true;
}

bool PlugInsGivenUp(TPlugInHost Host)
{
    if (Host == TPlugInHost::VST)
        return PlugInRun.VSTGivenUp;
    return PlugInRun.Library != nullptr && PlugInRun.Library->Disabled;
}

void ResetGivenUpVSTPlugIns()
{
    PlugInRun.VSTGivenUp = false;
}

bool CallPlugIns(TPlugInHost Host, std::function<void()> Call)
{
    // Adapts a plain call to the overload that passes GivenUp, which it ignores.
    return CallPlugIns(Host, [Call = std::move(Call)](const std::function<bool()>&) { Call(); });
}

bool CallPlugIns(TPlugInHost Host, std::function<void(const std::function<bool()>& GivenUp)> Call)
{
    auto Record = std::make_shared<TCallRecord>();
    // Holds the record only weakly: once the record is gone, the call reads not given up.
    const std::function<bool()> GivenUp = [Weak = std::weak_ptr<TCallRecord>(Record)] {
        const auto Held = Weak.lock();
        if (!Held)
            return false;
        std::lock_guard<std::mutex> Guard(Held->Lock);
        return Held->GivenUp;
    };
    const auto Counted = [Record, GivenUp, Call = std::move(Call)] {
        // Marks the end on every exit from Call, a throw included; it lowers the counter only if
        // the main thread already counted this call as given up.
        struct TEnd {
            TCallRecord& Record;
            ~TEnd()
            {
                std::lock_guard<std::mutex> Guard(Record.Lock);
                Record.Ended = true;
                if (Record.GivenUp)
                    --GivenUpRunning;
            }
        } End{*Record};
        Call(GivenUp);
    };
    TNotAnsweringQuestion Question;
    if (plat::CallAsking(PlugInAskMs, PlugInCallLimitMs, Question, Counted))
        return true;
    {
        // Under the same lock as the end: a call that ended first is neither marked nor counted,
        // so each increment meets exactly one decrement.
        std::lock_guard<std::mutex> Guard(Record->Lock);
        if (!Record->Ended) {
            Record->GivenUp = true;
            ++GivenUpRunning;
        }
    }
    // The host is given up even when the call ended in the meantime.
    GiveUpPlugIns(Host);
    return false;
}

void AbandonPlugInThread(TPlugInHost Host, TPlugInThread& Thread, std::function<void()> Then)
{
    Q_ASSERT(plat::IsMainThread());
    Thread.GiveUp();
    // Lowered by the new completion, which replaces whatever completion the thread had.
    ++GivenUpRunning;
    Thread.OnTerminate = [Then = std::move(Then)](plat::TThread*) {
        --GivenUpRunning;
        if (Then)
            Then();
    };
    GiveUpPlugIns(Host);
}

void AbandonPreview(TPlugInHost Host, TPlugInThread& Preview)
{
    // The thread is given up first, so that it cannot take its hold again while this waits for it.
    AbandonPlugInThread(Host, Preview);
    PlugInRun.GiveUpRun();
    PlugInRun.PreviewRunning = false;
}

int GivenUpPlugInCalls()
{
    return GivenUpRunning;
}

void KeepForGivenUpCall(std::shared_ptr<void> Object)
{
    if (Object)
        KeptObjects().push_back(std::move(Object));
}

QString PlugInNoResponseText(TPlugInHost Host, bool RunAbandoned)
{
    const QString What = RunAbandoned
        ? QStringLiteral("The effect did not respond, so the run was abandoned and the sound is as it was before it.")
        : QStringLiteral("The effect did not respond, so it was given up.");
    return What + QStringLiteral("\r\n\r\n%1 plugins are unavailable until the program is started again.")
                      .arg(Host == TPlugInHost::VST ? QStringLiteral("VST") : QStringLiteral("DirectX"));
}

void ShowPlugInsGivenUp(TPlugInHost Host, bool RunAbandoned)
{
    plat::MessageDlg(PlugInNoResponseText(Host, RunAbandoned), plat::mtError, plat::mbOK);
}
