/*
 * Builds on TStandardTarget: any command other than INQUIRY and TEST UNIT READY is answered with
 * data filling the whole room the initiator gave.
 */
#include "tests/peers/scsi/RecordingDisk.h"

#include "tests/peers/scsi/SpcInquiry.h"

namespace ScsiPeers {

TRecordingDisk::TRecordingDisk()
    : TStandardTarget(DirectAccessDevice, "ACME", "SCRATCH DISK", "1.00")
{
}

plat::TSimulatedScsiReply TRecordingDisk::Other(std::span<const quint8>, std::span<const quint8>,
                                                std::size_t DataInRoom)
{
    plat::TSimulatedScsiReply Reply;
    // Every data byte is 0xE5, whatever the command asked for; the status is left as the reply's
    // default.
    Reply.DataIn.assign(DataInRoom, 0xE5);
    return Reply;
}

}  // namespace ScsiPeers
