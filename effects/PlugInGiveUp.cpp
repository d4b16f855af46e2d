#include "effects/PlugInGiveUp.h"

#include "effects/DirectXLibrary.h"
#include "effects/PlugInRun.h"
#include "effects/PlugInThread.h"
#include "platform/messages/MessageService.h"
#include "platform/threads/CallWithin.h"
#include "platform/threads/MainThread.h"

#include <atomic>
#include <mutex>
#include <vector>

int PlugInResponseMs = 3000;

namespace {

bool VSTGivenUp = false;
std::atomic<int> GivenUpRunning{0};

// One call of CallPlugIns, shared with its thread.
struct TCallRecord {
    std::mutex Lock;
    bool Ended = false;
    bool GivenUp = false;
};

// Never freed: what a call left behind may use it until the process ends.
std::vector<std::shared_ptr<void>>& KeptObjects()
{
    static auto* Kept = new std::vector<std::shared_ptr<void>>;
    return *Kept;
}

}  // namespace

void GiveUpPlugIns(TPlugInHost Host)
{
    Q_ASSERT(plat::IsMainThread());
    if (Host == TPlugInHost::VST)
        VSTGivenUp = true;
    else if (PlugInRun.Library != nullptr)
        PlugInRun.Library->Disabled = true;
}

bool PlugInsGivenUp(TPlugInHost Host)
{
    if (Host == TPlugInHost::VST)
        return VSTGivenUp;
    return PlugInRun.Library != nullptr && PlugInRun.Library->Disabled;
}

void ResetGivenUpVSTPlugIns()
{
    VSTGivenUp = false;
}

bool CallPlugIns(TPlugInHost Host, std::function<void()> Call)
{
    auto Record = std::make_shared<TCallRecord>();
    const auto Counted = [Record, Call = std::move(Call)] {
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
        Call();
    };
    if (plat::CallWithin(PlugInResponseMs, Counted))
        return true;
    {
        std::lock_guard<std::mutex> Guard(Record->Lock);
        if (!Record->Ended) {
            Record->GivenUp = true;
            ++GivenUpRunning;
        }
    }
    GiveUpPlugIns(Host);
    return false;
}

void AbandonPlugInThread(TPlugInHost Host, TPlugInThread& Thread, std::function<void()> Then)
{
    Q_ASSERT(plat::IsMainThread());
    Thread.GiveUp();
    ++GivenUpRunning;
    Thread.OnTerminate = [Then = std::move(Then)](plat::TThread*) {
        --GivenUpRunning;
        if (Then)
            Then();
    };
    GiveUpPlugIns(Host);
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
