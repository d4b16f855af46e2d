/*
 * Probes a file for the batch transfer, sorting it into missing, unreadable, unsupported or
 * loadable and keeping its parsed layout, which the send test and the channel byte count read.
 */
#include "sampler/BatchFileProbe.h"

#include "platform/files/Files.h"

TBatchFile ProbeBatchFile(const QString& Name)
{
    TBatchFile File;
    if (!plat::FileExists(Name))
        return File;
    try {
        File.Layout = ReadSoundFileLayout(Name);
    } catch (...) {
        File.Kind = TBatchFileKind::Unreadable;
        return File;
    }
    const TWaveFormatRecord& Format = File.Layout.Format;
    File.Kind = TBatchFileKind::Unsupported;
    // Only PCM of 8 or 16 bits gets the full format read, and only that read succeeding makes the
    // file Loadable.
    if (Format.FormatTag == 1 && (Format.BitsPerSample == 8 || Format.BitsPerSample == 16)) {
        try {
            ReadSoundFormat(Name);
            File.Kind = TBatchFileKind::Loadable;
        } catch (...) {
        }
    }
    return File;
}

bool IsSendableBatchFile(const TBatchFile& File)
{
    return File.Kind == TBatchFileKind::Loadable && File.Layout.Format.BitsPerSample == 16
        && BatchChannelBytes(File) >= 2;
}

quint32 BatchChannelBytes(const TBatchFile& File)
{
    const quint16 Channels = File.Layout.Format.Channels;
    if (Channels == 0)
        return 0;
    // Whole 16-bit frames only: 4,002 stereo data bytes give 1,000 frames, so 2,000 channel bytes.
    const quint32 Frames = File.Layout.DataBytes / (2u * Channels);
    return Frames * 2u;
}
