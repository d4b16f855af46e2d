#pragma once
// The system-exclusive messages of the Yamaha keymaps (manufacturer 0x43): the parameter changes and
// the map bulk dump of the A-series samplers (A3000, A4000, A5000) and the EX bulk dump. Pure byte
// builders: any thread. Every data byte they produce is below 0x80.
//
// Text goes out as ASCII: a character outside 0..0x7F becomes a blank.

#include <QByteArray>
#include <QList>
#include <QString>
#include <QtGlobal>

// A value as the digits of its hexadecimal form (at least two), one digit a byte, most significant
// first: 60 -> 03 0C, 224 -> 0E 00.
QByteArray YamahaNibblePair(quint32 Value);
// A name cut to 16 characters and padded with blanks to 16.
QByteArray YamahaName16(const QString& Name);

// The four parameter changes that name one sample and place it on its keys (sample name, root key,
// high key, low key), each one whole message. DeviceId 0..15.
QList<QByteArray> YamahaSampleParameterChanges(quint8 DeviceId, const QByteArray& Name16, quint8 RootKey,
                                               quint8 HighKey, quint8 LowKey);

// The model of an A-series map bulk dump: the digits after "LM  " in its header.
enum class TYamahaMapModel { A3000, A4000, A5000 };

// The map bulk dump over the samples named Names16 (name16 each, in key order), as one message:
// F0 43 device 7A, then the dump's bytes in blocks of at most 4,095 counted bytes, each block its byte
// count, its bytes and their exclusive-or checksum (only the first block carries the "LM  " header),
// F7 after the last block. Fewer than 7 samples are padded with empty entries to 8. DeviceId 0..15.
QByteArray YamahaMapBulkDump(TYamahaMapModel Model, quint8 DeviceId, const QString& MapName,
                             const QList<QByteArray>& Names16);

// The EX map bulk dump: one entry per key in Keys (sample numbers from FirstNumber up), packed and
// closed with its checksum and F7. Keys.size() 1..127, each key 0..127.
QByteArray YamahaExMapBulk(const QString& MapName, quint16 FirstNumber, const QList<quint8>& Keys);

// The EX checksum of a byte sum: the value that brings the sum's low seven bits to 0.
quint8 YamahaExChecksum(quint32 Sum);
