/*
 * Writes the picked segment, or the Range the command gave, as one file. A stereo document with
 * unlinked channels gives a mono file of one channel, and SegmentList's end entries are first set
 * for that channel.
 */
#include "engine/SegmentSaver.h"

#include "engine/DocumentState.h"

void ttseg::Save()
{
    BeginPasses(1);
    if (Range) {
        SaveRange(*Range);
        return;
    }
    const bool Stereo = ChannelCount == 2;
    // SegmentList's channel byte: 2 the left channel, 1 the right one (and mono, and linked stereo).
    const quint8 Tag = Stereo && SegmentOneChannel && FileLoaded ? 2 : 1;
    if (!Stereo || LinkedChannels)
        SetSegmentListEnds(Tag, 0, SampleDataLength);
    else
        SetSegmentListEnds(Tag, 2 * (2 - Tag), SampleDataLength - 2 * (Tag - 1));

    if (Stereo && !LinkedChannels) {
        // Example: SegmentStart 1003, SegmentEnd 2003, right channel: start (1000) + 2 = 1002,
        // length (1000 / 2) & ~1 = 500 bytes of that channel.
        const qint32 Start = (SegmentStart & ~3) + 2 * (2 - Tag);
        const qint32 Length = ((SegmentEnd - SegmentStart) / 2) & ~1;
        WriteFile(DerivedName(), Start, Length, 1);
    } else {
        WriteFile(DerivedName(), SegmentStart, SegmentEnd - SegmentStart, Stereo ? 3 : 1);
    }
}

void ttseg::SaveRange(const TRange& Part)
{
    if (ChannelCount != 2) {
        WriteFile(DerivedName(), Part.Start, Part.End - Part.Start, 1);
        return;
    }
    const qint32 Start = Part.Start & ~3;
    const qint32 Bytes = (Part.End & ~3) - Start;
    if (Part.ChannelMode != 1 && Part.ChannelMode != 2)
        WriteFile(DerivedName(), Start, Bytes, 3);
    else
        WriteFile(DerivedName(), Start + (Part.ChannelMode == 2 ? 2 : 0), Bytes / 2, 1);
}
