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

// Reads Bytes for a sound of SoundLength bytes. Refuses (false, Out untouched) a file of another size, a
// count outside 0..MaxSlicePoints, a start entry not at 0, and points that are odd or not strictly
// ascending above 0. Points at or beyond SoundLength are dropped; the end entry follows the last point
// kept and lies at SoundLength.
bool ReadPointFile(const QByteArray& Bytes, qint32 SoundLength, TPointFileContent& Out);
