/*
 * Reads a disc's table of contents through the extraction handle and finds which drive, opened by
 * name, holds the same disc. ReadCdDisc reads the minute/second/frame table (with one retry), then
 * the block table and the CDDB identifier. It then compares that identifier with MciDiscId for
 * each candidate letter. MciDiscId rebuilds the identifier from the drive's track starts and
 * lead-out. TDriveChangeThread runs the whole sequence off the main thread.
 */
#include "effects/CdDiscReader.h"

#include "platform/cdrom/CdDrive.h"

#include <memory>
#include <utility>
#include <vector>

namespace {

constexpr int FramesPerSecond = plat::CdFramesPerSecond;

struct TMsf {
    int Minutes = 0;
    int Seconds = 0;
    int Frames = 0;
};

TMsf MsfOf(qint32 Frames)
{
    // At 75 frames a second, 4,500 frames give 1:00:00 and 80 give 0:01:05.
    return {Frames / (60 * FramesPerSecond), Frames / FramesPerSecond % 60, Frames % FramesPerSecond};
}

}  // namespace

quint32 MciDiscId(const QString& Letter)
{
    std::unique_ptr<plat::TCdDrive> Drive;
    for (const plat::TCdDriveInfo& Info : plat::ListCdDrives()) {
        if (Info.Device == Letter) {
            Drive = plat::TCdDrive::Open(Info);
            break;
        }
    }
    // No drive of that name, or a drive without tracks, gives 0.
    if (Drive == nullptr || Drive->Tracks().empty())
        return 0;
    const auto& Disc = Drive->Tracks();
    const int N = int(Disc.size());
    // Positions count from 0:02:00 before block 0; the last track's length is one frame short of the
    // lead-out, as a CD-audio device gives it.
    const auto Position = [&](int I) { return MsfOf(Disc[std::size_t(I)].Start + plat::CdMsfOffset); };
    const auto Length = [&](int I) {
        const qint32 End = I + 1 < N ? Disc[std::size_t(I) + 1].Start : Drive->LeadOut() - 1;
        return MsfOf(End - Disc[std::size_t(I)].Start);
    };
    const TMsf LastPosition = Position(N - 1);
    const TMsf LastLength = Length(N - 1);
    // The added frame restores the one that Length took off the last track.
    TMsf LeadOut{LastPosition.Minutes + LastLength.Minutes, LastPosition.Seconds + LastLength.Seconds,
                 LastPosition.Frames + LastLength.Frames + 1};
    // A frame count above 74 carries into the seconds; for example, 70 + 10 frames become 1 second
    // and 5 frames.
    while (LeadOut.Frames > 74) {
        ++LeadOut.Seconds;
        LeadOut.Frames -= FramesPerSecond;
    }
    while (LeadOut.Seconds >= 60) {
        ++LeadOut.Minutes;
        LeadOut.Seconds -= 60;
    }
    quint32 Sum = 0;
    // The CDDB checksum sums the digits of each track's start, taken in whole seconds.
    for (int I = 0; I < N; ++I)
        Sum += quint32(plat::CddbDigitSum(quint32(Position(I).Minutes * 60 + Position(I).Seconds)));
    const TMsf Start = Position(0);
    const quint32 Seconds = quint32((LeadOut.Minutes * 60 + LeadOut.Seconds) - (Start.Minutes * 60 + Start.Seconds));
    // The checksum modulo 255 goes into the top byte, the playing time in seconds is shifted up 8
    // bits, and the track count is in the low byte.
    return ((Sum % 255) << 24) ^ (Seconds << 8) ^ quint32(N);
}

TCdDisc ReadCdDisc(plat::HCDROM Handle, const QStringList& Letters)
{
    TCdDisc Disc;
    // The table is read with CDP_MSF at 1 into Msf, and later with it at 0 into Blocks.
    plat::ModifyCDParms(Handle, plat::CDP_MSF, 1);
    // An answer of 0 keeps the default of 75.
    if (const quint32 Frames = plat::QueryCDParms(Handle, plat::CDP_FRAMES_PER_SECOND))
        Disc.FramesPerSecond = Frames;
    Disc.Result = plat::ReadTOC(Handle, Disc.Msf);
    if (Disc.Result == plat::SS_ERR)
        Disc.Result = plat::ReadTOC(Handle, Disc.Msf);
    // When both reads fail, or the disc has no tracks, Blocks, DiscId and PreviewLetter keep their
    // defaults.
    if (Disc.Result == plat::SS_ERR || Disc.Msf.LastTrack == 0)
        return Disc;

    plat::ModifyCDParms(Handle, plat::CDP_MSF, 0);
    plat::ReadTOC(Handle, Disc.Blocks);
    // LastTrack + 3 words are handed to GetCDDBDiskID; only word 0 is kept.
    std::vector<quint32> Words(std::size_t(Disc.Msf.LastTrack) + 3);
    plat::GetCDDBDiskID(Handle, Words);
    Disc.DiscId = Words[0];
    for (const QString& Letter : Letters) {
        const quint32 Id = MciDiscId(Letter);
        // A nonzero identifier that does not match moves the search on to the next letter.
        if (Id == Disc.DiscId) {
            Disc.PreviewLetter = Letter;
            break;
        }
        if (Id == 0)
            break;
    }
    return Disc;
}

TDriveChangeThread::TDriveChangeThread(plat::HCDROM OldHandle, bool Open, const plat::TCDHandleParams& Params,
                                       QStringList Letters)
    : FOldHandle(OldHandle)
    , FOpen(Open)
    , FParams(Params)
    , FLetters(std::move(Letters))
{
}

void TDriveChangeThread::Execute()
{
    if (FOldHandle != 0)
        plat::CloseCDHandle(FOldHandle);
    // The old handle is closed before the new one is opened; with Open false, the disc is read
    // from handle 0.
    Handle = FOpen ? plat::GetCDHandle(FParams) : 0;
    Disc = ReadCdDisc(Handle, FLetters);
}
