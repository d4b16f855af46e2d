#pragma once
// Hands the headers an open wave device gives back to the caller's callback, one notice per header,
// in the order the device gave them back.
//
// Post is called on the device's threads, including the real-time audio callback: it takes a short
// lock, never allocates and never waits for the caller. A notice thread owned by this object
// (threads/NoticeThread.h) then either calls the callback itself (WaveNotify::DeviceThread) or posts
// one coalesced drain to the Qt main thread, which calls the callback for every waiting header
// (WaveNotify::MainThread, the default, through the main-thread call queue).

#include "platform/threads/NoticeThread.h"
#include "platform/wavedev/WaveHeader.h"

#include <functional>
#include <memory>

namespace plat {

// Called once per header that comes back: an output block played or returned by a reset, an input
// buffer filled, stopped or reset. The callback may call any wave function of its device, including
// Close, except that a DeviceThread callback must not close its own device.
using WaveCallback = std::function<void(WaveHeader* Header)>;

enum class WaveNotify {
    MainThread,   // the callback runs on the Qt main thread
    DeviceThread  // the callback runs on the device's notice thread; keep it short
};

class WaveNotices {
public:
    WaveNotices(WaveCallback Callback, WaveNotify Notify);
    // Notices not yet delivered are dropped. Waits for a DeviceThread callback in progress.
    ~WaveNotices();
    WaveNotices(const WaveNotices&) = delete;
    WaveNotices& operator=(const WaveNotices&) = delete;

    // Makes room for the notice of one more header; called before the header is queued, on the
    // caller's thread. False when memory ran out.
    bool Reserve();
    // A header the device is done with: WHDR_INQUEUE cleared, WHDR_DONE set, notice queued.
    // Every Post was preceded by a Reserve.
    void Post(WaveHeader* Header);

private:
    struct State;

    static void Deliver(State& Notices);

    std::shared_ptr<State> FState;
    NoticeThread FThread;
};

}  // namespace plat
