/*
 * Writes the loop region as one file, with start and length taken down to multiples of 4.
 */
#include "engine/RegionSaver.h"

#include "engine/DocumentState.h"

void ttsregion::Save()
{
    BeginPasses(1);
    const qint32 Start = qint32(LoopStart & ~3u);
    const qint32 Length = qint32((LoopEnd - LoopStart) & ~3u);
    WriteFile(DerivedName(), Start, Length, ChannelCount == 2 ? 3 : 1);
}
