#pragma once
// The simulated SCSI bus: the back end of the command layer under QUORVEL_SCSI=sim. Tests and
// simulated samplers (tests/peers) set it up; the layer reaches a target only through Execute, with
// the bytes of the command block and of the data, as a real bus would.
//
// A target is attached at (adapter, target id). Execute runs on the layer's worker thread, one command
// at a time over the whole bus; a target keeps whatever state it needs and guards what tests read from
// other threads. A target id with nothing attached does not answer selection (the command fails with
// AspiAdapterSelectionTimeout at once).
//
// The set-up calls may be made from any thread at any time; a command already started keeps the target
// it found.

#include <QString>
#include <QtGlobal>

#include <memory>
#include <span>
#include <vector>

namespace plat {

struct TSimulatedScsiReply {
    quint8 Status = 0;             // SCSI status byte (0 good, 2 check condition, 8 busy)
    std::vector<quint8> DataIn;    // the bus moves at most the initiator's room, the rest is lost
    std::vector<quint8> Sense;     // sense data for a check condition
    bool Silent = false;           // the target never ends the command: the layer's time-out does
};

class TSimulatedScsiTarget {
public:
    virtual ~TSimulatedScsiTarget() = default;
    // One command. Cdb holds the whole command block; DataOut the bytes sent with it (empty for data
    // in); DataInRoom the bytes the initiator has room for (0 for data out).
    virtual TSimulatedScsiReply Execute(std::span<const quint8> Cdb, std::span<const quint8> DataOut,
                                        std::size_t DataInRoom) = 0;
};

namespace SimulatedScsiBus {

// Adds a host adapter (its identifier as the adapter inquiry shows it) and returns its index.
int AddAdapter(const QString& Identifier);
// Puts Target at (Adapter, Id), replacing what was there; nullptr empties the place. The adapter must
// have been added.
void Attach(int Adapter, int Id, std::shared_ptr<TSimulatedScsiTarget> Target);
// Removes every adapter and target.
void Reset();

}  // namespace SimulatedScsiBus

}  // namespace plat
