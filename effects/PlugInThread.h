#pragma once
// TPlugInThread: the worker of a plug-in run or preview, which the main window may give up on while
// it is inside a plug-in that does not return.
//
// GivenUp: once the window has given the thread up (main thread, after asking it to stop), the
// thread, when the plug-in returns at last, leaves at once: it touches neither the document nor the
// run's shared state again and calls nothing more of the plug-in's host; its completion changes
// nothing either.

#include "platform/threads/Thread.h"

#include <atomic>

class TPlugInThread : public plat::TThread {
public:
    // Main thread.
    void GiveUp()
    {
        FGivenUp = true;
        Terminate();
    }
    bool GivenUp() const { return FGivenUp; }

private:
    std::atomic<bool> FGivenUp{false};
};
