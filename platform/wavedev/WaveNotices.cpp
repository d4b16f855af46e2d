#include "platform/wavedev/WaveNotices.h"

#include <mutex>
#include <vector>

namespace plat {

// Shared with the deliveries of the notice thread.
struct WaveNotices::State {
    explicit State(WaveCallback Callback) : Callback(std::move(Callback)) {}
    const WaveCallback Callback;

    std::mutex Mutex;  // guards everything below
    bool Closed = false;
    std::vector<WaveHeader*> Ring;  // waiting notices, oldest at First
    std::size_t First = 0;
    std::size_t Count = 0;
    std::size_t Reserved = 0;  // headers queued or waiting, each owed one slot of Ring
};

WaveNotices::WaveNotices(WaveCallback Callback, WaveNotify Notify)
    : FState(std::make_shared<State>(std::move(Callback))),
      FThread([s = FState] { Deliver(*s); },
              Notify == WaveNotify::DeviceThread ? NoticeTarget::OwnThread : NoticeTarget::MainThread)
{
}

// The notice thread stops after this body, when FThread is destroyed.
WaveNotices::~WaveNotices()
{
    std::lock_guard lock(FState->Mutex);
    FState->Closed = true;
}

bool WaveNotices::Reserve()
{
    State& s = *FState;
    std::lock_guard lock(s.Mutex);
    if (s.Reserved == s.Ring.size()) {
        try {
            std::vector<WaveHeader*> bigger(s.Ring.empty() ? 8 : s.Ring.size() * 2);
            for (std::size_t i = 0; i < s.Count; ++i)
                bigger[i] = s.Ring[(s.First + i) % s.Ring.size()];
            s.Ring.swap(bigger);
            s.First = 0;
        } catch (const std::bad_alloc&) {
            return false;
        }
    }
    ++s.Reserved;
    return true;
}

void WaveNotices::Post(WaveHeader* Header)
{
    // The flags change first, so that a callback always sees its header done.
    Header->flags &= ~WHDR_INQUEUE;
    Header->flags |= WHDR_DONE;
    {
        State& s = *FState;
        std::lock_guard lock(s.Mutex);
        Q_ASSERT(s.Count < s.Ring.size());
        s.Ring[(s.First + s.Count) % s.Ring.size()] = Header;
        ++s.Count;
    }
    FThread.Wake();
}

// The callback runs outside the lock, so it may queue, reset or close; the loop ends as soon as the
// device is closed.
void WaveNotices::Deliver(State& Notices)
{
    for (;;) {
        WaveHeader* header = nullptr;
        {
            std::lock_guard lock(Notices.Mutex);
            if (Notices.Closed || Notices.Count == 0)
                return;
            header = Notices.Ring[Notices.First];
            Notices.First = (Notices.First + 1) % Notices.Ring.size();
            --Notices.Count;
            --Notices.Reserved;
        }
        if (Notices.Callback)
            Notices.Callback(header);
    }
}

}  // namespace plat
