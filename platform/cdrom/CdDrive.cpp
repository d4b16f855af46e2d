#include "platform/cdrom/CdDrive.h"

#include <QFile>
#include <QFileInfo>
#include <QStringList>

#include <cdio/cdio.h>
#include <cdio/logging.h>
#include <cdio/paranoia/cdda.h>
#include <cdio/paranoia/paranoia.h>

#include <algorithm>
#include <cstring>
#include <map>
#include <mutex>

namespace plat {

namespace {

constexpr int FrameBytes = CDIO_CD_FRAMESIZE_RAW;
// Verified reads retry a frame this often before they give it up.
constexpr int VerifyRetries = 5;

void QuietLibrary()
{
    static std::once_flag Once;
    std::call_once(Once, [] { cdio_loglevel_default = CDIO_LOG_ERROR; });
}

QString FieldText(const char* Text)
{
    return QString::fromLatin1(Text).trimmed();
}

std::vector<std::pair<qint32, qint32>> BadRangesFromEnvironment()
{
    std::vector<std::pair<qint32, qint32>> Ranges;
    const QString Listed = qEnvironmentVariable("QUORVEL_CD_BAD_SECTORS");
    for (const QString& Item : Listed.split(QLatin1Char(','), Qt::SkipEmptyParts)) {
        const QStringList Ends = Item.trimmed().split(QLatin1Char('-'));
        bool FirstOk = false;
        bool LastOk = Ends.size() == 1;
        const qint32 First = Ends.value(0).toInt(&FirstOk);
        const qint32 Last = Ends.size() == 2 ? Ends[1].toInt(&LastOk) : First;
        if (FirstOk && LastOk && Ends.size() <= 2 && First <= Last)
            Ranges.emplace_back(First, Last);
    }
    return Ranges;
}

// Paranoia's read function carries no context: the opened drives are found by their paranoia drive.
std::mutex HookLock;
std::map<const cdrom_drive_s*, TCdDrive*>& HookedDrives()
{
    static std::map<const cdrom_drive_s*, TCdDrive*> Drives;
    return Drives;
}

// Verified reads report a frame given up through a callback without context; the read in progress on
// this thread notes it. (Read errors of the read-ahead are reported too but do not count: the frames
// asked for may still be verified.)
thread_local bool VerifyFailed = false;

void VerifyCallback(long, paranoia_cb_mode_t Mode)
{
    if (Mode == PARANOIA_CB_SKIP)
        VerifyFailed = true;
}

}  // namespace

std::vector<TCdDriveInfo> ListCdDrives()
{
    QuietLibrary();
    std::vector<TCdDriveInfo> Drives;
    if (char** Devices = cdio_get_devices(DRIVER_DEVICE)) {
        for (char** Device = Devices; *Device != nullptr; ++Device) {
            TCdDriveInfo Info;
            Info.Device = QFile::decodeName(*Device);
            if (CdIo_t* Cdio = cdio_open(*Device, DRIVER_DEVICE)) {
                cdio_hwinfo_t Hw{};
                if (cdio_get_hwinfo(Cdio, &Hw)) {
                    Info.Vendor = FieldText(Hw.psz_vendor);
                    Info.Product = FieldText(Hw.psz_model);
                    Info.Revision = FieldText(Hw.psz_revision);
                }
                cdio_destroy(Cdio);
            }
            Drives.push_back(Info);
        }
        cdio_free_device_list(Devices);
    }
    const QString Images = qEnvironmentVariable("QUORVEL_CD_IMAGES");
    for (const QString& Cue : Images.split(QLatin1Char(':'), Qt::SkipEmptyParts)) {
        TCdDriveInfo Info;
        Info.Device = Cue;
        Info.Image = true;
        Info.Vendor = QStringLiteral("Image");
        Info.Product = QFileInfo(Cue).completeBaseName().left(16);
        Info.Revision = QStringLiteral("CUE");
        Drives.push_back(Info);
    }
    return Drives;
}

std::unique_ptr<TCdDrive> TCdDrive::Open(const TCdDriveInfo& Info)
{
    QuietLibrary();
    std::unique_ptr<TCdDrive> Drive(new TCdDrive);
    Drive->FInfo = Info;
    const QByteArray Name = QFile::encodeName(Info.Device);
    if (Info.Image) {
        if (!QFileInfo(Info.Device).isFile())
            return nullptr;
        Drive->FCdio = cdio_open(Name.constData(), DRIVER_BINCUE);
        Drive->FBadRanges = BadRangesFromEnvironment();
    } else {
        Drive->FCdio = cdio_open(Name.constData(), DRIVER_DEVICE);
    }
    if (Drive->FCdio == nullptr)
        return nullptr;
    Drive->ReadToc();
    return Drive;
}

TCdDrive::~TCdDrive()
{
    if (FParanoia != nullptr)
        cdio_paranoia_free(FParanoia);
    if (FParanoiaDrive != nullptr) {
        {
            std::lock_guard<std::mutex> Guard(HookLock);
            HookedDrives().erase(FParanoiaDrive);
        }
        cdio_cddap_close_no_free_cdio(FParanoiaDrive);
    }
    if (FCdio != nullptr)
        cdio_destroy(FCdio);
}

bool TCdDrive::ReadToc()
{
    FTracks.clear();
    FLeadOut = 0;
    const track_t First = cdio_get_first_track_num(FCdio);
    const track_t Count = cdio_get_num_tracks(FCdio);
    if (First == CDIO_INVALID_TRACK || Count == CDIO_INVALID_TRACK || Count == 0)
        return false;
    const lsn_t LeadOut = cdio_get_track_lsn(FCdio, CDIO_CDROM_LEADOUT_TRACK);
    if (LeadOut == CDIO_INVALID_LSN || LeadOut <= 0)
        return false;
    std::vector<TCdTrack> Tracks;
    for (int N = First; N < First + Count && N < CDIO_CDROM_LEADOUT_TRACK; ++N) {
        const lsn_t Start = cdio_get_track_lsn(FCdio, track_t(N));
        if (Start == CDIO_INVALID_LSN || Start < 0 || Start >= LeadOut)
            return false;
        if (!Tracks.empty() && Start <= Tracks.back().Start)
            return false;
        Tracks.push_back({N, Start, cdio_get_track_format(FCdio, track_t(N)) == TRACK_FORMAT_AUDIO});
    }
    FTracks = std::move(Tracks);
    FLeadOut = LeadOut;
    return true;
}

bool TCdDrive::Readable(qint32 First, qint32 Count) const
{
    if (Count <= 0 || First < 0 || First > FLeadOut - Count)
        return false;
    const qint32 Last = First + Count - 1;
    return std::none_of(FBadRanges.begin(), FBadRanges.end(),
                        [&](const auto& Bad) { return Bad.first <= Last && Bad.second >= First; });
}

bool TCdDrive::AllAudio(qint32 First, qint32 Count) const
{
    const qint32 End = First + Count;
    for (std::size_t I = 0; I < FTracks.size(); ++I) {
        const qint32 TrackEnd = I + 1 < FTracks.size() ? FTracks[I + 1].Start : FLeadOut;
        if (!FTracks[I].Audio && FTracks[I].Start < End && TrackEnd > First)
            return false;
    }
    return true;
}

bool TCdDrive::ReadAudio(qint32 First, qint32 Count, void* Buffer)
{
    if ((FInfo.Image && !Readable(First, Count)) || !AllAudio(First, Count))
        return false;
    return Count > 0 && cdio_read_audio_sectors(FCdio, Buffer, First, quint32(Count)) == DRIVER_OP_SUCCESS;
}

// The verifier reads ahead of the frames asked for; on image drives its reads come through here. A
// read that would pass the lead-out is cut short there (refused when it starts there); bad frames read
// as silence, which the verifier never hands out: a verified read that touches one fails beforehand.
// Buffer is null for the reads the verifier makes only to move the drive past its cache.
long TCdDrive::HookedRead(cdrom_drive_s* Paranoia, void* Buffer, qint32 First, long Count)
{
    TCdDrive* Drive = nullptr;
    {
        std::lock_guard<std::mutex> Guard(HookLock);
        const auto Found = HookedDrives().find(Paranoia);
        if (Found != HookedDrives().end())
            Drive = Found->second;
    }
    if (Drive == nullptr || Count <= 0 || First < 0 || First >= Drive->FLeadOut)
        return -1;
    Count = std::min<long>(Count, Drive->FLeadOut - First);
    const long Read = Drive->FPlainRead(Paranoia, Buffer, First, Count);
    if (Buffer == nullptr)
        return Read;
    for (long K = 0; K < Read; ++K) {
        if (!Drive->Readable(First + qint32(K), 1))
            std::memset(static_cast<char*>(Buffer) + K * FrameBytes, 0, FrameBytes);
    }
    return Read;
}

bool TCdDrive::OpenParanoia()
{
    if (FParanoia != nullptr)
        return true;
    FParanoiaDrive = cdio_cddap_identify_cdio(FCdio, CDDA_MESSAGE_FORGETIT, nullptr);
    if (FParanoiaDrive == nullptr)
        return false;
    if (cdio_cddap_open(FParanoiaDrive) != 0) {
        cdio_cddap_close_no_free_cdio(FParanoiaDrive);
        FParanoiaDrive = nullptr;
        return false;
    }
    if (FInfo.Image) {
        FPlainRead = FParanoiaDrive->read_audio;
        {
            std::lock_guard<std::mutex> Guard(HookLock);
            HookedDrives()[FParanoiaDrive] = this;
        }
        FParanoiaDrive->read_audio = &TCdDrive::HookedRead;
    }
    FParanoia = cdio_paranoia_init(FParanoiaDrive);
    if (FParanoia == nullptr)
        return false;
    // Full verification; a frame that cannot be read is given up after the retries, so that the
    // caller learns of it instead of waiting for ever.
    cdio_paranoia_modeset(FParanoia, PARANOIA_MODE_FULL ^ PARANOIA_MODE_NEVERSKIP);
    FNextVerified = -1;
    return true;
}

bool TCdDrive::ReadAudioVerified(qint32 First, qint32 Count, void* Buffer)
{
    if (!Readable(First, Count) || !AllAudio(First, Count) || !OpenParanoia())
        return false;
    if (First != FNextVerified)
        cdio_paranoia_seek(FParanoia, First, SEEK_SET);
    FNextVerified = -1;
    VerifyFailed = false;
    auto* Out = static_cast<char*>(Buffer);
    for (qint32 K = 0; K < Count; ++K) {
        const int16_t* Frame = cdio_paranoia_read_limited(FParanoia, VerifyCallback, VerifyRetries);
        if (Frame == nullptr || VerifyFailed)
            return false;
        std::memcpy(Out + qsizetype(K) * FrameBytes, Frame, FrameBytes);
    }
    FNextVerified = First + Count;
    return true;
}

}  // namespace plat
