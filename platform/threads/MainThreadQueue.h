#pragma once
// Inner interface of the main-thread queue for TThread: groups of calls that are dropped together when
// their thread object is destroyed, and a wait on the main thread that keeps serving the queue.

#include <functional>
#include <memory>

namespace plat::detail {

// Calls made on behalf of one owner. Once the group is cancelled its queued calls are dropped (a
// blocking caller then returns without its call having run) and later calls are dropped at once.
struct TCallGroup {
    bool Cancelled = false;  // guarded by the queue's lock
};

// Blocking call onto the main thread within Group (runs at once on the main thread). Returns false
// when the call was dropped.
bool RunBlocking(std::function<void()> Call, const std::shared_ptr<TCallGroup>& Group);
// Posted call within Group.
void Post(std::function<void()> Call, std::shared_ptr<TCallGroup> Group);
void CancelGroup(const std::shared_ptr<TCallGroup>& Group);

// Main thread: runs queued calls until Done() is true, sleeping while the queue is empty. Done is
// tested after every call and at least every 10 ms.
void PumpUntil(const std::function<bool()>& Done);
// Makes a waiting PumpUntil test its condition at once.
void WakeMainThread();

}  // namespace plat::detail
