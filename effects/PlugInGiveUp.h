#pragma once
// Plug-ins that stopped answering. Every call into a plug-in that may never return runs where the
// main window can give it up: a run's or a preview's block on its worker, and the effect's start,
// switch-off and clean-up on a thread of their own (CallPlugIns). When such a call has not returned
// PlugInResponseMs after it began (for a worker: after it was asked to stop), the window goes on
// without it, and no plug-in of that host is called again until the program is started again: the
// call left behind still holds the host's state. Whatever the call may still reach is kept for the
// rest of the process. Main thread only.

#include <QString>

#include <functional>
#include <memory>

class TPlugInThread;

enum class TPlugInHost { DirectX, VST };

// Milliseconds a call, or a worker asked to stop, has before it is given up (3000; tests shorten it).
extern int PlugInResponseMs;

// The host's plug-ins are unavailable from now on: DirectX through the binding's Disabled
// (PlugInRun.Library), VST for the rest of the process.
void GiveUpPlugIns(TPlugInHost Host);
bool PlugInsGivenUp(TPlugInHost Host);
// Test seam: VST plug-ins are available again.
void ResetGivenUpVSTPlugIns();

// Runs Call, a call into the host's current effect, with plat::CallWithin: true when it returned
// within PlugInResponseMs (an exception it threw is thrown again); otherwise the host is given up and
// the answer is false.
bool CallPlugIns(TPlugInHost Host, std::function<void()> Call);

// Gives Thread up (TPlugInThread::GiveUp) and the host with it. Thread's completion, should it ever
// end, becomes Then alone (may be empty): whoever waited for it has gone on without it.
void AbandonPlugInThread(TPlugInHost Host, TPlugInThread& Thread, std::function<void()> Then = {});

// Calls and threads given up that have not ended yet.
int GivenUpPlugInCalls();

// Keeps Object alive for the rest of the process, for a call given up that may still use it.
void KeepForGivenUpCall(std::shared_ptr<void> Object);
template <typename T>
void KeepForGivenUpCall(std::unique_ptr<T> Object)
{
    KeepForGivenUpCall(std::shared_ptr<void>(std::move(Object)));
}

// The error box after a give-up. RunAbandoned: a run was left unfinished, and the sound is as it was
// before it; otherwise only the effect was given up.
QString PlugInNoResponseText(TPlugInHost Host, bool RunAbandoned);
void ShowPlugInsGivenUp(TPlugInHost Host, bool RunAbandoned);
