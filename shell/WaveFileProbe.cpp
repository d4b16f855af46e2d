/*
 * Checks a sound file before it is loaded. It records whether the file is read-only, reads the
 * file's layout, and shows the format and size in the open dialog while that dialog is showing. It
 * accepts only PCM with 8 or 16 bits that the format reader also takes. A missing file gives
 * prUnsupported; a layout that cannot be read gives prUnreadable.
 */
#include "shell/WaveFileProbe.h"

#include "engine/SoundFileLayout.h"
#include "engine/WavParser.h"
#include "platform/files/Files.h"
#include "shell/OpenDialogHost.h"

#include <QLabel>

bool FileReadOnly = false;

namespace {

// What the program can load (and so play): PCM with 8 or 16 bits that the reader accepts.
bool CanLoad(const QString& Name, const TWaveFormatRecord& Format)
{
    // Format tag 1 is PCM.
    if (Format.FormatTag != 1 || (Format.BitsPerSample != 8 && Format.BitsPerSample != 16))
        return false;
    try {
        // Only whether this throws matters; the format it returns is discarded.
        ReadSoundFormat(Name);
        return true;
    } catch (...) {
        return false;
    }
}

void ShowInOpenDialog(const TSoundFileLayout& File)
{
    if (OdForm == nullptr || !OdForm->DialogShowing())
        return;
    const TWaveFormatRecord& Format = File.Format;
    OdForm->FormatLabel->setText(QString::number(Format.SamplesPerSec) + QStringLiteral("hz / ")
                            + QString::number(Format.BitsPerSample) + QStringLiteral(" bit / ")
                            + (Format.Channels == 1 ? QStringLiteral("mono") : QStringLiteral("stereo")));
    // Integer division: 1536 data bytes show as "1 kb", and fewer than 1024 show as "0 kb".
    OdForm->SizeLabel->setText(QString::number(File.DataBytes / 1024) + QStringLiteral(" kb"));
}

}  // namespace

TProbeResult ProbeWaveFile(const QString& Name)
{
    if (!plat::FileExists(Name))
        return prUnsupported;
    // Set before the layout is read, so it also holds for an unreadable file; for a missing file
    // the earlier value stays.
    FileReadOnly = plat::IsReadOnly(Name);
    TSoundFileLayout File;
    try {
        File = ReadSoundFileLayout(Name);
    } catch (...) {
        return prUnreadable;
    }
    // Shown before the load check, so the read-outs also appear for a file that is rejected as
    // unsupported.
    ShowInOpenDialog(File);
    return CanLoad(Name, File.Format) ? prAcceptable : prUnsupported;
}
