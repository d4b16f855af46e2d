/*
 * Builds the image's contents from formulas instead of storing them. Sample gives each audio
 * track's pattern, TrackBytes and DataTrackBytes turn frame ranges into BIN bytes, and TCdImage
 * maps blocks onto tracks through TrackStart, a running sum of track lengths. Bytes and Write both
 * go through TrackPiece, so bytes read back in memory match the BIN on disk.
 */
#include "tests/peers/cdimage/CdImage.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <numeric>

namespace cdimage {

qint16 Sample(int Track, qint64 Index, int Channel)
{
    // The channels use different multipliers and offsets, so swapped channels show; only the low
    // 16 bits are kept, e.g. track 1 index 2 left is 2*97+7919 = 8113.
    const quint32 Value = Channel == 0 ? quint32(Index * 97 + Track * 7919) : quint32(Index * 31 + Track * 3001 + 12345);
    return qint16(quint16(Value & 0xFFFF));
}

QByteArray TrackBytes(int Track, qint64 First, qint64 FrameCount)
{
    // Each frame holds 588 stereo sample frames of 4 bytes (588*4 = 2,352), so the loop fills the
    // buffer exactly.
    QByteArray Bytes(FrameCount * FrameBytes, '\0');
    char* Out = Bytes.data();
    // Indices count from the track's start, so a piece from frame First continues the pattern at
    // sample frame First*588.
    const qint64 FirstSample = First * SamplesPerFrame;
    for (qint64 K = 0; K < FrameCount * SamplesPerFrame; ++K) {
        for (int C = 0; C < 2; ++C) {
            const auto S = quint16(Sample(Track, FirstSample + K, C));
            *Out++ = char(S & 0xFF);
            *Out++ = char(S >> 8);
        }
    }
    return Bytes;
}

QByteArray DataTrackBytes(qint32 TrackStart, qint64 First, qint64 FrameCount)
{
    // Packs a two-digit number into BCD, e.g. 37 becomes 0x37.
    const auto Bcd = [](qint64 Value) { return char((Value / 10) << 4 | Value % 10); };
    QByteArray Bytes(FrameCount * FrameBytes, '\0');
    for (qint64 F = 0; F < FrameCount; ++F) {
        char* Sector = Bytes.data() + F * FrameBytes;
        // Bytes 0 and 11 stay zero and 1 to 10 become FF, forming the 12-byte sync pattern.
        std::fill(Sector + 1, Sector + 11, char(0xFF));
        // The header address runs 150 frames ahead of the block number, so block 0 is 00:02:00.
        const qint64 Address = TrackStart + First + F + 150;
        Sector[12] = Bcd(Address / (75 * 60));
        Sector[13] = Bcd(Address / 75 % 60);
        Sector[14] = Bcd(Address % 75);
        Sector[15] = 1;
        for (int K = 0; K < 2048; ++K)
            Sector[16 + K] = char((Address * 131 + K * 7) & 0xFF);
    }
    return Bytes;
}

TCdImage::TCdImage(std::vector<qint32> TrackFrames, std::vector<int> DataTracks)
    : FTrackFrames(std::move(TrackFrames))
    , FDataTracks(std::move(DataTracks))
{
}

bool TCdImage::DataTrack(int Track) const
{
    return std::find(FDataTracks.begin(), FDataTracks.end(), Track) != FDataTracks.end();
}

QByteArray TCdImage::TrackPiece(int Track, qint64 First, qint64 FrameCount) const
{
    return DataTrack(Track) ? DataTrackBytes(TrackStart(Track), First, FrameCount) : TrackBytes(Track, First, FrameCount);
}

qint32 TCdImage::TrackStart(int Track) const
{
    // Sums the lengths of the tracks before Track; Track equal to TrackCount gives the total,
    // which LeadOut uses.
    return std::accumulate(FTrackFrames.begin(), FTrackFrames.begin() + Track, qint32(0));
}

qint32 TCdImage::LeadOut() const
{
    return TrackStart(TrackCount());
}

QByteArray TCdImage::Bytes(qint32 First, qint32 Count) const
{
    QByteArray Result;
    // Tracks ending at or before First are skipped. With tracks of 100 and 50 frames, First 90 and
    // Count 20 give track 0's frames 90 to 99, then track 1's frames 0 to 9; a range past the end
    // returns fewer bytes.
    for (int T = 0; T < TrackCount() && Count > 0; ++T) {
        const qint32 Start = TrackStart(T);
        const qint32 End = Start + FTrackFrames[std::size_t(T)];
        if (First >= End)
            continue;
        const qint32 Take = std::min(Count, End - First);
        Result += TrackPiece(T, First - Start, Take);
        First += Take;
        Count -= Take;
    }
    return Result;
}

QString TCdImage::Write(const QString& Folder, const QString& Name) const
{
    const QString BinName = Name + QStringLiteral(".bin");
    QFile Bin(QDir(Folder).filePath(BinName));
    if (!Bin.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return {};
    constexpr qint32 Piece = 1000;
    for (int T = 0; T < TrackCount(); ++T) {
        for (qint32 Done = 0; Done < FTrackFrames[std::size_t(T)]; Done += Piece) {
            const QByteArray Bytes = TrackPiece(T, Done, std::min(Piece, FTrackFrames[std::size_t(T)] - Done));
            if (Bin.write(Bytes) != Bytes.size())
                return {};
        }
    }
    Bin.close();

    // The BIN is named without its folder, so the sheet refers to the file beside it; lines end in
    // CR LF.
    QByteArray Cue = "FILE \"" + BinName.toUtf8() + "\" BINARY\r\n";
    for (int T = 0; T < TrackCount(); ++T) {
        const qint32 Start = TrackStart(T);
        // Block 4,567 gives INDEX 01 01:00:67.
        Cue += QStringLiteral("  TRACK %1 %2\r\n    INDEX 01 %3:%4:%5\r\n")
                   .arg(T + 1, 2, 10, QLatin1Char('0'))
                   .arg(DataTrack(T) ? QStringLiteral("MODE1/2352") : QStringLiteral("AUDIO"))
                   .arg(Start / (75 * 60), 2, 10, QLatin1Char('0'))
                   .arg(Start / 75 % 60, 2, 10, QLatin1Char('0'))
                   .arg(Start % 75, 2, 10, QLatin1Char('0'))
                   .toLatin1();
    }
    const QString CuePath = QDir(Folder).filePath(Name + QStringLiteral(".cue"));
    QFile CueFile(CuePath);
    if (!CueFile.open(QIODevice::WriteOnly | QIODevice::Truncate) || CueFile.write(Cue) != Cue.size())
        return {};
    return QFileInfo(CuePath).absoluteFilePath();
}

}  // namespace cdimage
