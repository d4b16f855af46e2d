/*
 * Shared work of the save threads. Name helpers split off a path's extension. Execute runs the
 * derived Save and gathers every file's WriteSplit failure into one flag, and the names of
 * completed files into a list. SaveDocument writes the whole document, linking a stereo document's
 * channels while it writes and unlinking them again afterwards.
 */
#include "engine/SaveThread.h"

#include "engine/DocumentState.h"
#include "engine/ProgressState.h"
#include "engine/WaveWriter.h"

#include <algorithm>

namespace {

// Index of the "." that starts the extension of Name's last path component, or -1.
qsizetype ExtensionDot(const QString& Name)
{
    const qsizetype ComponentStart = Name.lastIndexOf(QLatin1Char('/')) + 1;
    const qsizetype Dot = Name.lastIndexOf(QLatin1Char('.'));
    // Only '/' separates components, and a dot must lie after the component's first character:
    // "dir.x/name" and ".hidden" both give -1, while "a/b.wav" gives the dot before "wav".
    return Dot > ComponentStart ? Dot : -1;
}

}  // namespace

QString ExtensionOf(const QString& Name)
{
    const qsizetype Dot = ExtensionDot(Name);
    return Dot < 0 ? QString() : Name.mid(Dot);
}

QString WithoutExtension(const QString& Name)
{
    const qsizetype Dot = ExtensionDot(Name);
    return Dot < 0 ? Name : Name.left(Dot);
}

void SetSegmentListEnds(quint8 Channel, qint32 StartPosition, qint32 EndPosition)
{
    const auto EndEntry = size_t(SegmentListEndEntry());
    SegmentList[0].Channel = Channel;
    SegmentList[0].Position = StartPosition;
    SegmentList[EndEntry].Channel = Channel;
    SegmentList[EndEntry].Position = EndPosition;
}

// ---- TSaveThread -----------------------------------------------------------------------------------

void TSaveThread::Execute()
{
    // All results are cleared first so that they describe only this run.
    FFailed = false;
    FWritten.clear();
    WriteFailed = false;
    try {
        Save();
    } catch (...) {
        FFailed = true;
        WriteFailed = true;
        throw;
    }
    // WriteSplit resets WriteFailed for each file, so the flag is set again from the one that
    // gathered every file.
    WriteFailed = FFailed.load();
}

QString TSaveThread::TargetExtension() const
{
    if (SaveExtension.isEmpty())
        return ExtensionOf(FileName);
    // An extension given without its dot gets one, so "wav" and ".wav" both give ".wav".
    return SaveExtension.startsWith(QLatin1Char('.')) ? SaveExtension : QLatin1Char('.') + SaveExtension;
}

QString TSaveThread::DerivedName() const
{
    return WithoutExtension(FileName) + TargetExtension();
}

void TSaveThread::WriteFile(const QString& Name, qint32 Start, qint32 Length, int ChannelSel)
{
    // A negative length is written as an empty range.
    WriteSplit(Name, Start, std::max<qint32>(Length, 0), ChannelSel, 0);
    // A failed file marks the whole thread as failed without stopping later files; only complete
    // files are listed.
    if (WriteFailed)
        FFailed = true;
    else
        FWritten << Name;
}

void TSaveThread::BeginPasses(quint32 Count)
{
    ProcessProgress.PassCount = Count;
    ProcessProgress.PassIndex = 1;
}

// ---- TDocumentSaveThread ---------------------------------------------------------------------------

void TDocumentSaveThread::SaveDocument(const QString& Name)
{
    // The guard puts LinkedChannels back when SaveDocument leaves, including when WriteFile
    // throws.
    SavedLinkedChannels = LinkedChannels;
    struct TRestoreLink {
        bool Saved;
        ~TRestoreLink() { LinkedChannels = Saved; }
    } Restore{SavedLinkedChannels};

    BeginPasses(1);
    const bool Stereo = ChannelCount == 2;
    if (Stereo)
        LinkedChannels = true;
    WriteFile(Name, 0, SampleDataLength, Stereo ? 3 : 1);
}
