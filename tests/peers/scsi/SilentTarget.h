#pragma once
// A target that takes every command and never ends it (a hung device): only the initiator's time-out
// ends the command. Counts what it was given.

#include "platform/aspi/SimulatedScsiBus.h"

#include <atomic>

namespace ScsiPeers {

class TSilentTarget : public plat::TSimulatedScsiTarget {
public:
    plat::TSimulatedScsiReply Execute(std::span<const quint8>, std::span<const quint8>, std::size_t) override
    {
        ++FCommands;
        plat::TSimulatedScsiReply Reply;
        Reply.Silent = true;
        return Reply;
    }
    int Commands() const { return FCommands; }

private:
    std::atomic<int> FCommands{0};
};

}  // namespace ScsiPeers
