/*
 * Turns the Linux sg driver's nodes into numbered adapters and targets and runs each command as
 * one SG_IO call. Nodes reads the sysfs class folder and sorts the nodes by address, AdapterPairs
 * folds them into adapter pairs, and FindNode maps an adapter index back to a node. Execute
 * resolves the node, opens its device file, builds the sg header from the command, and then turns
 * the driver's host, driver and target status into an outcome. The object keeps only the two root
 * paths, so every call sees the current sysfs tree.
 */
#include "platform/aspi/ScsiGenericBackend.h"

#include "platform/aspi/AspiRequests.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <scsi/sg.h>
#include <sys/ioctl.h>
#include <unistd.h>

namespace plat::aspi {

namespace {

// Host status values of the sg driver that have an adapter status of their own.
constexpr int HostNoConnect = 0x01;
constexpr int HostTimeOut = 0x03;
constexpr int DriverTimeOut = 0x06;

// "h:c:t:l" with four decimal numbers, nothing else.
bool ParseAddress(const QString& Text, TScsiGenericBackend::TNode& Node)
{
    const QStringList Parts = Text.split(':');
    if (Parts.size() != 4)
        return false;
    int Values[4];
    for (int I = 0; I < 4; ++I) {
        bool Ok = false;
        Values[I] = Parts[I].toInt(&Ok, 10);
        // The first-character digit check rejects text such as "+1" that toInt alone would take,
        // so only plain decimal numbers pass.
        if (!Ok || Values[I] < 0 || Parts[I].isEmpty() || !Parts[I][0].isDigit())
            return false;
    }
    Node.Host = Values[0];
    Node.Channel = Values[1];
    Node.Target = Values[2];
    Node.Lun = Values[3];
    return true;
}

// The (host, channel) pairs of sorted nodes, in order, each once.
std::vector<std::pair<int, int>> AdapterPairs(const std::vector<TScsiGenericBackend::TNode>& Nodes)
{
    std::vector<std::pair<int, int>> Result;
    for (const TScsiGenericBackend::TNode& Node : Nodes) {
        const std::pair<int, int> Pair{Node.Host, Node.Channel};
        // Only adjacent duplicates are dropped, which works because Nodes returns the nodes
        // sorted. For nodes at 0:0:0:0, 0:0:1:0 and 2:0:0:0 the result is (0,0),(2,0), so adapter
        // 1 is host 2.
        if (Result.empty() || Result.back() != Pair)
            Result.push_back(Pair);
    }
    return Result;
}

}  // namespace

TScsiGenericBackend::TScsiGenericBackend(QString Sys, QString Dev)
    : FSys(std::move(Sys))
    , FDev(std::move(Dev))
{
}

bool TScsiGenericBackend::Present(const QString& Sys)
{
    return QFileInfo(Sys + "/class/scsi_generic").isDir();
}

std::vector<TScsiGenericBackend::TNode> TScsiGenericBackend::Nodes() const
{
    std::vector<TNode> Result;
    const QDir Class(FSys + "/class/scsi_generic");
    for (const QString& Name : Class.entryList(QDir::Dirs | QDir::NoDotAndDotDot | QDir::System)) {
        // The "device" link resolves to a folder named by the address, such as "2:0:1:0". A link
        // that cannot be resolved gives an empty path, and that node is skipped.
        const QString Device = QFileInfo(Class.filePath(Name) + "/device").canonicalFilePath();
        TNode Node;
        Node.Name = Name;
        if (!Device.isEmpty() && ParseAddress(QFileInfo(Device).fileName(), Node))
            Result.push_back(Node);
    }
    // Sorting by host, then channel, then target and lun gives the ascending adapter numbering,
    // and AdapterPairs depends on it.
    std::sort(Result.begin(), Result.end(), [](const TNode& A, const TNode& B) {
        return std::tie(A.Host, A.Channel, A.Target, A.Lun) < std::tie(B.Host, B.Channel, B.Target, B.Lun);
    });
    return Result;
}

std::vector<std::pair<int, int>> TScsiGenericBackend::Adapters() const
{
    return AdapterPairs(Nodes());
}

int TScsiGenericBackend::AdapterCount()
{
    // Pairs beyond the 255th are not counted, and Execute reports AspiStatusInvalidAdapter for
    // them.
    return static_cast<int>(std::min<std::size_t>(Adapters().size(), 255));
}

QString TScsiGenericBackend::AdapterIdentifier(int Adapter)
{
    const auto List = Adapters();
    if (Adapter < 0 || Adapter >= static_cast<int>(List.size()))
        return {};
    const int Host = List[Adapter].first;
    QFile File(FSys + "/class/scsi_host/host" + QString::number(Host) + "/proc_name");
    QString Name;
    if (File.open(QIODevice::ReadOnly))
        Name = QString::fromLatin1(File.read(64)).simplified();
    if (Name.isEmpty())
        Name = "host" + QString::number(Host);
    return Name;
}

bool TScsiGenericBackend::FindNode(int Adapter, int Target, int Lun, TNode& Found) const
{
    const std::vector<TNode> All = Nodes();
    // The pairs come from the same node list that is searched, so the adapter index and the node
    // stay consistent even if sysfs changes between reads.
    const std::vector<std::pair<int, int>> List = AdapterPairs(All);
    if (Adapter < 0 || Adapter >= static_cast<int>(List.size()))
        return false;
    for (const TNode& Node : All) {
        if (std::pair{Node.Host, Node.Channel} == List[Adapter] && Node.Target == Target && Node.Lun == Lun) {
            Found = Node;
            return true;
        }
    }
    return false;
}

std::string TScsiGenericBackend::TargetIdentity(int Adapter, int Target, int Lun)
{
    TNode Node;
    if (!FindNode(Adapter, Target, Lun, Node))
        return {};
    // For example "sg3 2:0:1:0". The text changes when a different sg node or address takes the
    // place.
    return QString("%1 %2:%3:%4:%5").arg(Node.Name).arg(Node.Host).arg(Node.Channel).arg(Node.Target).arg(Node.Lun)
        .toStdString();
}

TScsiOutcome TScsiGenericBackend::Execute(const TScsiCommand& Command)
{
    TScsiOutcome Outcome;
    TNode Node;
    // This is checked before the node lookup, so an index past the counted adapters reports an
    // invalid adapter rather than a missing device.
    if (Command.Adapter >= AdapterCount()) {
        Outcome.Status = AspiStatusInvalidAdapter;
        return Outcome;
    }
    if (!FindNode(Command.Adapter, Command.Target, Command.Lun, Node)) {
        Outcome.Status = AspiStatusNoDevice;
        Outcome.AdapterStatus = AspiAdapterSelectionTimeout;
        return Outcome;
    }
    const QByteArray Path = QFile::encodeName(FDev + "/" + Node.Name);
    // O_CLOEXEC keeps the handle out of any child process. The handle is opened per command and
    // closed right after the ioctl.
    const int Handle = ::open(Path.constData(), O_RDWR | O_NONBLOCK | O_CLOEXEC);
    if (Handle < 0) {
        const int Error = errno;
        // A vanished device maps to NoDevice, and any other error maps to a general error. Both
        // cases report an adapter failure.
        Outcome.Status = (Error == ENOENT || Error == ENXIO || Error == ENODEV) ? AspiStatusNoDevice : AspiStatusError;
        Outcome.AdapterStatus = AspiAdapterFailure;
        return Outcome;
    }

    // cmdp takes a non-const pointer, so the block is copied out of the const command.
    std::array<quint8, 16> Cdb = Command.Cdb;
    std::array<quint8, 16> Sense{};
    sg_io_hdr_t Header{};
    Header.interface_id = 'S';
    Header.cmd_len = static_cast<unsigned char>(Command.CdbLength);
    Header.cmdp = Cdb.data();
    // The sense room is capped at the 16-byte local buffer: a SenseLength of 14 gives 14, and 32
    // gives 16.
    Header.mx_sb_len = static_cast<unsigned char>(std::min<int>(Command.SenseLength, Sense.size()));
    Header.sbp = Sense.data();
    // The sg time-out is in milliseconds. A zero time-out becomes 1, and huge values are held to
    // 31 bits.
    Header.timeout = static_cast<unsigned int>(std::clamp<long long>(Command.Timeout.count(), 1, 0x7FFFFFFF));
    switch (Command.Direction) {
    case TDirection::In:
        Header.dxfer_direction = SG_DXFER_FROM_DEV;
        Header.dxferp = Command.DataIn.data();
        Header.dxfer_len = static_cast<unsigned int>(Command.DataIn.size());
        break;
    case TDirection::Out:
        Header.dxfer_direction = SG_DXFER_TO_DEV;
        // The driver only reads from this buffer.
        Header.dxferp = const_cast<quint8*>(Command.DataOut.data());
        Header.dxfer_len = static_cast<unsigned int>(Command.DataOut.size());
        break;
    case TDirection::None:
        Header.dxfer_direction = SG_DXFER_NONE;
        break;
    }
    // A transfer with no bytes, such as In with an empty DataIn, is sent as no-data with no
    // buffer.
    if (Header.dxfer_len == 0) {
        Header.dxfer_direction = SG_DXFER_NONE;
        Header.dxferp = nullptr;
    }

    const int Result = ::ioctl(Handle, SG_IO, &Header);
    // errno is saved before close can overwrite it.
    const int Error = errno;
    ::close(Handle);
    if (Result < 0) {
        Outcome.Status = (Error == ENOENT || Error == ENXIO || Error == ENODEV) ? AspiStatusNoDevice : AspiStatusError;
        Outcome.AdapterStatus = AspiAdapterFailure;
        return Outcome;
    }

    Outcome.TargetStatus = Header.status;
    // A time-out wins over the other host or driver errors. The driver code sits in the low four
    // bits of driver_status. With no error, AdapterStatus stays 0.
    if (Header.host_status == HostTimeOut || (Header.driver_status & 0x0F) == DriverTimeOut)
        Outcome.AdapterStatus = AspiAdapterTimeout;
    else if (Header.host_status == HostNoConnect)
        Outcome.AdapterStatus = AspiAdapterSelectionTimeout;
    else if (Header.host_status != 0 || Header.driver_status != 0)
        Outcome.AdapterStatus = AspiAdapterFailure;
    const int SenseCount = std::min<int>(Header.sb_len_wr, Header.mx_sb_len);
    std::copy_n(Sense.begin(), SenseCount, Outcome.Sense.begin());
    // resid is clamped into the transfer length. With dxfer_len 36 and resid 8, 28 bytes are
    // reported; a negative resid counts as a full transfer.
    const int Residue = std::clamp<int>(Header.resid, 0, static_cast<int>(Header.dxfer_len));
    Outcome.Transferred = Header.dxfer_len - static_cast<unsigned int>(Residue);
    // Any non-zero status, including a check condition with its sense copied above, makes the
    // outcome an error.
    const bool Clean = Header.status == 0 && Header.masked_status == 0 && Header.host_status == 0
                       && Header.driver_status == 0 && (Header.info & SG_INFO_OK_MASK) == SG_INFO_OK;
    Outcome.Status = Clean ? AspiStatusCompleted : AspiStatusError;
    return Outcome;
}

}  // namespace plat::aspi
