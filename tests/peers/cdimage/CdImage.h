#pragma once
// A CD image as a CD burner would take it: a CUE sheet naming one BIN file of raw audio frames (2,352
// bytes each: 588 stereo sample frames, 16-bit little-endian, left first), with one TRACK ... AUDIO and
// its INDEX 01 mm:ss:ff (75 frames a second, counted from the start of the file) per track.
//
// Every track has its own sample pattern, so a frame read from the wrong place, one frame too many or
// a byte-order slip shows in the samples; together the patterns take every 16-bit value.

#include <QByteArray>
#include <QString>
#include <QtGlobal>

#include <vector>

namespace cdimage {

inline constexpr int FrameBytes = 2352;
inline constexpr int SamplesPerFrame = 588;

// The sample of channel Channel (0 left, 1 right) at stereo sample frame Index of track Track
// (0-based), counted from the track's start.
qint16 Sample(int Track, qint64 Index, int Channel);

// The bytes of FrameCount CD frames of track Track from its frame First, as the BIN file holds them.
QByteArray TrackBytes(int Track, qint64 First, qint64 FrameCount);

class TCdImage {
public:
    // Tracks of the given lengths in CD frames, laid end to end from block 0.
    explicit TCdImage(std::vector<qint32> TrackFrames);

    // Writes Folder/Name.cue and Folder/Name.bin (the BIN written in pieces, so a long image costs
    // little memory). Returns the CUE sheet's path; empty when a file cannot be written.
    QString Write(const QString& Folder, const QString& Name) const;

    int TrackCount() const { return int(FTrackFrames.size()); }
    qint32 TrackFrames(int Track) const { return FTrackFrames.at(std::size_t(Track)); }
    qint32 TrackStart(int Track) const;  // block of the track's first frame
    qint32 LeadOut() const;              // blocks in the image
    // The bytes of the whole image, or of Count frames from block First.
    QByteArray Bytes(qint32 First, qint32 Count) const;

private:
    std::vector<qint32> FTrackFrames;
};

}  // namespace cdimage
