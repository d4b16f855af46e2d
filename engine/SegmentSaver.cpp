#include "engine/SegmentSaver.h"

#include "engine/DocumentState.h"

void ttseg::Save()
{
    BeginPasses(1);
    const bool Stereo = ChannelCount == 2;
    // SegmentList's channel byte: 2 the left channel, 1 the right one (and mono, and linked stereo).
    const quint8 Tag = Stereo && SegmentOneChannel && FileLoaded ? 2 : 1;
    if (!Stereo || LinkedChannels)
        SetSegmentListEnds(Tag, 0, SampleDataLength);
    else
        SetSegmentListEnds(Tag, 2 * (2 - Tag), SampleDataLength - 2 * (Tag - 1));

    if (Stereo && !LinkedChannels) {
        const qint32 Start = (SegmentStart & ~3) + 2 * (2 - Tag);
        const qint32 Length = ((SegmentEnd - SegmentStart) / 2) & ~3;
        WriteFile(DerivedName(), Start, Length, 1);
    } else {
        WriteFile(DerivedName(), SegmentStart, SegmentEnd - SegmentStart, Stereo ? 3 : 1);
    }
}
