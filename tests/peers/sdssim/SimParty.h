#pragma once
// One end of a simulated Sample Dump link: a simulated sampler, or an adapter around the program's
// transfer machine. A party is a pure object on the simulated clock: the run loop hands it every
// message that arrives, asks it what it sends, and wakes it when it asked to be woken.

#include "tests/peers/sdssim/SimClock.h"

#include <QtGlobal>

#include <vector>

class TSimParty {
public:
    using TBytes = std::vector<quint8>;

    virtual ~TSimParty() = default;

    // One whole message that arrived at Now.
    virtual void Receive(const TBytes& Message, TSimMs Now) = 0;
    // What the party sends at Now, in order; called after every Receive and whenever NextWake has come.
    virtual std::vector<TBytes> Advance(TSimMs Now) = 0;
    // When Advance next has something to do (SimNever: only when a message arrives).
    virtual TSimMs NextWake() const = 0;
    // One message this party sent has left its port (all of its bytes are on the wire).
    virtual void Left(TSimMs Now) { Q_UNUSED(Now); }
};
