#pragma once
// A SCSI target on the simulated bus that answers INQUIRY with its standard data and TEST UNIT READY
// with GOOD (or the status a derived peer gives), and keeps the command block of every command it
// receives. Derived peers (simulated samplers) answer the other commands in Other.
//
// Execute runs on the command layer's worker; Received() may be read from any thread.

#include "platform/aspi/SimulatedScsiBus.h"

#include <mutex>
#include <string>
#include <vector>

namespace ScsiPeers {

class TStandardTarget : public plat::TSimulatedScsiTarget {
public:
    TStandardTarget(quint8 DeviceType, std::string Vendor, std::string Product, std::string Revision);

    plat::TSimulatedScsiReply Execute(std::span<const quint8> Cdb, std::span<const quint8> DataOut,
                                      std::size_t DataInRoom) final;

    // The command blocks received so far, in order.
    std::vector<std::vector<quint8>> Received() const;
    // The operation codes received so far, in order.
    std::vector<quint8> ReceivedOperations() const;

protected:
    // Any command but INQUIRY and TEST UNIT READY. This one refuses it: CHECK CONDITION, ILLEGAL
    // REQUEST, invalid operation code.
    virtual plat::TSimulatedScsiReply Other(std::span<const quint8> Cdb, std::span<const quint8> DataOut,
                                            std::size_t DataInRoom);
    // The status TEST UNIT READY answers with. This one: GOOD.
    virtual quint8 TestUnitReadyStatus();

private:
    std::vector<quint8> FInquiry;
    mutable std::mutex FLock;
    std::vector<std::vector<quint8>> FReceived;  // guarded by FLock
};

}  // namespace ScsiPeers
