/*
 * Saves the segment of SegmentChannel under view column SaveSegmentIndex. It maps the column to a
 * store position, finds the channel's boundaries on either side in SegmentList and records that
 * segment as selected and current.
 */
#include "engine/SelectedSegmentSaver.h"

#include "engine/DocumentState.h"

#include <algorithm>

void tsaveselseg::Save()
{
    const bool Linked = LinkedChannels;
    const bool Separate = ChannelCount == 2 && !Linked;
    const quint8 Channel = SegmentChannel;
    if (Separate)
        SetSegmentListEnds(Channel, 2 * (2 - Channel), SampleDataLength - 2 * (2 - Channel));
    else
        SetSegmentListEnds(Channel, 0, SampleDataLength);

    // Example: column 250 of 500, ViewLength 10000, ViewStart 2000 give X = 7000.
    const double X = ViewWidth > 0 ? double(SaveSegmentIndex) / ViewWidth * ViewLength + ViewStart : ViewStart;
    const qint32 EndEntry = SegmentListEndEntry();
    // The last boundary of the channel at or before X; the end entry starts no segment.
    qint32 First = EndEntry - 1;
    // Entry 0 ends the search, so a column before every boundary uses the start entry.
    while (First > 0 && !(SegmentList[First].Channel == Channel && SegmentList[First].Position <= X))
        --First;
    SelectedSegmentIndex = First + 1;
    CurrentSegmentIndex = First + 1;
    qint32 Last = First + 1;
    // The next entry of the same channel closes the segment, or else the end entry does.
    while (Last < EndEntry && SegmentList[Last].Channel != Channel)
        ++Last;

    qint32 Length = SegmentList[Last].Position - SegmentList[First].Position;
    if (!Linked)
        Length /= ChannelCount;
    BeginPasses(1);
    WriteFile(DerivedName(), SegmentList[First].Position, Length, Linked ? 3 : 1);
}
