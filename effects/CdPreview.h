#pragma once
// The preview of a CD track: a reader thread reads the frames of a range from a CD drive of its own
// (opened by the drive's name, apart from the extraction handle) and plays them through the streaming
// output. It stands where a CD-audio device played the disc through the sound card.
//
// Main thread: Play, Stop and Playing. The reader stops by itself at the end of the range or at a read
// that fails; Stop ends it at once (a write waiting for a free block returns) and closes the output.

#include "engine/AudioDriver.h"

#include <QString>
#include <QtGlobal>

#include <atomic>
#include <thread>

class TCdPreview {
public:
    TCdPreview() = default;
    // Stops.
    ~TCdPreview();
    TCdPreview(const TCdPreview&) = delete;
    TCdPreview& operator=(const TCdPreview&) = delete;

    // Plays the blocks First..Last (inclusive) of the disc in drive Device on wave output WaveDevice.
    // False, with nothing playing, when the drive, the range or the output cannot be had.
    bool Play(const QString& Device, qint32 First, qint32 Last, int WaveDevice);
    void Stop();
    // The reader has not yet reached the end of its range.
    bool Playing() const;

private:
    void Read(const QString& Device, qint32 First, qint32 Last);

    TAudioDriver FOutput;
    std::thread FReader;
    std::atomic<bool> FStop{false};
    std::atomic<bool> FReading{false};
};
