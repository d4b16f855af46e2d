#pragma once
// Byte patterns for the store and stream tests.

#include <QByteArray>
#include <QtGlobal>

// Count bytes, byte i holding (From + i) mod 251, so a shifted, truncated or stale copy shows.
inline QByteArray ByteStaircase(qint32 Count, qint64 From = 0)
{
    QByteArray Bytes(Count, '\0');
    for (qint32 i = 0; i < Count; ++i)
        Bytes[i] = char((From + i) % 251);
    return Bytes;
}
