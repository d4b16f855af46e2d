/*
 * Builds on TStandardTarget: INQUIRY and TEST UNIT READY get the standard answers, and every other
 * command gets status 0x08 with no data or sense.
 */
#include "tests/peers/scsi/BusyTarget.h"

#include "tests/peers/scsi/SpcInquiry.h"

namespace ScsiPeers {

TBusyTarget::TBusyTarget()
    : TStandardTarget(ProcessorDevice, "BUSYCO", "ALWAYS BUSY", "0.1")
{
}

plat::TSimulatedScsiReply TBusyTarget::Other(std::span<const quint8>, std::span<const quint8>, std::size_t)
{
    plat::TSimulatedScsiReply Reply;
    Reply.Status = 0x08;
    return Reply;
}

}  // namespace ScsiPeers
