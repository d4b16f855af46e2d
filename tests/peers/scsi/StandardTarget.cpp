/*
 * Answers INQUIRY and TEST UNIT READY itself and passes every other command to the virtual Other.
 * Execute logs each command block under FLock before it answers, so Received and
 * ReceivedOperations can read the log from another thread. Derived peers change only Other and
 * TestUnitReadyStatus, since Execute is final.
 */
#include "tests/peers/scsi/StandardTarget.h"

#include "tests/peers/scsi/SpcInquiry.h"

#include <algorithm>

namespace ScsiPeers {

TStandardTarget::TStandardTarget(quint8 DeviceType, std::string Vendor, std::string Product, std::string Revision)
    : FInquiry(StandardInquiry(DeviceType, Vendor, Product, Revision))
{
}

plat::TSimulatedScsiReply TStandardTarget::Execute(std::span<const quint8> Cdb, std::span<const quint8> DataOut,
                                                   std::size_t DataInRoom)
{
    {
        std::lock_guard Guard(FLock);
        // The block is logged before dispatch, so empty and refused commands show up in Received
        // too; the lock is released before the answer is built.
        FReceived.emplace_back(Cdb.begin(), Cdb.end());
    }
    plat::TSimulatedScsiReply Reply;
    if (Cdb.empty())
        return Other(Cdb, DataOut, DataInRoom);
    if (Cdb[0] == Inquiry) {
        // At most the allocation length is returned: 256 gives all 36 bytes, 5 gives the first 5,
        // and a short block gives none.
        const std::size_t Length = std::min(InquiryAllocationLength(Cdb), FInquiry.size());
        Reply.DataIn.assign(FInquiry.begin(), FInquiry.begin() + static_cast<std::ptrdiff_t>(Length));
        return Reply;
    }
    if (Cdb[0] == TestUnitReady) {
        Reply.Status = TestUnitReadyStatus();
        return Reply;
    }
    return Other(Cdb, DataOut, DataInRoom);
}

plat::TSimulatedScsiReply TStandardTarget::Other(std::span<const quint8>, std::span<const quint8>, std::size_t)
{
    plat::TSimulatedScsiReply Reply;
    // CHECK CONDITION, with sense telling ILLEGAL REQUEST and an invalid operation code.
    Reply.Status = 0x02;
    Reply.Sense = FixedSense(IllegalRequest, InvalidOperationCode);
    return Reply;
}

quint8 TStandardTarget::TestUnitReadyStatus()
{
    return 0x00;
}

std::vector<std::vector<quint8>> TStandardTarget::Received() const
{
    std::lock_guard Guard(FLock);
    return FReceived;
}

std::vector<quint8> TStandardTarget::ReceivedOperations() const
{
    std::lock_guard Guard(FLock);
    std::vector<quint8> Operations;
    for (const std::vector<quint8>& Cdb : FReceived)
        Operations.push_back(Cdb.empty() ? 0xFF : Cdb[0]);
    return Operations;
}

}  // namespace ScsiPeers
