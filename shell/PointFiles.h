#pragma once
// The point file (".cvp"): the slice points of a document, little-endian. A 32-bit count, then all
// SlicePointEntries records of 12 bytes: entry 0 the start entry, entries 1..count the points, entry
// count + 1 the end entry, the rest as the array held them. Any thread; no state of its own.

#include "engine/DocumentState.h"

#include <QByteArray>
#include <QtGlobal>

constexpr qint32 PointRecordSize = 12;
constexpr qint32 PointFileSize = 4 + SlicePointEntries * PointRecordSize;

// The file's bytes for Count points held in Points.
QByteArray PointFileBytes(qint32 Count, const TSlicePointArray& Points);

// Points read from a point file and cut to a sound.
struct TPointFileContent {
    qint32 Count = 0;
    TSlicePointArray Points{};
};

// The sound the points are read for: its length in bytes of 16-bit samples, its channels, and whether a
// stereo sound's channels share one set of points (linked) or have one set each.
struct TPointSound {
    qint32 Length = 0;
    int Channels = 1;
    bool Linked = false;
};

// Reads Bytes for Sound. Refuses (false, Out untouched) a file of another size, a count outside
// 0..MaxSlicePoints, a start entry not at 0, points not strictly ascending above 0, and points that do
// not fit the sound: a mono point not on a sample (channel byte 1), a linked point not on a frame start
// (channel byte 1), an unlinked point not on its channel's sample (channel byte 2 the frame start,
// channel byte 1 two bytes on). Points at or beyond the sound's length are dropped; the end entry follows
// the last point kept and lies at the length.
bool ReadPointFile(const QByteArray& Bytes, const TPointSound& Sound, TPointFileContent& Out);
