#pragma once
// A processor device that identifies itself but answers every other command with BUSY status.

#include "tests/peers/scsi/StandardTarget.h"

namespace ScsiPeers {

class TBusyTarget : public TStandardTarget {
public:
    TBusyTarget();

protected:
    plat::TSimulatedScsiReply Other(std::span<const quint8> Cdb, std::span<const quint8> DataOut,
                                    std::size_t DataInRoom) override;
};

}  // namespace ScsiPeers
