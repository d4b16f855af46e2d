#pragma once
// A CD image as a CD burner would take it: a CUE sheet naming one BIN file of raw frames (2,352 bytes
// each), with one TRACK and its INDEX 01 mm:ss:ff (75 frames a second, counted from the start of the
// file) per track. An AUDIO track's frames hold 588 stereo sample frames, 16-bit little-endian, left
// first; a MODE1/2352 (data) track's frames are raw sectors: the sync pattern, the BCD address and
// mode 1, then 2,048 bytes of user data and 288 zero bytes where the error codes go.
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

// The bytes of FrameCount CD frames of audio track Track from its frame First, as the BIN file holds
// them.
QByteArray TrackBytes(int Track, qint64 First, qint64 FrameCount);
// The same of a data track whose first frame is block TrackStart.
QByteArray DataTrackBytes(qint32 TrackStart, qint64 First, qint64 FrameCount);

class TCdImage {
public:
    // Tracks of the given lengths in CD frames, laid end to end from block 0; the tracks listed in
    // DataTracks (0-based) are data tracks, the others audio.
    explicit TCdImage(std::vector<qint32> TrackFrames, std::vector<int> DataTracks = {});

    // Writes Folder/Name.cue and Folder/Name.bin (the BIN written in pieces, so a long image costs
    // little memory). Returns the CUE sheet's path; empty when a file cannot be written.
    QString Write(const QString& Folder, const QString& Name) const;

    int TrackCount() const { return int(FTrackFrames.size()); }
    qint32 TrackFrames(int Track) const { return FTrackFrames.at(std::size_t(Track)); }
    qint32 TrackStart(int Track) const;  // block of the track's first frame
    qint32 LeadOut() const;              // blocks in the image
    bool DataTrack(int Track) const;
    // The bytes of the whole image, or of Count frames from block First.
    QByteArray Bytes(qint32 First, qint32 Count) const;

private:
    QByteArray TrackPiece(int Track, qint64 First, qint64 FrameCount) const;

    std::vector<qint32> FTrackFrames;
    std::vector<int> FDataTracks;
};

}  // namespace cdimage
