/*
 * Previews a range of CD frames. Play checks the range against a drive it opens by name, opens the
 * wave output, and starts Read on a thread. Read opens its own drive and writes the range to the
 * output block by block. Stop sets FStop, stops the output so a waiting write returns, joins the
 * thread and closes the output.
 */
#include "effects/CdPreview.h"

#include "platform/cdrom/CdDrive.h"
#include "platform/cdrom/CdExtraction.h"

#include <QByteArray>

#include <algorithm>

namespace {

constexpr qint32 ReadFrames = 7;        // a block of the output: 7 frames, 0.09 s
// Used as both the output's block size and the reader's buffer size.
constexpr quint32 OutputBlock = ReadFrames * plat::CdFrameBytes;

std::unique_ptr<plat::TCdDrive> OpenDrive(const QString& Device)
{
    for (const plat::TCdDriveInfo& Info : plat::ListCdDrives()) {
        if (Info.Device == Device)
            return plat::TCdDrive::Open(Info);
    }
    return nullptr;
}

}  // namespace

TCdPreview::~TCdPreview()
{
    Stop();
}

bool TCdPreview::Play(const QString& Device, qint32 First, qint32 Last, int WaveDevice)
{
    // Any earlier reader is joined first; assigning to a std::thread that is still joinable would
    // end the program.
    Stop();
    std::unique_ptr<plat::TCdDrive> Drive = OpenDrive(Device);
    if (Drive == nullptr || First < 0 || Last < First || Last >= Drive->LeadOut())
        return false;
    // The drive used for the check is closed; the reader opens its own.
    Drive.reset();
    if (FOutput.Open(WaveDevice, 2, OutputBlock, 16, 44100) != 0) {
        FOutput.Close();
        return false;
    }
    FStop = false;
    FReading = true;
    FReader = std::thread([this, Device, First, Last] { Read(Device, First, Last); });
    return true;
}

void TCdPreview::Stop()
{
    FStop = true;
    // Stopping the output first releases a Write blocked in the reader, so the join can finish.
    if (FOutput.DeviceOpen())
        FOutput.Stop();
    if (FReader.joinable())
        FReader.join();
    FOutput.Close();
    FReading = false;
}

bool TCdPreview::Playing() const
{
    return FReading;
}

void TCdPreview::Read(const QString& Device, qint32 First, qint32 Last)
{
    const std::unique_ptr<plat::TCdDrive> Drive = OpenDrive(Device);
    QByteArray Block(OutputBlock, '\0');
    for (qint32 Frame = First; Drive != nullptr && Frame <= Last && !FStop;) {
        // The last read may be short: for 0..9, the reads are 7 frames and then 3.
        const qint32 Count = std::min(ReadFrames, Last - Frame + 1);
        if (!Drive->ReadAudio(Frame, Count, Block.data()))
            break;
        FOutput.Write(Block.constData(), Count * plat::CdFrameBytes);
        Frame += Count;
    }
    // Reached on every way out, including a drive that could not be opened.
    FReading = false;
}
