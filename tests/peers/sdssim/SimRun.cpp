/*
 * Drives the host and the sampler against each other over the link. Step delivers what has arrived
 * each way, passes on the host's port-left notices, then lets the sampler and then the host send.
 * RunUntil repeats Step at one moment until nothing more happens, then moves the clock to the
 * earliest time due. FHostLeft keeps, in order, the times that Send gave for the host's messages
 * leaving its port.
 */
#include "tests/peers/sdssim/SimRun.h"

#include <algorithm>

bool TSimRun::Step()
{
    const TSimMs Now = FClock.Now();
    bool Happened = false;
    for (const auto& Message : FLink.Deliver(TSimWay::ToSampler, Now)) {
        FSampler.Receive(Message, Now);
        Happened = true;
    }
    for (const auto& Message : FLink.Deliver(TSimWay::FromSampler, Now)) {
        FHost.Receive(Message, Now);
        Happened = true;
    }
    while (!FHostLeft.empty() && FHostLeft.front() <= Now) {
        FHostLeft.pop_front();
        FHost.Left(Now);
        Happened = true;
    }
    // Advance is called after anything happened, since a Receive may have queued sends, or when
    // the party's wake time has come.
    if (Happened || FSampler.NextWake() <= Now)
        for (auto& Message : FSampler.Advance(Now)) {
            FLink.Send(TSimWay::FromSampler, std::move(Message), Now);
            Happened = true;
        }
    if (Happened || FHost.NextWake() <= Now)
        for (auto& Message : FHost.Advance(Now)) {
            FHostLeft.push_back(FLink.Send(TSimWay::ToSampler, std::move(Message), Now));
            Happened = true;
        }
    return Happened;
}

TSimMs TSimRun::NextDue() const
{
    TSimMs Next = std::min({FLink.NextDue(), FSampler.NextWake(), FHost.NextWake()});
    if (!FHostLeft.empty())
        Next = std::min(Next, FHostLeft.front());
    return Next;
}

bool TSimRun::RunUntil(const std::function<bool()>& Done, TSimMs Limit)
{
    // A party that keeps asking for a moment already past gets the next millisecond.
    constexpr int MostStepsAtOneMoment = 1000;
    for (;;) {
        // At most 1000 steps at one moment; after that the clock still moves on by at least a
        // millisecond.
        for (int Steps = 0; Step() && Steps < MostStepsAtOneMoment; ++Steps) {
        }
        if (Done())
            return true;
        const TSimMs Next = NextDue();
        // Nothing left to happen counts as done, even when Done does not hold.
        if (Next == SimNever)
            return true;
        if (Next > Limit)
            return false;
        FClock.AdvanceTo(std::max(Next, FClock.Now() + 1));
    }
}

void TSimRun::RunFor(TSimMs Until)
{
    // The false RunUntil gives when Until is passed is dropped.
    RunUntil([] { return false; }, Until);
}
