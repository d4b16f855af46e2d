#include "platform/threads/NoticeThread.h"

#include "platform/threads/MainThread.h"

#include <semaphore>

namespace plat {

// Shared with the deliveries posted to the main thread, which may come after the owner is gone.
struct NoticeThread::Shared {
    std::function<void()> Deliver;
    std::function<Clock::time_point()> NextDue;
    NoticeTarget Target;
    std::binary_semaphore Wakeup{0};
    // Keeps at most one release outstanding, so the binary semaphore never overflows.
    std::atomic<bool> WakePending{false};
    std::atomic<bool> Stop{false};
    std::atomic<bool> DrainPosted{false};
    // Set by Wake; a bare Release only makes the thread ask NextDue again.
    std::atomic<bool> Notified{false};

    void Release()
    {
        if (!WakePending.exchange(true))
            Wakeup.release();
    }
    void Wake()
    {
        Notified = true;
        Release();
    }
};

NoticeThread::NoticeThread(std::function<void()> Deliver, NoticeTarget Target,
                           std::function<Clock::time_point()> NextDue)
    : FShared(std::make_shared<Shared>())
{
    FShared->Deliver = std::move(Deliver);
    FShared->NextDue = std::move(NextDue);
    FShared->Target = Target;
    FThread = std::thread([this] { Run(); });
}

NoticeThread::~NoticeThread()
{
    FShared->Stop = true;
    FShared->Release();
    FThread.join();
}

void NoticeThread::Wake()
{
    FShared->Wake();
}

void NoticeThread::Run()
{
    Shared& s = *FShared;
    for (;;) {
        // While a delivery is posted and not yet run, only a wake-up (the delivery itself sends one)
        // makes the thread look at the time again.
        const Clock::time_point due =
            s.NextDue && !s.DrainPosted ? s.NextDue() : Clock::time_point::max();
        bool timedOut = false;
        if (due == Clock::time_point::max())
            s.Wakeup.acquire();
        else
            timedOut = !s.Wakeup.try_acquire_until(due);
        s.WakePending = false;
        if (s.Stop)
            return;
        if (!s.Notified.exchange(false) && !timedOut)
            continue;
        if (s.Target == NoticeTarget::OwnThread)
            s.Deliver();
        else
            PostDrain();
    }
}

void NoticeThread::PostDrain()
{
    if (FShared->DrainPosted.exchange(true))
        return;
    std::weak_ptr<Shared> weak = FShared;
    PostToMainThread(std::weak_ptr<const void>(weak), [weak] {
        if (std::shared_ptr<Shared> s = weak.lock()) {
            s->DrainPosted = false;
            s->Deliver();
            if (s->NextDue)
                s->Release();
        }
    });
}

}  // namespace plat
