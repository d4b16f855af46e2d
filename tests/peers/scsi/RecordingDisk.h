#pragma once
// A direct-access device (a disk) on the simulated bus. It accepts every command with GOOD status,
// as a disk would accept a write, and keeps every command block it receives, so a test can show what
// reached it.

#include "tests/peers/scsi/StandardTarget.h"

namespace ScsiPeers {

class TRecordingDisk : public TStandardTarget {
public:
    TRecordingDisk();

protected:
    plat::TSimulatedScsiReply Other(std::span<const quint8> Cdb, std::span<const quint8> DataOut,
                                    std::size_t DataInRoom) override;
};

}  // namespace ScsiPeers
