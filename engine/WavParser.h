#pragma once
// Reading WAV (RIFF "WAVE") and AIFF ("FORM" "AIFF") sound files: the chunk parser, the extractors of a
// chunk's data and ReadWaveFile, which loads a file into the document's sample store.
//
// Every length in a file is checked against the bytes really present; a file that the document cannot
// hold (anything but PCM with 8 or 16 bits, 1 or 2 channels and a sane rate) is refused with
// EWavParserError before any document value changes. Used by one thread at a time.

#include "platform/rtl/SysUtils.h"

#include <QString>
#include <QtGlobal>

#include <memory>

namespace plat {
class TFileStream;
class TStream;
}  // namespace plat

class EWavParserError : public plat::Exception {
public:
    using plat::Exception::Exception;
};

class EChunkNotFound : public EWavParserError {
public:
    using EWavParserError::EWavParserError;
};

// The sample rates the document can hold; anything outside is refused as unsupported.
constexpr quint32 LowestSampleRate = 1000;
constexpr quint32 HighestSampleRate = 768000;

// Four characters in file order, the first in the low byte.
using TFourCC = quint32;
constexpr TFourCC MakeFourCC(const char (&Id)[5])
{
    return quint32(quint8(Id[0])) | quint32(quint8(Id[1])) << 8 | quint32(quint8(Id[2])) << 16
        | quint32(quint8(Id[3])) << 24;
}

// Where a chunk lies: Size counts the data without the 8-byte chunk header; DataOffset is the file
// position of the data; FormType is set for "RIFF" chunks.
struct TChunkInfo {
    TFourCC Id = 0;
    quint32 Size = 0;
    TFourCC FormType = 0;
    quint32 DataOffset = 0;
    quint32 Flags = 0;
};

// The wave format header (the first 18 bytes of a "fmt " chunk), in host order.
struct TWaveFormatRecord {
    quint16 FormatTag = 0;
    quint16 Channels = 0;
    quint32 SamplesPerSec = 0;
    quint32 AvgBytesPerSec = 0;
    quint16 BlockAlign = 0;
    quint16 BitsPerSample = 0;
    quint16 ExtraSize = 0;
};

enum TDescendMode {
    dmFindRiff,   // a "RIFF" chunk of the wanted form type
    dmFindChunk,  // a chunk of the wanted id
};

// Name tests shared by the reader and the writer (case-blind, on the end of the name).
bool IsWaveFileName(const QString& Name);  // ends in ".wav"
bool IsAiffFileName(const QString& Name);  // ends in ".aif" or ".aiff"

class TWavParser {
public:
    TWavParser();
    virtual ~TWavParser();
    TWavParser(const TWavParser&) = delete;
    TWavParser& operator=(const TWavParser&) = delete;

    // Closes the open file; then, when Name is not empty, opens it for reading (EWavParserError
    // "Cannot change file position" when it cannot be opened).
    void SetFileName(const QString& Name);
    const QString& FileName() const { return FFileName; }
    // EWavParserError "No File to Process" when no file is open.
    void CheckFileOpen() const;
    qint64 FileSize() const;

    void SeekTo(qint64 Offset);
    void Rewind() { SeekTo(0); }

    // The file's "RIFF" form of FormType (EChunkNotFound when the file holds none).
    void FindRiffForm(TFourCC FormType, TChunkInfo& Form);
    // The first chunk Id inside Form.
    void FindChunk(TFourCC Id, const TChunkInfo& Form, TChunkInfo& Chunk);
    // Walks the chunks from the current position up to the end of Parent (or of the file) and stops
    // in the first that matches Chunk.Id (dmFindChunk) or "RIFF" with Chunk.FormType (dmFindRiff).
    // EChunkNotFound "Chunk Not Found" when none does.
    void Descend(TChunkInfo& Chunk, const TChunkInfo* Parent, TDescendMode Mode);
    // Reads the first min(Size, the chunk's bytes present) bytes of Chunk's data; returns how many.
    qint32 ReadChunk(const TChunkInfo& Chunk, void* Buffer, qint32 Size);

    // "FORM" size "AIFF" at the start of the file; Form.DataOffset becomes 8 (the form type).
    void ReadAiffHeader(TChunkInfo& Form);
    // Walks chunks from the current position to the end of the file; leaves the position at the data of
    // the first chunk Id and returns its size, or returns 0 when there is none.
    quint32 SeekAiffChunk(TFourCC Id);
    // The "COMM" chunk as a format record (tag 1, bytes per second and block align computed).
    void ReadAiffFormat(const TChunkInfo& Form, TWaveFormatRecord& Format);
    // The sample data of the "SSND" chunk, past its offset and block-size fields and the offset.
    void FindSoundData(const TChunkInfo& Form, TChunkInfo& Chunk);

    // Appends Count bytes (at most 65,536) of Chunk's data from Offset on to Stream. The caller keeps
    // Offset + Count within the bytes present; a short read throws.
    void CopyChunkData(const TChunkInfo& Chunk, plat::TStream& Stream, qint32 Count, quint32 Offset);

private:
    plat::TFileStream& File() const;
    bool ReadHeader(TFourCC& Id, quint32& Size, bool BigEndian);

    QString FFileName;
    std::unique_ptr<plat::TFileStream> FHandle;
    std::unique_ptr<char[]> FCopyBuffer;
};

// Finds the data chunk of a file: "ChunkId" in the RIFF form FormType for a name ending in ".wav",
// the "SSND" sound data otherwise.
class TRiffChunkDataExtractor {
public:
    TRiffChunkDataExtractor(const QString& FileName, TFourCC ChunkId, TFourCC FormType);
    virtual ~TRiffChunkDataExtractor();

    // Appends Count bytes (at most 65,536) of the data chunk from Offset on to Stream.
    void ExtractData(plat::TStream& Stream, quint32 Offset, qint32 Count);

    TWavParser& Parser() { return *FParser; }
    TFourCC ChunkId;
    TFourCC FormType;
    TChunkInfo FormChunk;
    TChunkInfo DataChunk;

private:
    std::unique_ptr<TWavParser> FParser;
};

class TWaveDataExtractor : public TRiffChunkDataExtractor {
public:
    explicit TWaveDataExtractor(const QString& FileName);
};

// Bytes of DataChunk's data really in the file (its size, cut at the end of the file).
quint32 ChunkBytesPresent(const TChunkInfo& DataChunk, qint64 FileSize);

// Reads the format of FileName (the RIFF route for names ending in ".wav", AIFF otherwise) and checks
// that the document can hold it; throws EWavParserError otherwise.
TWaveFormatRecord ReadSoundFormat(const QString& FileName);

// What loading FileName brings into the sample store: its checked format, the whole frames of sound
// data really present, and the store bytes they need (8-bit data doubles). Throws EWavParserError for a
// file the document cannot hold.
struct TSoundFileSize {
    TWaveFormatRecord Format;
    quint32 DataBytes = 0;
    qint64 StoreBytes = 0;
};
TSoundFileSize MeasureSoundFile(const QString& FileName);

// Loads FileName into the document: the format values, DocWindow's DocumentBits and OutputBits, and
// SampleStore as 16-bit little-endian samples (8-bit data widened, AIFF data byte-swapped), followed by
// 80 zero bytes for 16-bit files. Runs on the load worker; reports progress to ProcessProgress and stops
// between pieces when DocWindow->CancelRequested is set, leaving the store as far as it got. Throws on
// every failure; a refused file changes no document value.
void ReadWaveFile(const QString& FileName);
