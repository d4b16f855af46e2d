#pragma once
// Runs two parties against each other over a simulated link on the simulated clock: the host at one
// end, the sampler at the other. Everything due at one moment happens before the clock moves on: the
// messages that arrive each way, the host's notices that its messages left its port, and what each
// party then sends. The clock then goes to the earliest moment anything is due.

#include "tests/peers/sdssim/SimLink.h"
#include "tests/peers/sdssim/SimParty.h"

#include <deque>
#include <functional>

class TSimRun {
public:
    TSimRun(TSimLink& Link, TSimParty& Host, TSimParty& Sampler) : FLink(Link), FHost(Host), FSampler(Sampler) {}

    // Runs until Done holds (checked whenever all that is due at a moment has happened) or nothing is
    // due any more; false when the clock would pass Limit first.
    bool RunUntil(const std::function<bool()>& Done, TSimMs Limit);
    // Runs until nothing is due before Until (or Until has come).
    void RunFor(TSimMs Until);

    TSimMs Now() const { return FClock.Now(); }

private:
    // Does all that is due now; true when anything happened.
    bool Step();
    TSimMs NextDue() const;

    TSimLink& FLink;
    TSimParty& FHost;
    TSimParty& FSampler;
    TSimClock FClock;
    std::deque<TSimMs> FHostLeft;
};
