#pragma once
// Plug-ins that stopped answering. Every call into a plug-in that may never return runs where the
// main window can give it up: a run's or a preview's block on its worker, and the effect's start,
// switch-off and clean-up on a thread of their own (CallPlugIns). A worker that has not ended
// PlugInResponseMs after it was asked to stop is given up. The effect's start, switch-off and clean-up
// take as long as they take: PlugInAskMs after the call a box says that the effect is not answering
// and offers to give it up, and the call is given up when the user says so, or PlugInCallLimitMs after
// it began. Then the window goes on without it, and no plug-in of that host is called again until the
// program is started again: the call left behind still holds the host's state. Whatever the call may
// still reach is kept for the rest of the process. Main thread only.

#include "effects/PlugInRun.h"

#include <QString>

#include <functional>
#include <memory>

class TPlugInThread;

// Milliseconds a worker asked to stop has before it is given up (3000; tests shorten it).
extern int PlugInResponseMs;
// Milliseconds a call into an effect runs before the box asks whether to give it up (5000), and again
// after each answer to wait on; and the most it may take before it is given up unasked (60000).
extern int PlugInAskMs;
extern int PlugInCallLimitMs;

// The host's plug-ins are unavailable from now on: DirectX through the binding's Disabled
// (PlugInRun.Library), VST for the rest of the process.
void GiveUpPlugIns(TPlugInHost Host);
bool PlugInsGivenUp(TPlugInHost Host);
// Test seam: VST plug-ins are available again.
void ResetGivenUpVSTPlugIns();

// Runs Call, a call into the host's current effect, on a thread of its own while the main thread
// serves its events: true when it returned (an exception it threw is thrown again); false when the
// user gave it up from the box that says it is not answering, or it took PlugInCallLimitMs: the host is
// given up then.
bool CallPlugIns(TPlugInHost Host, std::function<void()> Call);
// As above, for a call that makes several calls into the effect: GivenUp (any thread) tells it
// whether it has been given up, and once it has, it touches nothing of ours but what it alone holds.
bool CallPlugIns(TPlugInHost Host, std::function<void(const std::function<bool()>& GivenUp)> Call);

// Gives Thread up (TPlugInThread::GiveUp) and the host with it. Thread's completion, should it ever
// end, becomes Then alone (may be empty): whoever waited for it has gone on without it.
void AbandonPlugInThread(TPlugInHost Host, TPlugInThread& Thread, std::function<void()> Then = {});

// Gives up a preview that did not end when asked to: its thread and host as AbandonPlugInThread does,
// and its run, so that once this returns the preview neither reads the store nor plays anything
// more, whenever its effect returns.
void AbandonPreview(TPlugInHost Host, TPlugInThread& Preview);

// Calls and threads given up that have not ended yet.
int GivenUpPlugInCalls();

// Keeps Object alive for the rest of the process, for a call given up that may still use it.
void KeepForGivenUpCall(std::shared_ptr<void> Object);
template <typename T>
void KeepForGivenUpCall(std::unique_ptr<T> Object)
{
    KeepForGivenUpCall(std::shared_ptr<void>(std::move(Object)));
}

// The box shown while a call into an effect is not answering: Yes gives it up, No waits on.
extern const char* const PlugInNotAnsweringText;

// The error box after a give-up. RunAbandoned: a run was left unfinished, and the sound is as it was
// before it; otherwise only the effect was given up.
QString PlugInNoResponseText(TPlugInHost Host, bool RunAbandoned);
void ShowPlugInsGivenUp(TPlugInHost Host, bool RunAbandoned);
