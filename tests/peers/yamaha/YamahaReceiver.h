#pragma once
// A Yamaha sampler's receiving side of keymap system exclusive, decoding what arrives back into
// names and keys. Written from Yamaha's published message formats (for the bulk dump, the "MIDI Data
// Format" appendix of the A5000/A4000 manual, section 5.1 "Bulk dump": "The checksum is the
// exclusive-or value of all bytes between the byte count and checksum"; "the number of transmitted
// bytes between the byte count and checksum is less than 4096", larger data going in further blocks
// that leave out the header; F7 once all data has gone):
//   parameter change   F0 43 1n 58 ... F7              n = device number
//   bulk dump          F0 43 0n 7A (cc cc <data> ss)... F7   one message of one or more blocks; cc:
//                      byte count of the block's <data>, 7 bits each, MSB first, below 4,096;
//                      ss: exclusive-or of <data>; <data> of the first block begins with "LM  " +
//                      model digits + "SB" and the 16-character object name, the rest is nibble
//                      pairs (upper nibble first); later blocks carry only more data, no header
//   EX bulk dump       F0 43 00 5B ... ss F7           7-bit groups with their top bits in the byte
//                      after each group; ss brings the sum from the 5th byte on to 0 in 7 bits
// Anything malformed (a data byte >= 0x80, a wrong count or checksum, a message of another kind) is
// recorded as a fault, never trusted.

#include <QByteArray>
#include <QList>
#include <QStringList>

struct TYamahaSampleKeys {
    int Device = -1;
    QByteArray Name;  // 16 bytes
    int Root = -1;
    int High = -1;
    int Low = -1;
};

struct TYamahaMapDump {
    int Device = -1;
    QByteArray Model;    // "0278", "0474", "0475"
    QByteArray MapName;  // 16 bytes
    int Blocks = 0;
    QList<int> BlockCounts;  // the byte count of each block, in order
    int SampleCount = -1;
    QList<QByteArray> EntryNames;  // one per entry, empty entries included
    QList<int> EntryCodes;
};

struct TYamahaExMap {
    QByteArray MapName;  // 12 bytes
    int SampleCount = -1;
    QList<int> Numbers;
    QList<int> Keys;
};

class TYamahaReceiver {
public:
    // One whole message, F0 ... F7.
    void Receive(const QByteArray& Message);

    QList<TYamahaSampleKeys> Samples;  // one per sample-name change, keys filled by the changes after it
    QList<TYamahaMapDump> Maps;        // one per finished map bulk dump
    QList<TYamahaExMap> ExMaps;
    QStringList Faults;

private:
    void ParameterChange(const QByteArray& M);
    void BulkDump(const QByteArray& M);
    void ExDump(const QByteArray& M);
};
