#pragma once
// A thread that turns wake-ups from any thread, a real-time callback included, into calls of one
// delivery function: on the Qt main thread (one coalesced call posted through the main-thread queue
// for any number of wake-ups) or on the notice thread itself.
//
// Wake never locks, allocates or waits. With a NextDue function the thread also delivers, without a
// wake-up, at the time NextDue names: NextDue is asked on the notice thread before every sleep, and
// again after every delivery on the main thread. Deliver must then take what is due, or the thread
// delivers again at once.

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <thread>

namespace plat {

enum class NoticeTarget {
    MainThread,  // Deliver runs on the Qt main thread
    OwnThread    // Deliver runs on the notice thread; keep it short
};

class NoticeThread {
public:
    using Clock = std::chrono::steady_clock;

    // NextDue (optional) answers the time of the next delivery that needs no wake-up, or
    // Clock::time_point::max() for none.
    NoticeThread(std::function<void()> Deliver, NoticeTarget Target,
                 std::function<Clock::time_point()> NextDue = {});
    // Stops the thread; a delivery posted to the main thread and not yet run is dropped. Waits for a
    // delivery in progress on the notice thread.
    ~NoticeThread();
    NoticeThread(const NoticeThread&) = delete;
    NoticeThread& operator=(const NoticeThread&) = delete;

    // Any thread.
    void Wake();

private:
    struct Shared;

    void Run();
    void PostDrain();

    std::shared_ptr<Shared> FShared;
    std::thread FThread;
};

}  // namespace plat
