/*
 * Turns slice points into the bytes of a point file and back, checking what is read against the
 * sound it is read for. PointFileBytes writes the count and then every entry of the array through
 * PutRecord, whatever the count. ReadPointFile first checks the size and the count, then decodes
 * every entry with GetRecord, then has PointsFit and FitsSound check entries 0 to count. Last, it
 * drops points at or beyond the sound's length and puts the end entry at that length. Nothing here
 * keeps state between calls.
 */
#include "shell/PointFiles.h"

namespace {

// Stores the two's-complement bits lowest byte first, so the file is little-endian on any host.
void PutInt32(char* At, qint32 Value)
{
    const auto Bits = quint32(Value);
    for (int Byte = 0; Byte < 4; ++Byte)
        At[Byte] = char((Bits >> (8 * Byte)) & 0xFF);
}

// Each byte passes through quint8 before the shift, so a char with its top bit set is not
// sign-extended over the higher bytes.
qint32 GetInt32(const char* At)
{
    quint32 Bits = 0;
    for (int Byte = 0; Byte < 4; ++Byte)
        Bits |= quint32(quint8(At[Byte])) << (8 * Byte);
    return qint32(Bits);
}

// Record layout: bytes 0–3 position, 4–7 level, 8 enabled, 9 locked, 10 channel, 11 spare, 12
// bytes in all (PointRecordSize).
void PutRecord(char* At, const TSlicePoint& Point)
{
    PutInt32(At, Point.Position);
    PutInt32(At + 4, Point.Level);
    At[8] = char(Point.Enabled);
    At[9] = char(Point.Locked);
    At[10] = char(Point.Channel);
    At[11] = char(Point.Spare);
}

TSlicePoint GetRecord(const char* At)
{
    TSlicePoint Point;
    Point.Position = GetInt32(At);
    Point.Level = GetInt32(At + 4);
    Point.Enabled = quint8(At[8]);
    Point.Locked = quint8(At[9]);
    Point.Channel = quint8(At[10]);
    Point.Spare = quint8(At[11]);
    return Point;
}

// Whether Point lies where a point of Sound can: on a sample of its channel.
bool FitsSound(const TSlicePoint& Point, const TPointSound& Sound)
{
    // A mono sample is 2 bytes, so the position must be even: 6 fits, 7 does not.
    if (Sound.Channels != 2)
        return Point.Channel == 1 && Point.Position % 2 == 0;
    const qint32 InFrame = Point.Position % 4;
    if (Sound.Linked)
        return Point.Channel == 1 && InFrame == 0;
    // In an unlinked 4-byte frame, channel byte 2 sits at the frame start and channel byte 1 two
    // bytes on: position 8 fits with channel 2, position 10 fits with channel 1.
    return (Point.Channel == 2 && InFrame == 0) || (Point.Channel == 1 && InFrame == 2);
}

// The start entry at 0 and the points strictly ascending above it, each fitting the sound.
bool PointsFit(const TSlicePointArray& Points, qint32 Count, const TPointSound& Sound)
{
    if (Points[0].Position != 0)
        return false;
    // Only entries 1..Count are checked; the end entry and those after it are not looked at here.
    for (qint32 Entry = 1; Entry <= Count; ++Entry) {
        const TSlicePoint& Point = Points[std::size_t(Entry)];
        if (Point.Position <= Points[std::size_t(Entry - 1)].Position || !FitsSound(Point, Sound))
            return false;
    }
    return true;
}

}  // namespace

QByteArray PointFileBytes(qint32 Count, const TSlicePointArray& Points)
{
    QByteArray Bytes(PointFileSize, '\0');
    PutInt32(Bytes.data(), Count);
    for (int Entry = 0; Entry < SlicePointEntries; ++Entry)
        PutRecord(Bytes.data() + 4 + Entry * PointRecordSize, Points[std::size_t(Entry)]);
    return Bytes;
}

bool ReadPointFile(const QByteArray& Bytes, const TPointSound& Sound, TPointFileContent& Out)
{
    if (Bytes.size() != PointFileSize)
        return false;
    const qint32 Count = GetInt32(Bytes.constData());
    if (Count < 0 || Count > MaxSlicePoints)
        return false;
    TPointFileContent Read;
    for (int Entry = 0; Entry < SlicePointEntries; ++Entry)
        Read.Points[std::size_t(Entry)] = GetRecord(Bytes.constData() + 4 + Entry * PointRecordSize);
    if (!PointsFit(Read.Points, Count, Sound))
        return false;
    // The points ascend, so the first one at or past Length ends the run. With positions 100, 200,
    // 300 and Length 250, Kept is 2.
    qint32 Kept = 0;
    while (Kept < Count && Read.Points[std::size_t(Kept + 1)].Position < Sound.Length)
        ++Kept;
    Read.Count = Kept;
    // The entry after the last kept point becomes the end entry (entry 3 at 250 in that example);
    // the entries after it keep what the file held.
    Read.Points[std::size_t(Kept + 1)].Position = Sound.Length;
    // Out is written only here, so any refusal above leaves it as it was.
    Out = Read;
    return true;
}
