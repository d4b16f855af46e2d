/*
 * Loads WAV (RIFF) and AIFF sound files into the global SampleStore as 16-bit data. TWavParser
 * walks the chunk headers of one open file, and the extractors use it to find the sound data chunk
 * and copy pieces of it. ReadSoundFormat reads and checks the format and MeasureSoundFile derives
 * the data and store sizes from it. ReadWaveFile copies the data into the store, then widens 8-bit
 * data or byte-swaps 16-bit AIFF data in place. SetFileName must succeed before any other parser
 * call, or File() throws NoFileToProcess.
 */
#include "engine/WavParser.h"

#include "engine/DocumentState.h"
#include "engine/FileRangeCopy.h"
#include "engine/ProgressState.h"
#include "platform/streams/Streams.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QtEndian>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

#include <fcntl.h>

namespace {

// Messages carried by the exceptions; CannotChangePosition is also thrown when the file cannot be
// opened and when a copy count is out of range.
const QString CannotChangePosition = QStringLiteral("Cannot change file position");
const QString NoFileToProcess = QStringLiteral("No File to Process");
const QString ChunkNotFound = QStringLiteral("Chunk Not Found");
const QString DamagedFile = QStringLiteral("Damaged sound file");
const QString UnsupportedFormat = QStringLiteral("Unsupported sound format");

// Largest count CopyChunkData takes, and the piece size a load uses when a file-to-file copy moves
// nothing.
constexpr qint32 CopyPiece = 65536;
// Pieces copied from the file into a file-backed store: few calls for a long sound, and a
// cancel still ends a load within a few milliseconds.
constexpr qint32 FileCopyPiece = 1 << 22;
// Source bytes widened per pass; each pass writes twice as many.
constexpr qint32 WidenPiece = 8192;
constexpr qint32 SwapPiece = 32768;
// Zero bytes that follow the sound in the store after a load of 16-bit data.
constexpr qint32 StoreTail = 80;

// Fields of a byte block read in order; every read is checked against the bytes present.
class TFieldReader {
public:
    // The reader does not own Data; Size is the number of bytes present, and any field past it
    // throws DamagedFile.
    TFieldReader(const char* Data, qint32 Size)
        : FData(reinterpret_cast<const uchar*>(Data))
        , FSize(Size)
    {
    }

    // Each read takes the next bytes and advances the position, so fields must be read in their
    // order in the block.
    quint16 U16LE() { return qFromLittleEndian<quint16>(Take(2)); }
    quint32 U32LE() { return qFromLittleEndian<quint32>(Take(4)); }
    quint16 U16BE() { return qFromBigEndian<quint16>(Take(2)); }
    quint32 U32BE() { return qFromBigEndian<quint32>(Take(4)); }
    // An 80-bit IEEE extended float, big-endian: sign and 15-bit exponent, then a 64-bit mantissa
    // with an explicit integer bit. Infinity and NaN give NaN.
    double Extended80BE()
    {
        const uchar* Bytes = Take(10);
        const quint16 SignExponent = qFromBigEndian<quint16>(Bytes);
        const quint64 Mantissa = qFromBigEndian<quint64>(Bytes + 2);
        const int Exponent = SignExponent & 0x7FFF;
        if (Exponent == 0x7FFF)
            return std::nan("");
        // The mantissa has 63 fraction bits and the bias is 16383. For 44100 the exponent is 16398
        // and the mantissa 44100 x 2^48, so 44100 x 2^48 x 2^(16398 - 16383 - 63) gives 44100.
        const double Value = std::ldexp(double(Mantissa), Exponent - 16383 - 63);
        return (SignExponent & 0x8000) ? -Value : Value;
    }

private:
    const uchar* Take(qint32 Count)
    {
        // Written as a subtraction so a large Count cannot overflow the sum; a short block fails
        // whole and returns no partial field.
        if (FSize - FPosition < Count)
            throw EWavParserError(DamagedFile);
        const uchar* Field = FData + FPosition;
        FPosition += Count;
        return Field;
    }

    const uchar* FData;
    qint32 FSize;
    qint32 FPosition = 0;
};

bool EndsWithCaseBlind(const QString& Name, const char* Suffix)
{
    return Name.endsWith(QLatin1String(Suffix), Qt::CaseInsensitive);
}

// The largest sound data the store can take once widened to 16 bits, with its tail.
void CheckFormat(const TWaveFormatRecord& Format)
{
    // Only PCM (tag 1), 8 or 16 bits, one or two channels and a rate within the two bounds pass.
    const bool Supported = Format.FormatTag == 1 && (Format.BitsPerSample == 8 || Format.BitsPerSample == 16)
        && (Format.Channels == 1 || Format.Channels == 2) && Format.SamplesPerSec >= LowestSampleRate
        && Format.SamplesPerSec <= HighestSampleRate;
    if (!Supported)
        throw EWavParserError(UnsupportedFormat);
}

// Unsigned 8-bit sample b as a signed 16-bit value: round((b - 128) / 128 x 32767), halves to even.
qint16 WidenByte(quint8 Byte)
{
    // Byte 0 gives -32767, 128 gives 0 and 255 gives 127/128 x 32767 = 32510.99, which rounds to
    // 32511.
    return qint16(plat::Round((int(Byte) - 128) / 128.0 * 32767));
}

bool Cancelled()
{
    return DocWindow && DocWindow->CancelRequested.load();
}

// Widens the 8-bit data in the store in place, from the end backwards. AIFF bytes are signed; they are
// turned into the unsigned form first. Returns false when cancelled.
bool WidenStore(qint32 SourceBytes, bool SignedBytes)
{
    qint16 Table[256];
    // One table lookup per byte; for signed bytes b ^ 0x80 maps two's complement to the offset
    // form, so signed 0 becomes 128 and widens to 0.
    for (int b = 0; b < 256; ++b)
        Table[b] = WidenByte(quint8(SignedBytes ? b ^ 0x80 : b));

    std::vector<quint8> Source(WidenPiece);
    std::vector<uchar> Widened(2 * WidenPiece);
    qint32 Remaining = SourceBytes;
    // The caller must already have sized the store to twice SourceBytes. Going from the end, each
    // write at 2 x Position lies at or beyond Position, so the unread source bytes below Position
    // are never overwritten; the piece being written was read into Source first. The only short
    // piece is the one at the start.
    while (Remaining > 0) {
        const qint32 Piece = std::min(Remaining, WidenPiece);
        const qint32 Position = Remaining - Piece;
        SampleStore->SetPosition(Position);
        SampleStore->ReadBuffer(Source.data(), Piece);
        for (qint32 i = 0; i < Piece; ++i)
            qToLittleEndian<qint16>(Table[Source[i]], Widened.data() + 2 * i);
        SampleStore->SetPosition(2 * Position);
        SampleStore->WriteBuffer(Widened.data(), 2 * Piece);
        Remaining = Position;
        // A cancel leaves the store partly widened.
        if (Cancelled())
            return false;
    }
    return true;
}

// Swaps the two bytes of every 16-bit word of the first Length store bytes, in place.
void SwapStore(qint32 Length)
{
    std::vector<char> Words(SwapPiece);
    qint32 Position = 0;
    while (Position < Length) {
        // Rounded down to whole words: with Length 5 the first piece is 4 bytes, then 1 byte is
        // left, Piece is 0 and the odd byte stays as it is.
        const qint32 Piece = std::min(Length - Position, SwapPiece) & ~1;
        if (Piece == 0)
            break;
        SampleStore->SetPosition(Position);
        SampleStore->ReadBuffer(Words.data(), Piece);
        for (qint32 i = 0; i < Piece; i += 2)
            std::swap(Words[i], Words[i + 1]);
        SampleStore->SetPosition(Position);
        SampleStore->WriteBuffer(Words.data(), Piece);
        Position += Piece;
        // A cancel returns with only the words before Position swapped; the caller is not told.
        if (Cancelled())
            return;
    }
}

}  // namespace

bool IsWaveFileName(const QString& Name)
{
    return EndsWithCaseBlind(Name, ".wav");
}

bool IsAiffFileName(const QString& Name)
{
    // Every name that is not ".wav" takes the AIFF path in the extractor and the loaders.
    return EndsWithCaseBlind(Name, ".aif") || EndsWithCaseBlind(Name, ".aiff");
}

// ---- TWavParser -----------------------------------------------------------------------------------

TWavParser::TWavParser() = default;

TWavParser::~TWavParser() = default;

void TWavParser::SetFileName(const QString& Name)
{
    // The old handle and name are dropped first, so a failing or empty name leaves the parser with
    // no file.
    FHandle.reset();
    FFileName.clear();
    if (Name.isEmpty())
        return;
    // A FIFO, device or folder named like a sound file would block the open or the reads: only a
    // regular file (or a link to one) is a sound file.
    const QFileInfo Info(Name);
    if (Info.exists() && !Info.isFile())
        throw EWavParserError(UnsupportedFormat);
    try {
        // A name that does not exist passes the check above and fails here, which is reported as
        // CannotChangePosition.
        FHandle = std::make_unique<plat::TFileStream>(Name, plat::fmOpenRead | plat::fmShareDenyWrite);
    } catch (const plat::EStreamError&) {
        throw EWavParserError(CannotChangePosition);
    }
    FFileName = Name;
}

void TWavParser::CheckFileOpen() const
{
    if (!FHandle)
        throw EWavParserError(NoFileToProcess);
}

plat::TFileStream& TWavParser::File() const
{
    CheckFileOpen();
    return *FHandle;
}

qint64 TWavParser::FileSize() const
{
    return File().GetSize();
}

void TWavParser::SeekTo(qint64 Offset)
{
    plat::TFileStream& Stream = File();
    // Positions go to the stream as 32-bit values, so offsets beyond MaxStreamSize are refused
    // before the cast.
    if (Offset < 0 || Offset > plat::MaxStreamSize)
        throw EWavParserError(CannotChangePosition);
    try {
        Stream.SetPosition(qint32(Offset));
    } catch (const plat::EStreamError&) {
        throw EWavParserError(CannotChangePosition);
    }
}

// Reads an 8-byte chunk header at the current position; false when fewer than 8 bytes remain.
bool TWavParser::ReadHeader(TFourCC& Id, quint32& Size, bool BigEndian)
{
    char Header[8];
    if (File().Read(Header, 8) != 8)
        return false;
    TFieldReader Fields(Header, 8);
    // The id is read little-endian in both formats; only the size follows BigEndian.
    Id = Fields.U32LE();
    Size = BigEndian ? Fields.U32BE() : Fields.U32LE();
    return true;
}

// Scans sibling chunks from the current position up to the parent's data end, clipped to the file
// size, or to the file's end at the top level. A RIFF match leaves the position just after its
// form type; a chunk match seeks to its data. EChunkNotFound is thrown when the scan ends without
// a match.
void TWavParser::Descend(TChunkInfo& Chunk, const TChunkInfo* Parent, TDescendMode Mode)
{
    const qint64 Size = FileSize();
    const qint64 End = Parent ? std::min<qint64>(Size, qint64(Parent->DataOffset) + Parent->Size) : Size;
    qint64 Position = File().GetPosition();
    // Only a full 8-byte header inside the range is read.
    while (Position + 8 <= End) {
        TFourCC Id = 0;
        quint32 ChunkSize = 0;
        if (!ReadHeader(Id, ChunkSize, false))
            break;
        const qint64 DataOffset = Position + 8;
        if (Mode == dmFindRiff && Id == MakeFourCC("RIFF")) {
            char FormType[4];
            // A RIFF chunk too small to hold a form type, or a different form type, is skipped
            // like any other chunk.
            const bool Read = ChunkSize >= 4 && File().Read(FormType, 4) == 4;
            if (Read && TFieldReader(FormType, 4).U32LE() == Chunk.FormType) {
                Chunk.Id = Id;
                Chunk.Size = ChunkSize;
                Chunk.DataOffset = quint32(DataOffset);
                return;
            }
        } else if (Mode == dmFindChunk && Id == Chunk.Id) {
            Chunk.Size = ChunkSize;
            Chunk.DataOffset = quint32(DataOffset);
            SeekTo(DataOffset);
            return;
        }
        // Odd-sized chunks are followed by a pad byte: a chunk at 12 with size 7 puts the next
        // header at 12 + 8 + 7 + 1 = 28.
        Position = DataOffset + ChunkSize + (ChunkSize & 1);
        // Stops rather than seeking to or past the range end.
        if (Position >= End)
            break;
        SeekTo(Position);
    }
    throw EChunkNotFound(ChunkNotFound);
}

void TWavParser::FindRiffForm(TFourCC FormType, TChunkInfo& Form)
{
    Rewind();
    Form = TChunkInfo();
    Form.Id = MakeFourCC("RIFF");
    Form.FormType = FormType;
    // No parent is given, so only the top level of the file is searched.
    Descend(Form, nullptr, dmFindRiff);
}

void TWavParser::FindChunk(TFourCC Id, const TChunkInfo& Form, TChunkInfo& Chunk)
{
    // Skips the 4-byte form type; the search stays inside the form's data.
    SeekTo(qint64(Form.DataOffset) + 4);
    Chunk = TChunkInfo();
    Chunk.Id = Id;
    Descend(Chunk, &Form, dmFindChunk);
}

qint32 TWavParser::ReadChunk(const TChunkInfo& Chunk, void* Buffer, qint32 Size)
{
    // The count is limited by the buffer, the declared chunk size and the bytes the file really
    // holds, so a truncated chunk gives fewer bytes.
    const qint32 Count = qint32(std::min<qint64>(std::min<qint64>(Size, Chunk.Size),
                                                 ChunkBytesPresent(Chunk, FileSize())));
    SeekTo(Chunk.DataOffset);
    File().ReadBuffer(Buffer, Count);
    return Count;
}

void TWavParser::ReadAiffHeader(TChunkInfo& Form)
{
    Rewind();
    char Header[12];
    if (File().Read(Header, 12) != 12)
        throw EChunkNotFound(ChunkNotFound);
    TFieldReader Fields(Header, 12);
    const TFourCC Id = Fields.U32LE();
    const quint32 Size = Fields.U32BE();
    // Only a FORM of type AIFF is accepted; the form size is big-endian.
    if (Id != MakeFourCC("FORM") || Fields.U32LE() != MakeFourCC("AIFF"))
        throw EChunkNotFound(ChunkNotFound);
    Form = TChunkInfo();
    Form.Id = Id;
    Form.FormType = MakeFourCC("AIFF");
    Form.Size = Size;
    // DataOffset 8 puts DataOffset + 4 on the first chunk at 12, the same offset the RIFF searches
    // skip to.
    Form.DataOffset = 8;
}

// Returns the chunk's declared size with the position at its data; 0 means not found, and a found
// chunk whose size is 0 also returns 0.
quint32 TWavParser::SeekAiffChunk(TFourCC Id)
{
    const qint64 End = FileSize();
    qint64 Position = File().GetPosition();
    TFourCC ChunkId = 0;
    quint32 Size = 0;
    while (Position + 8 <= End && ReadHeader(ChunkId, Size, true)) {
        if (ChunkId == Id)
            return Size;
        Position += 8 + qint64(Size) + (Size & 1);
        if (Position >= End)
            break;
        SeekTo(Position);
    }
    return 0;
}

void TWavParser::ReadAiffFormat(const TChunkInfo& Form, TWaveFormatRecord& Format)
{
    SeekTo(qint64(Form.DataOffset) + 4);
    const quint32 Size = SeekAiffChunk(MakeFourCC("COMM"));
    if (Size == 0)
        throw EChunkNotFound(ChunkNotFound);
    char Comm[18];
    // At most 18 bytes are read; a shorter chunk or read makes the field reads throw DamagedFile.
    const qint32 Got = File().Read(Comm, qint32(std::min<quint32>(Size, sizeof Comm)));
    TFieldReader Fields(Comm, Got);
    Format = TWaveFormatRecord();
    Format.FormatTag = 1;
    Format.Channels = Fields.U16BE();
    Fields.U32BE();  // sample frames: the data chunk's size rules
    Format.BitsPerSample = Fields.U16BE();
    const double Rate = Fields.Extended80BE();
    // NaN fails both comparisons, so it is refused along with negative rates and rates beyond 32
    // bits.
    if (!(Rate >= 0 && Rate <= 0xFFFFFFFFu))
        throw EWavParserError(UnsupportedFormat);
    Format.SamplesPerSec = quint32(plat::Round64(Rate));
    const quint32 SampleBytes = Format.BitsPerSample / 8;
    // Stereo 16-bit at 44100 gives 2-byte samples, BlockAlign 4 and 176400 bytes a second. Sizes
    // that are not whole bytes are refused later by CheckFormat.
    Format.AvgBytesPerSec = Format.Channels * Format.SamplesPerSec * SampleBytes;
    Format.BlockAlign = quint16(Format.Channels * SampleBytes);
}

void TWavParser::FindSoundData(const TChunkInfo& Form, TChunkInfo& Chunk)
{
    SeekTo(qint64(Form.DataOffset) + 4);
    const quint32 Size = SeekAiffChunk(MakeFourCC("SSND"));
    if (Size == 0)
        throw EChunkNotFound(ChunkNotFound);
    char Fields8[8];
    // The reader covers only the bytes read, so a short read throws DamagedFile.
    TFieldReader Fields(Fields8, File().Read(Fields8, 8));
    const quint32 Offset = Fields.U32BE();
    Fields.U32BE();  // block size
    // Size is tested first so that Size - 8 cannot wrap below zero.
    if (Size < 8 || Offset > Size - 8)
        throw EWavParserError(DamagedFile);
    // The sound starts Offset bytes into the chunk's data; a start beyond the file is a damaged file,
    // never a wrapped position inside the header.
    const qint64 DataStart = File().GetPosition() + qint64(Offset);
    if (DataStart > FileSize())
        throw EWavParserError(DamagedFile);
    Chunk = TChunkInfo();
    Chunk.Id = MakeFourCC("SSND");
    Chunk.DataOffset = quint32(DataStart);
    // Excludes the 8 bytes of offset and block size and the skipped offset: Size 1008 with Offset
    // 0 gives 1000 bytes.
    Chunk.Size = Size - 8 - Offset;
}

void TWavParser::CopyChunkData(const TChunkInfo& Chunk, plat::TStream& Stream, qint32 Count, quint32 Offset)
{
    // Count must fit the one buffer, which is made on the first copy and reused.
    if (Count < 0 || Count > CopyPiece)
        throw EWavParserError(CannotChangePosition);
    if (!FCopyBuffer)
        FCopyBuffer = std::make_unique<char[]>(CopyPiece);
    // Offset counts from the chunk's data start.
    SeekTo(qint64(Chunk.DataOffset) + Offset);
    File().ReadBuffer(FCopyBuffer.get(), Count);
    Stream.WriteBuffer(FCopyBuffer.get(), Count);
}

// ---- extractors -----------------------------------------------------------------------------------

TRiffChunkDataExtractor::TRiffChunkDataExtractor(const QString& FileName, TFourCC ChunkId, TFourCC FormType)
    : ChunkId(ChunkId)
    , FormType(FormType)
    , FParser(std::make_unique<TWavParser>())
{
    // Any parser error, including EChunkNotFound, leaves the constructor. For AIFF names the sound
    // chunk comes from FindSoundData whatever ChunkId and FormType are.
    FParser->SetFileName(FileName);
    if (IsWaveFileName(FileName)) {
        FParser->FindRiffForm(FormType, FormChunk);
        FParser->FindChunk(ChunkId, FormChunk, DataChunk);
    } else {
        FParser->ReadAiffHeader(FormChunk);
        FParser->FindSoundData(FormChunk, DataChunk);
    }
}

TRiffChunkDataExtractor::~TRiffChunkDataExtractor() = default;

void TRiffChunkDataExtractor::ExtractData(plat::TStream& Stream, quint32 Offset, qint32 Count)
{
    FParser->CopyChunkData(DataChunk, Stream, Count, Offset);
}

TWaveDataExtractor::TWaveDataExtractor(const QString& FileName)
    : TRiffChunkDataExtractor(FileName, MakeFourCC("data"), MakeFourCC("WAVE"))
{
}

quint32 ChunkBytesPresent(const TChunkInfo& DataChunk, qint64 FileSize)
{
    // DataOffset 44, Size 1000 and a 544-byte file give 500 bytes present.
    const qint64 Available = std::max<qint64>(0, FileSize - qint64(DataChunk.DataOffset));
    return quint32(std::min<qint64>(DataChunk.Size, Available));
}

// ---- loading --------------------------------------------------------------------------------------

TWaveFormatRecord ReadSoundFormat(const QString& FileName)
{
    // Its own parser, closed when the function returns.
    TWavParser Parser;
    Parser.SetFileName(FileName);
    TWaveFormatRecord Format;
    if (IsWaveFileName(FileName)) {
        TChunkInfo Form;
        try {
            Parser.FindRiffForm(MakeFourCC("WAVE"), Form);
        } catch (const EChunkNotFound&) {
            // A missing form becomes an EWavParserError with an empty message; a missing fmt chunk
            // still leaves as EChunkNotFound.
            throw EWavParserError(QString());
        }
        TChunkInfo Fmt;
        Parser.FindChunk(MakeFourCC("fmt "), Form, Fmt);
        char Record[18] = {};
        const qint32 Got = Parser.ReadChunk(Fmt, Record, sizeof Record);
        // A 16-byte chunk has no extra-size field: it reads as 0.
        TFieldReader Fields(Record, Got < 16 ? Got : qint32(sizeof Record));
        Format.FormatTag = Fields.U16LE();
        Format.Channels = Fields.U16LE();
        Format.SamplesPerSec = Fields.U32LE();
        Format.AvgBytesPerSec = Fields.U32LE();
        Format.BlockAlign = Fields.U16LE();
        Format.BitsPerSample = Fields.U16LE();
        Format.ExtraSize = Fields.U16LE();
    } else {
        TChunkInfo Form;
        try {
            Parser.ReadAiffHeader(Form);
        } catch (const EChunkNotFound&) {
            throw EWavParserError(QString());
        }
        Parser.ReadAiffFormat(Form, Format);
    }
    CheckFormat(Format);
    return Format;
}

TSoundFileSize MeasureSoundFile(const QString& FileName)
{
    TSoundFileSize Size;
    Size.Format = ReadSoundFormat(FileName);
    TWaveDataExtractor Extractor(FileName);
    // CheckFormat has already limited FrameBytes to 1, 2 or 4.
    const quint32 FrameBytes = Size.Format.Channels * (Size.Format.BitsPerSample / 8);
    Size.DataBytes = ChunkBytesPresent(Extractor.DataChunk, Extractor.Parser().FileSize());
    // Drops a partial last frame: 1003 bytes of 16-bit stereo keep 1000.
    Size.DataBytes -= Size.DataBytes % FrameBytes;
    if (Size.DataBytes == 0)
        throw EWavParserError(DamagedFile);
    // 8-bit data doubles when widened; 16-bit data is followed by the zero tail. 1000 bytes of
    // 8-bit data need 2000 bytes.
    Size.StoreBytes = Size.Format.BitsPerSample == 8 ? 2 * qint64(Size.DataBytes) : qint64(Size.DataBytes) + StoreTail;
    if (Size.StoreBytes > plat::MaxStreamSize)
        throw EWavParserError(UnsupportedFormat);
    return Size;
}

void ReadWaveFile(const QString& FileName)
{
    // Returns quietly, with nothing changed, while the application closes or with no name.
    if (QCoreApplication::closingDown() || FileName.isEmpty())
        return;
    if (!SampleStore)
        throw EWavParserError(NoFileToProcess);

    // The file is opened and checked before any global value changes, so a bad file leaves the
    // document as it was.
    const TSoundFileSize Size = MeasureSoundFile(FileName);
    const TWaveFormatRecord& Format = Size.Format;
    const quint32 DataBytes = Size.DataBytes;
    TWaveDataExtractor Extractor(FileName);

    const bool Aiff = !IsWaveFileName(FileName);
    SampleRate = Format.SamplesPerSec;
    // Counts 2 bytes a sample, the width the store holds once 8-bit data is widened.
    BytesPerSecond = Format.SamplesPerSec * Format.Channels * 2;
    BitsPerSample = Format.BitsPerSample;
    ChannelCount = Format.Channels;
    SampleDataLength = qint32(DataBytes);
    if (DocWindow) {
        DocWindow->DocumentBits = quint8(Format.BitsPerSample);
        DocWindow->OutputBits = quint8(Format.BitsPerSample);
    }

    SampleStore->SetSize(SampleDataLength + 16);
    SampleStore->SetPosition(0);
    // Into a file-backed store each piece of the data chunk is copied from file to file; what cannot be
    // copied so goes through the extractor.
    const int StoreFile = FileHandleOf(SampleStore);
    std::unique_ptr<plat::TFileStream> Sound;
    if (StoreFile >= 0) {
        Sound = std::make_unique<plat::TFileStream>(FileName, plat::fmOpenRead);
        // Read from start to end: a sound not in the page cache comes in with a larger read-ahead.
        ::posix_fadvise(Sound->Handle(), 0, 0, POSIX_FADV_SEQUENTIAL);
    }
    quint32 Copied = 0;
    while (Copied < DataBytes) {
        qint32 Piece = qint32(CopyFileRange(Sound ? Sound->Handle() : -1, qint64(Extractor.DataChunk.DataOffset) + Copied,
                                            StoreFile, Copied, std::min<quint32>(DataBytes - Copied, FileCopyPiece)));
        // When CopyFileRange moves nothing, up to CopyPiece bytes are copied through the extractor
        // from the same offset instead.
        if (Piece == 0) {
            Piece = qint32(std::min<quint32>(DataBytes - Copied, CopyPiece));
            SampleStore->SetPosition(qint32(Copied));
            Extractor.ExtractData(*SampleStore, Copied, Piece);
        }
        Copied += quint32(Piece);
        // Percent done: 500 of 2000 bytes gives 25.
        ProcessProgress.SetPosition(plat::Round(double(Copied) / DataBytes * 100));
        // A cancel leaves the store partly filled with the new sizes and format already set.
        if (Cancelled())
            return;
    }
    const char Zeros[StoreTail] = {};
    SampleStore->SetPosition(SampleDataLength);
    // For 8-bit data these zeros lie inside the area the widening overwrites.
    SampleStore->WriteBuffer(Zeros, StoreTail);

    if (Format.BitsPerSample == 8) {
        // The store grows before widening so the widened bytes fit; the width and length change
        // only when the widening finished.
        SampleStore->SetSize(2 * SampleDataLength);
        if (!WidenStore(SampleDataLength, Aiff))
            return;
        BitsPerSample = 16;
        SampleDataLength *= 2;
    } else if (Aiff) {
        // AIFF samples are big-endian; the swap gives the little-endian order the widened data
        // also uses.
        SwapStore(SampleDataLength);
    }
}
