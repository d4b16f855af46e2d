#pragma once
// Channel conversion of the whole document: a mono sound becomes stereo with both channels equal; a
// stereo sound becomes mono from its left channel (ProcessParameter 0), its right channel (1) or the
// mix L div 2 + R div 2 (2). The undo copy is the whole sound; undo kind 2, progress message 15.
//
// Cancel is honoured during the undo copy only: once samples move, the conversion runs to its end, as
// a half-converted sound has no format that describes it. At the end it sets SampleDataLength,
// ChannelCount, BytesPerSecond, LinkedChannels, FirstChannel, LastChannel and DocWindow->ChannelMode
// (to stereo), or the store's size, SampleDataLength, ChannelCount, LinkedChannels, BytesPerSecond,
// LoopStart, LoopEnd, FirstChannel and LastChannel (to mono). What the window shows for the new channel
// count (the View menu's channel items, the wave device's channels) is the completion's to set.

#include "engine/ProcessThread.h"

// A mono sound over 1 GiB cannot become stereo: the store holds at most 2 GiB - 1 bytes. The command
// refuses it before anything starts, with this text; the worker refuses it too.
extern const QString SoundTooLongMessage;
bool StereoWouldBeTooLong();

class TChannelThread : public TProcessThread {
public:
    TChannelThread();

    // Set before Start: the index chosen in the conversion dialog (stereo to mono only).
    int ProcessParameter = 2;

protected:
    TProcessOutcome Process() override;

private:
    void MonoToStereo(qint32 Length);
    void StereoToMono(qint32 Length);
};
