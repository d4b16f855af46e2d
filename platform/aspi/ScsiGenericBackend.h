#pragma once
// The Linux SCSI generic bus: the sg driver's nodes as ASPI adapters and targets.
//
// Adapters are the distinct (host, channel) pairs of the nodes listed under <Sys>/class/scsi_generic
// (each node's "device" link ends in "host:channel:target:lun"), numbered in ascending order; an
// adapter's identifier is <Sys>/class/scsi_host/host<n>/proc_name. The sysfs tree is read afresh at
// every call, so a device plugged in or out is seen at the next command. A command opens
// <Dev>/<node>, runs one SG_IO with the command's time-out and closes the node again.

#include "platform/aspi/ScsiBackend.h"

#include <vector>

namespace plat::aspi {

class TScsiGenericBackend final : public TScsiBackend {
public:
    explicit TScsiGenericBackend(QString Sys = "/sys", QString Dev = "/dev");

    // True when the sg driver's class folder exists.
    static bool Present(const QString& Sys = "/sys");

    int AdapterCount() override;
    QString AdapterIdentifier(int Adapter) override;
    std::string TargetIdentity(int Adapter, int Target, int Lun) override;
    TScsiOutcome Execute(const TScsiCommand& Command) override;

    struct TNode {
        QString Name;  // "sg3"
        int Host = 0, Channel = 0, Target = 0, Lun = 0;
    };
    // Every node whose address could be read, sorted by address.
    std::vector<TNode> Nodes() const;
    // The (host, channel) pairs in adapter order.
    std::vector<std::pair<int, int>> Adapters() const;

private:
    // The node at (Adapter, Target, Lun), or none.
    bool FindNode(int Adapter, int Target, int Lun, TNode& Found) const;

    QString FSys;
    QString FDev;
};

}  // namespace plat::aspi
