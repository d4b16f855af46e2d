#pragma once
// The byte layouts of Akai S2000-series system exclusive as the Akai driver writes and reads them:
// the F0 47 00 op 48 ... F7 frame, numbers as 7-bit groups least significant first, 192-byte headers
// as nibble pairs low nibble first, the 41-character Akai character set, and the sample, program and
// keygroup headers the driver sends. Pure functions over byte arrays: any thread.

#include <QByteArray>
#include <QString>
#include <QtGlobal>

#include <array>

namespace akai {

constexpr quint8 SysExStart = 0xF0;
constexpr quint8 SysExEnd = 0xF7;
constexpr quint8 ManufacturerId = 0x47;
constexpr quint8 ModelId = 0x48;

constexpr quint8 OpStatusRequest = 0x00;
constexpr quint8 OpStatus = 0x01;
constexpr quint8 OpProgramListRequest = 0x02;
constexpr quint8 OpProgramList = 0x03;
constexpr quint8 OpSampleListRequest = 0x04;
constexpr quint8 OpSampleList = 0x05;
constexpr quint8 OpProgramHeader = 0x07;
constexpr quint8 OpKeygroupHeader = 0x09;
constexpr quint8 OpSampleHeaderRequest = 0x0A;
constexpr quint8 OpSampleHeader = 0x0B;
constexpr quint8 OpSampleDataRequest = 0x0C;
constexpr quint8 OpReply = 0x16;

// Standard sample-dump handshake after a sample header: F0 7E cc code pp F7.
constexpr quint8 HandshakeId = 0x7E;
constexpr quint8 HandshakeAck = 0x7F;
constexpr quint8 HandshakeWait = 0x7C;
constexpr int HandshakeBytes = 6;

constexpr int HeaderBytes = 192;
constexpr int NameLength = 12;
constexpr int CharacterCount = 41;
constexpr quint8 BlankCharacter = 10;
// Sample, program and keygroup numbers travel as two 7-bit groups.
constexpr int HighestNumber = 16383;

// Length of a whole header message: frame, number (and keygroup byte), nibbles, F7.
constexpr int SampleHeaderMessageBytes = 5 + 2 + 2 * HeaderBytes + 1;    // 392
constexpr int ProgramHeaderMessageBytes = 5 + 2 + 2 * HeaderBytes + 1;   // 392
constexpr int KeygroupHeaderMessageBytes = 5 + 3 + 2 * HeaderBytes + 1;  // 393
// A header message goes out as two SCSI packets; the first holds this many bytes.
constexpr int FirstPacketBytes = 200;
// A list answer: frame, count, 12 name bytes per item, F7.
constexpr int ListAnswerBytes(int Items) { return 5 + 2 + NameLength * Items + 1; }
// A status answer holds at least the free words (bytes 15 to 18) and F7.
constexpr int StatusAnswerMinBytes = 20;
// The reply to a program or keygroup: F0 47 cc 16 48 code F7, or longer; code 1 refuses.
constexpr int ReplyCodeOffset = 5;
constexpr quint8 ReplyRefused = 1;

using THeader = std::array<quint8, HeaderBytes>;
using TName = std::array<quint8, NameLength>;

// The name as 12 character indices: upper-cased, each character's first match in the table, a
// character not in it as a blank, cut to 12 and padded with blanks.
TName EncodeName(const QString& Name);
// The characters of 12 indices, blanks kept; false when an index lies above 40.
bool DecodeName(const quint8* Indices, QString& Name);

// F0 47 00 Op 48.
QByteArray Frame(quint8 Op);
// A request without data: F0 47 00 Op 48 F7.
QByteArray Request(quint8 Op);
// A request naming one item: F0 47 00 Op 48, number as two 7-bit groups, F7.
QByteArray NumberRequest(quint8 Op, int Number);
// Sample data request for Words words from offset 0: 18 bytes.
QByteArray SampleDataRequest(int Number, quint32 Words);

// Appends Value as Groups 7-bit groups, least significant first.
void Append7Bit(QByteArray& Out, quint32 Value, int Groups);
// Reads Groups 7-bit groups at Offset, least significant first; the caller checked the bytes exist.
quint32 Read7Bit(const quint8* Bytes, int Groups);
// Appends each header byte as two bytes, low nibble first.
void AppendNibbles(QByteArray& Out, const THeader& Header);
// Reads a header from 384 nibble bytes; false when a byte holds more than a nibble.
bool ReadNibbles(const quint8* Bytes, THeader& Header);

// The messages that carry headers.
QByteArray SampleHeaderMessage(int Number, const THeader& Header);
QByteArray ProgramHeaderMessage(int Number, const THeader& Header);
// Keygroup Keygroup (from 0) of program 255, the program created last.
QByteArray KeygroupHeaderMessage(int Keygroup, const THeader& Header);

// The sample header the driver sends: the original pitch (RootNote, a MIDI note the sampler takes
// from 21 to 127; nearer of the two outside), name, length in words, the bandwidth byte (1 for
// 44,100 Hz, 0 for 22,050 Hz) and the sample rate in Hz, flagged valid.
THeader SampleHeader(const QString& Name, quint8 RootNote, quint32 Words, quint8 Bandwidth, quint16 Rate);
// The program header: name and play range.
THeader ProgramHeader(const QString& Name, quint8 PlayLow, quint8 PlayHigh);
// The keygroup header: key span and the name of its sample.
THeader KeygroupHeader(quint8 LowKey, quint8 HighKey, const QString& SampleName);

// Header fields the driver reads back.
quint32 HeaderWords(const THeader& Header);            // bytes 26 to 29, little-endian
// The rate in Hz: bytes 138 and 139 when byte 15 flags them valid and they hold a rate, else what the
// bandwidth byte says (22,050 Hz for 10 kHz, 44,100 Hz otherwise).
quint32 HeaderRate(const THeader& Header);
constexpr int HeaderNameOffset = 3;
constexpr int HeaderBandwidthOffset = 1;
constexpr int HeaderPitchOffset = 2;
constexpr int HeaderRateValidOffset = 15;   // 128: the rate field holds the rate
constexpr int HeaderRateOffset = 138;       // 16-bit little-endian, Hz
constexpr quint8 LowestPitch = 21;
constexpr quint8 HighestPitch = 127;

}  // namespace akai
