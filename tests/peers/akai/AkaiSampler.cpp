/*
 * Simulates an Akai S2000 sampler as a SCSI processor device for tests: the host switches remote
 * mode on, sends SysEx messages, asks how many bytes wait and fetches them, and moves raw sample
 * words through the same send and fetch commands in data mode. Other takes each command under
 * FLock and hands it to CommandLocked, which routes message bytes through TakeMessageBytes and
 * HandleMessage to handlers that change the stored samples and programs and queue answers in
 * FOutgoing. A sample upload runs in order: header message, handshake (possibly preceded by a
 * wait) delivered when the host polls, then raw chunks until the header's word count is filled.
 * SetFault picks one TAkaiFault, whose Argument means a chunk number, a byte count or a keygroup
 * number depending on the fault.
 */
#include "tests/peers/akai/AkaiSampler.h"

#include "platform/aspi/AspiRequests.h"
#include "tests/peers/scsi/SpcInquiry.h"

#include <algorithm>

namespace ScsiPeers {

namespace {

constexpr quint8 SysExStart = 0xF0;
constexpr quint8 SysExEnd = 0xF7;
constexpr quint8 AkaiId = 0x47;
constexpr quint8 ModelId = 0x48;
constexpr quint8 Channel = 0;

// Operation codes of the S1000 family.
constexpr quint8 OpStatusRequest = 0x00;
constexpr quint8 OpStatus = 0x01;
constexpr quint8 OpProgramListRequest = 0x02;
constexpr quint8 OpProgramList = 0x03;
constexpr quint8 OpSampleListRequest = 0x04;
constexpr quint8 OpSampleList = 0x05;
constexpr quint8 OpProgramData = 0x07;
constexpr quint8 OpKeygroupData = 0x09;
constexpr quint8 OpSampleHeaderRequest = 0x0A;
constexpr quint8 OpSampleHeader = 0x0B;
constexpr quint8 OpSampleDataRequest = 0x0C;
constexpr quint8 OpReply = 0x16;

// A block is 192 bytes; on the wire each byte travels as two bytes of four bits, so one block
// takes 384 message bytes.
constexpr int BlockBytes = 192;
constexpr int NibbleBytes = 2 * BlockBytes;
constexpr int NameOffset = 3;
constexpr int NameLength = 12;
constexpr int KeygroupNameOffset = 34;
constexpr quint32 MaxBlocks = 1022;

// The character set: index 0..40.
const char CharacterSet[] = "0123456789 ABCDEFGHIJKLMNOPQRSTUVWXYZ#+-.";
// The length of CharacterSet without its terminator; index 10 is the space, which serves as the
// blank in names.
constexpr int CharacterCount = 41;
constexpr quint8 Blank = 10;

// Upper-cases C and returns its index in CharacterSet, so 'a' gives 11; any character outside the
// set maps to Blank.
quint8 CharacterIndex(QChar C)
{
    const char Upper = C.toUpper().toLatin1();
    for (int I = 0; I < CharacterCount; ++I)
        if (CharacterSet[I] == Upper && Upper != 0)
            return quint8(I);
    return Blank;
}

// Writes Groups bytes of seven bits each, least significant first; 1022 in two groups gives 0x7E
// then 0x07. Bits above 7 × Groups are dropped.
void Append7(QByteArray& Out, quint32 Value, int Groups)
{
    for (int I = 0; I < Groups; ++I) {
        Out.append(char(Value & 0x7F));
        Value >>= 7;
    }
}

// Inverse of Append7: walks from the highest group down, so 0x7E, 0x07 at Offset gives (7 << 7) |
// 126 = 1022. The top bit of each byte is ignored.
quint32 Read7(const QByteArray& In, int Offset, int Groups)
{
    quint32 Value = 0;
    for (int I = Groups - 1; I >= 0; --I)
        Value = (Value << 7) | (quint8(In[Offset + I]) & 0x7F);
    return Value;
}

// Low four bits first, then high: 0xA5 becomes 0x05, 0x0A.
void AppendNibbles(QByteArray& Out, const quint8* Bytes, int Count)
{
    for (int I = 0; I < Count; ++I) {
        Out.append(char(Bytes[I] & 0x0F));
        Out.append(char(Bytes[I] >> 4));
    }
}

// Needs a whole block of 384 bytes from Offset and refuses any byte above 0x0F; on refusal Block
// may already be partly written.
bool ReadNibbles(const QByteArray& In, int Offset, TAkaiBlock& Block)
{
    if (In.size() < Offset + NibbleBytes)
        return false;
    for (int I = 0; I < BlockBytes; ++I) {
        const quint8 Low = quint8(In[Offset + 2 * I]);
        const quint8 High = quint8(In[Offset + 2 * I + 1]);
        if (Low > 0x0F || High > 0x0F)
            return false;
        Block[I] = quint8(Low | (High << 4));
    }
    return true;
}

// Every sampler message except handshakes opens with these five bytes: start, manufacturer,
// channel, operation, model.
QByteArray Frame(quint8 Op)
{
    QByteArray Out;
    Out.append(char(SysExStart));
    Out.append(char(AkaiId));
    Out.append(char(Channel));
    Out.append(char(Op));
    Out.append(char(ModelId));
    return Out;
}

// Sample headers keep their word count here at offset 26, as AddSample writes it and UsedWords
// reads it.
quint32 LittleEndian32(const TAkaiBlock& Block, int Offset)
{
    return quint32(Block[Offset]) | quint32(Block[Offset + 1]) << 8 | quint32(Block[Offset + 2]) << 16 |
           quint32(Block[Offset + 3]) << 24;
}

void PutLittleEndian32(TAkaiBlock& Block, int Offset, quint32 Value)
{
    for (int I = 0; I < 4; ++I)
        Block[Offset + I] = quint8(Value >> (8 * I));
}

// Compares the 12 encoded name bytes, so names match only when their character indexes are equal.
bool SameName(const TAkaiBlock& A, int OffsetA, const TAkaiBlock& B, int OffsetB)
{
    return std::equal(A.begin() + OffsetA, A.begin() + OffsetA + NameLength, B.begin() + OffsetB);
}

// A keygroup of type 2 spanning Low..High at bytes 3 and 4, with an all-blank name that matches
// only a sample whose name is also blank.
TAkaiBlock BlankKeygroup(quint8 Low, quint8 High)
{
    TAkaiBlock Keygroup{};
    Keygroup[0] = 2;
    Keygroup[3] = Low;
    Keygroup[4] = High;
    std::fill(Keygroup.begin() + KeygroupNameOffset, Keygroup.begin() + KeygroupNameOffset + NameLength, Blank);
    return Keygroup;
}

}  // namespace

TAkaiSampler::TAkaiSampler()
    : TStandardTarget(ProcessorDevice, "AKAI", "S2000", "1.00")
{
}

// Names longer than 12 characters are cut; shorter ones are padded with Blank.
std::array<quint8, 12> TAkaiSampler::EncodeName(const QString& Name)
{
    std::array<quint8, 12> Out;
    Out.fill(Blank);
    for (int I = 0; I < NameLength && I < Name.size(); ++I)
        Out[I] = CharacterIndex(Name[I]);
    return Out;
}

// Indexes outside the character set show as '?', for instance the 45 that NameIndex45 plants.
QString TAkaiSampler::BlockName(const TAkaiBlock& Block, int Offset)
{
    QString Out;
    for (int I = 0; I < NameLength; ++I) {
        const quint8 Index = Block[Offset + I];
        Out.append(Index < CharacterCount ? QChar::fromLatin1(CharacterSet[Index]) : QChar('?'));
    }
    return Out;
}

// Builds a type-3 header, the type HandleSampleHeader requires. The word count is Data bytes / 2,
// so an odd last byte is left out of it; the last word index at 34 is Words − 1, or 0 for empty
// data.
void TAkaiSampler::AddSample(const QString& Name, const QByteArray& Data, quint16 Rate, bool RateValid)
{
    std::lock_guard Lock(FLock);
    TAkaiStoredSample Sample;
    TAkaiBlock& H = Sample.Header;
    const quint32 Words = quint32(Data.size() / 2);
    H[0] = 3;
    // 1 for rates above 22050 Hz, otherwise 0.
    H[1] = Rate > 22050 ? 1 : 0;
    H[2] = 60;
    const auto Encoded = EncodeName(Name);
    std::copy(Encoded.begin(), Encoded.end(), H.begin() + NameOffset);
    H[15] = RateValid ? 128 : 0;  // whether the rate at 138 and 139 is valid
    H[19] = 2;
    H[138] = quint8(Rate);
    H[139] = quint8(Rate >> 8);
    PutLittleEndian32(H, 26, Words);
    PutLittleEndian32(H, 34, Words ? Words - 1 : 0);
    Sample.Data = Data;
    FSamples.push_back(Sample);
}

// Type 1 with play range 21..127 at bytes 19 and 20, the range KeygroupProblems checks keygroups
// against.
void TAkaiSampler::AddProgram(const QString& Name)
{
    std::lock_guard Lock(FLock);
    TAkaiStoredProgram Program;
    Program.Header[0] = 1;
    const auto Encoded = EncodeName(Name);
    std::copy(Encoded.begin(), Encoded.end(), Program.Header.begin() + NameOffset);
    Program.Header[19] = 21;
    Program.Header[20] = 127;
    FPrograms.push_back(Program);
}

// Memory capacity in words: reported by status and checked when a sample header arrives.
void TAkaiSampler::SetMemoryWords(quint32 Words)
{
    std::lock_guard Lock(FLock);
    FMemoryWords = Words;
}

std::vector<TAkaiStoredSample> TAkaiSampler::Samples() const
{
    std::lock_guard Lock(FLock);
    return FSamples;
}

std::vector<TAkaiStoredProgram> TAkaiSampler::Programs() const
{
    std::lock_guard Lock(FLock);
    return FPrograms;
}

// Reports each keygroup whose name matches no stored sample, whose keys run backwards, or whose
// keys leave the program's play range; with play range 21..127, keys 10..20 are reported as
// outside it.
QStringList TAkaiSampler::KeygroupProblems() const
{
    std::lock_guard Lock(FLock);
    QStringList Problems;
    for (size_t P = 0; P < FPrograms.size(); ++P) {
        const TAkaiBlock& Program = FPrograms[P].Header;
        const int PlayLow = Program[19];
        const int PlayHigh = Program[20];
        for (size_t K = 0; K < FPrograms[P].Keygroups.size(); ++K) {
            const TAkaiBlock& Keygroup = FPrograms[P].Keygroups[K];
            const QString Where = QStringLiteral("program %1 keygroup %2: ").arg(P).arg(K);
            const bool Named = std::any_of(FSamples.begin(), FSamples.end(), [&](const TAkaiStoredSample& S) {
                return SameName(S.Header, NameOffset, Keygroup, KeygroupNameOffset);
            });
            if (!Named)
                Problems << Where + QStringLiteral("names no sample (") + BlockName(Keygroup, KeygroupNameOffset) + ")";
            const int Low = Keygroup[3];
            const int High = Keygroup[4];
            if (Low > High)
                Problems << Where + QStringLiteral("keys %1..%2 run backwards").arg(Low).arg(High);
            if (Low < PlayLow || High > PlayHigh)
                Problems << Where + QStringLiteral("keys %1..%2 outside the play range %3..%4")
                                        .arg(Low).arg(High).arg(PlayLow).arg(PlayHigh);
        }
    }
    return Problems;
}

// Only one fault is set at a time; a later call replaces both the fault and its argument.
void TAkaiSampler::SetFault(TAkaiFault Fault, int Argument)
{
    std::lock_guard Lock(FLock);
    FFault = Fault;
    FFaultArgument = Argument;
}

// The hook receives the number of each raw data chunk fetched, counted from 1 per data request.
void TAkaiSampler::SetDataFetchedHook(std::function<void(int)> Hook)
{
    std::lock_guard Lock(FLock);
    FDataFetchedHook = std::move(Hook);
}

// The hook is copied under FLock and called after the lock is released, so it runs without FLock
// held. The data-in room is capped at 1 << 24, the reach of the 24-bit length field, which also
// keeps it within int.
plat::TSimulatedScsiReply TAkaiSampler::Other(std::span<const quint8> Cdb, std::span<const quint8> DataOut,
                                                   std::size_t DataInRoom)
{
    int FetchedChunk = 0;
    std::function<void(int)> Hook;
    plat::TSimulatedScsiReply Reply;
    {
        std::lock_guard Lock(FLock);
        QByteArray In;
        const QByteArray Out(reinterpret_cast<const char*>(DataOut.data()), qsizetype(DataOut.size()));
        Reply.Status = CommandLocked(Cdb, Out, In, int(std::min<std::size_t>(DataInRoom, 1 << 24)), FetchedChunk);
        Reply.DataIn.assign(In.begin(), In.end());
        Hook = FDataFetchedHook;
    }
    if (FetchedChunk > 0 && Hook)
        Hook(FetchedChunk);
    return Reply;
}

// Byte 0 selects the command, bytes 2..4 give a 24-bit big-endian length, and bit 7 of byte 5
// selects raw sample data instead of messages. A CDB shorter than 6 bytes gets check condition.
quint8 TAkaiSampler::CommandLocked(std::span<const quint8> Cdb, const QByteArray& DataOut, QByteArray& DataIn,
                                       int DataInCapacity, int& FetchedChunk)
{
    constexpr quint8 ScsiGood = plat::ScsiStatusGood;
    constexpr quint8 ScsiCheckCondition = plat::ScsiStatusCheckCondition;
    DataIn.clear();
    if (Cdb.size() < 6)
        return ScsiCheckCondition;
    const quint32 Length = quint32(Cdb[2]) << 16 | quint32(Cdb[3]) << 8 | Cdb[4];
    const bool DataMode = (Cdb[5] & 0x80) != 0;

    switch (Cdb[0]) {
    case 0x09:  // remote mode on (byte 2 = 1) or off
        // Leaving remote mode drops every queue and partial message; a sample whose data was still
        // arriving stays stored but is marked incomplete.
        FRemote = Cdb[2] != 0;
        if (!FRemote) {
            FIncoming.clear();
            FOutgoing.clear();
            FDataOut.clear();
            if (FHeaderState == THeaderState::Data && FReceivingSample >= 0)
                FSamples[size_t(FReceivingSample)].Complete = false;
            FHeaderState = THeaderState::None;
            FReceivingSample = -1;
        }
        return ScsiGood;
    case 0x0C: {  // message or raw data from the host
        // The data sent must be exactly Length bytes, and only in remote mode; each refusal counts
        // as rejected.
        if (!FRemote || quint32(DataOut.size()) != Length) {
            ++FRejected;
            return ScsiCheckCondition;
        }
        if (!DataMode) {
            FPacketSizes.push_back(int(Length));
            TakeMessageBytes(DataOut);
            return ScsiGood;
        }
        // Raw data is taken only after a header's handshake put the sampler in Data state.
        if (FHeaderState != THeaderState::Data || FReceivingSample < 0)
            return ScsiCheckCondition;
        FRawIn.push_back(int(Length));
        // The chunk is recorded first, so FFaultArgument counts chunks from 1: an argument of 2
        // fails the second chunk.
        if (FFault == TAkaiFault::FailedChunk && int(FRawIn.size()) == FFaultArgument)
            return ScsiCheckCondition;
        TAkaiStoredSample& Sample = FSamples[size_t(FReceivingSample)];
        // A chunk that would pass the header's byte count is refused whole, leaving earlier chunks
        // in place.
        if (quint32(Sample.Data.size()) + Length > FDataExpected)
            return ScsiCheckCondition;
        Sample.Data.append(DataOut);
        if (quint32(Sample.Data.size()) == FDataExpected) {
            Sample.Complete = true;
            FHeaderState = THeaderState::None;
            FReceivingSample = -1;
        }
        return ScsiGood;
    }
    case 0x0D: {  // bytes waiting
        if (!FRemote)
            return ScsiCheckCondition;
        quint32 Waiting;
        // Data mode reports the sample data still to fetch; message mode reports queued messages,
        // after PollHandshake has had the chance to queue a pending handshake.
        if (DataMode) {
            Waiting = quint32(FDataOut.size());
        } else {
            if (FOutgoing.isEmpty())
                PollHandshake();
            Waiting = quint32(FOutgoing.size());
            // CountAbove8194 overstates the count as 9000 whenever anything waits; babbling claims
            // FFaultArgument bytes when nothing does.
            if (Waiting > 0 && FFault == TAkaiFault::CountAbove8194)
                Waiting = 9000;
            if (Waiting == 0 && FBabbling)
                Waiting = quint32(FFaultArgument);
        }
        QByteArray Answer(6, '\0');
        Answer[0] = char(Waiting >> 16);
        Answer[1] = char(Waiting >> 8);
        Answer[2] = char(Waiting);
        // Six bytes with the count big-endian in the first three, cut to the room the host gave.
        DataIn = Answer.left(DataInCapacity);
        return ScsiGood;
    }
    case 0x0E: {  // fetch
        if (!FRemote)
            return ScsiCheckCondition;
        // While babbling with nothing queued, each message fetch returns zeros: the smallest of
        // Length, the room and FFaultArgument.
        if (!DataMode && FBabbling && FOutgoing.isEmpty()) {
            ++FBabbleFetches;
            DataIn = QByteArray(std::min({int(Length), DataInCapacity, FFaultArgument}), '\0');
            return ScsiGood;
        }
        QByteArray& Source = DataMode ? FDataOut : FOutgoing;
        const int Count = std::min({int(Length), DataInCapacity, int(Source.size())});
        DataIn = Source.left(Count);
        Source.remove(0, Count);
        // Babbling begins only after a fetch empties the message queue with the Babbling fault
        // set.
        if (!DataMode && Count > 0 && Source.isEmpty() && FFault == TAkaiFault::Babbling)
            FBabbling = true;
        if (DataMode && Count > 0) {
            FRawOut.push_back(Count);
            // QueueSampleData resets the chunk counter, so the first fetched chunk of each request
            // is 1.
            FetchedChunk = ++FDataChunkOut;
        }
        return ScsiGood;
    }
    default:
        return ScsiCheckCondition;
    }
}

// Bytes before a start byte are discarded and counted as one rejection each time; a message
// without its end byte yet stays in FIncoming until later bytes complete it. For 00 F0 … F7 the 00
// is rejected and the message handled.
void TAkaiSampler::TakeMessageBytes(const QByteArray& Bytes)
{
    FIncoming.append(Bytes);
    for (;;) {
        const int Start = FIncoming.indexOf(char(SysExStart));
        if (Start < 0) {
            if (!FIncoming.isEmpty())
                ++FRejected;
            FIncoming.clear();
            return;
        }
        if (Start > 0) {
            ++FRejected;
            FIncoming.remove(0, Start);
        }
        const int End = FIncoming.indexOf(char(SysExEnd));
        if (End < 0)
            return;
        const QByteArray Message = FIncoming.left(End + 1);
        FIncoming.remove(0, End + 1);
        HandleMessage(Message);
    }
}

void TAkaiSampler::HandleMessage(const QByteArray& Message)
{
    // Every complete message is recorded, readable or not, before any check.
    FMessages.push_back(Message);
    // Readable means at least 6 bytes, the expected manufacturer, channel and model, and every
    // byte between the first and the last below 0x80.
    bool Readable = Message.size() >= 6 && quint8(Message[1]) == AkaiId && quint8(Message[2]) == Channel &&
                    quint8(Message[4]) == ModelId;
    for (int I = 1; Readable && I < Message.size() - 1; ++I)
        Readable = quint8(Message[I]) < 0x80;
    if (!Readable) {
        ++FRejected;
        return;
    }
    // The Silent fault records messages but answers none.
    if (FFault == TAkaiFault::Silent)
        return;
    switch (quint8(Message[3])) {
    case OpStatusRequest:
        QueueStatus();
        break;
    case OpProgramListRequest: {
        std::vector<const TAkaiBlock*> Blocks;
        for (const TAkaiStoredProgram& P : FPrograms)
            Blocks.push_back(&P.Header);
        QueueList(OpProgramList, Blocks);
        break;
    }
    case OpSampleListRequest: {
        std::vector<const TAkaiBlock*> Blocks;
        for (const TAkaiStoredSample& S : FSamples)
            Blocks.push_back(&S.Header);
        QueueList(OpSampleList, Blocks);
        break;
    }
    case OpSampleHeaderRequest: {
        // Exactly 8 bytes: five of framing, two groups of sample number, the end byte; anything
        // else or an unknown number gets an error reply.
        const int Number = Message.size() == 8 ? int(Read7(Message, 5, 2)) : -1;
        if (Number < 0 || Number >= int(FSamples.size()))
            QueueReply(true);
        else
            QueueSampleHeader(Number);
        break;
    }
    case OpSampleHeader:
        HandleSampleHeader(Message);
        break;
    case OpSampleDataRequest:
        QueueSampleData(Message);
        break;
    case OpProgramData:
        HandleProgram(Message);
        break;
    case OpKeygroupData:
        HandleKeygroup(Message);
        break;
    default:
        QueueReply(true);
        break;
    }
}

// Sums the word counts of all stored samples, incomplete ones included.
quint32 TAkaiSampler::UsedWords() const
{
    quint32 Used = 0;
    for (const TAkaiStoredSample& S : FSamples)
        Used += LittleEndian32(S.Header, 26);
    return Used;
}

// After the version come total blocks, free blocks (samples and programs each use one), memory
// words and free words, all as 7-bit groups; free values floor at 0.
void TAkaiSampler::QueueStatus()
{
    QByteArray Out = Frame(OpStatus);
    Out.append(char(0));  // software version, minor
    Out.append(char(2));  // major
    const quint32 Used = quint32(FSamples.size() + FPrograms.size());
    Append7(Out, MaxBlocks, 2);
    Append7(Out, Used < MaxBlocks ? MaxBlocks - Used : 0, 2);
    Append7(Out, FMemoryWords, 4);
    const quint32 UsedW = UsedWords();
    Append7(Out, UsedW < FMemoryWords ? FMemoryWords - UsedW : 0, 4);
    Out.append(char(Channel));
    Out.append(char(SysExEnd));
    Queue(Out);
}

// A count, then the 12 encoded name bytes of each block; name indexes stay below 41, within the
// 7-bit range.
void TAkaiSampler::QueueList(quint8 Op, const std::vector<const TAkaiBlock*>& Blocks)
{
    QByteArray Out = Frame(Op);
    Append7(Out, quint32(Blocks.size()), 2);
    for (const TAkaiBlock* Block : Blocks)
        Out.append(reinterpret_cast<const char*>(Block->data() + NameOffset), NameLength);
    Out.append(char(SysExEnd));
    Queue(Out);
}

void TAkaiSampler::QueueSampleHeader(int Number)
{
    TAkaiBlock Header = FSamples[size_t(Number)].Header;
    // NameIndex45 places an index outside the character set in the copy sent; the stored header
    // keeps its name.
    if (FFault == TAkaiFault::NameIndex45)
        Header[NameOffset] = 45;
    QByteArray Out = Frame(OpSampleHeader);
    Append7(Out, quint32(Number), 2);
    // ShortHeader sends only the first 50 bytes, 100 nibble bytes instead of 384.
    AppendNibbles(Out, Header.data(), FFault == TAkaiFault::ShortHeader ? 50 : BlockBytes);
    Out.append(char(SysExEnd));
    Queue(Out);
}

void TAkaiSampler::QueueSampleData(const QByteArray& Message)
{
    // Exactly 18 bytes, with the sample number at 5, the word offset at 7 and the word count at
    // 11; on success nothing is queued and the words wait in FDataOut for data-mode fetches.
    if (Message.size() != 18) {
        QueueReply(true);
        return;
    }
    const int Number = int(Read7(Message, 5, 2));
    const quint32 Offset = Read7(Message, 7, 4);
    const quint32 Words = Read7(Message, 11, 4);
    if (Number >= int(FSamples.size())) {
        QueueReply(true);
        return;
    }
    const TAkaiStoredSample& Sample = FSamples[size_t(Number)];
    const quint32 Have = quint32(Sample.Data.size() / 2);
    // Written as Words > Have − Offset so the sum cannot overflow: with 100 words stored, offset
    // 90 and count 20 is refused.
    if (Offset > Have || Words > Have - Offset) {
        QueueReply(true);
        return;
    }
    FDataOut = Sample.Data.mid(int(Offset * 2), int(Words * 2));
    FDataChunkOut = 0;
}

void TAkaiSampler::HandleSampleHeader(const QByteArray& Message)
{
    TAkaiBlock Header{};
    // Exactly 392 bytes: seven of framing and number, one nibble-encoded block, the end byte.
    if (Message.size() != 7 + NibbleBytes + 1 || !ReadNibbles(Message, 7, Header)) {
        QueueReply(true);
        return;
    }
    const int Number = int(Read7(Message, 5, 2));
    const quint32 Words = LittleEndian32(Header, 26);
    int Replace = -1;
    // Another sample with the same name will be replaced, so its words are not counted against
    // memory.
    for (size_t I = 0; I < FSamples.size(); ++I)
        if (int(I) != Number && SameName(FSamples[I].Header, NameOffset, Header, NameOffset))
            Replace = int(I);
    const quint32 Used = UsedWords() - (Replace >= 0 ? LittleEndian32(FSamples[size_t(Replace)].Header, 26) : 0);
    // Refuses anything not of sample type, an empty sample, or one that would exceed FMemoryWords.
    if (Header[0] != 3 || Words == 0 || Used + Words > FMemoryWords) {
        QueueReply(true);
        return;
    }
    FPendingHeader = Header;
    FPendingReplace = Replace;
    FReceivingSample = Number;  // the number asked for; settled when the sample is installed
    // EmptyAnswer leaves the header waiting with nothing queued; PollHandshake then never
    // acknowledges it.
    if (FFault == TAkaiFault::EmptyAnswer) {
        FHeaderState = THeaderState::WaitThenAck;
        return;
    }
    // A replacement, or the RepeatedWait fault, first sends a wait; the acknowledgement comes from
    // a later poll.
    if (Replace >= 0 || FFault == TAkaiFault::RepeatedWait) {
        FHeaderState = THeaderState::WaitThenAck;
        QueueHandshake(true);
        return;
    }
    // A plain new sample is installed at once and its acknowledgement queued.
    FHeaderState = THeaderState::Ack;
    PollHandshake();
}

// Runs when the host asks how many bytes wait and none do: a header waiting for its handshake gets it.
void TAkaiSampler::PollHandshake()
{
    if (FHeaderState == THeaderState::WaitThenAck) {
        if (FFault == TAkaiFault::EmptyAnswer)
            return;
        // RepeatedWait answers every poll with another wait, so the header is never installed.
        if (FFault == TAkaiFault::RepeatedWait) {
            QueueHandshake(true);
            return;
        }
    } else if (FHeaderState != THeaderState::Ack) {
        return;
    }
    // Install the sample: a number of an existing sample replaces it, any other goes after the last.
    int Target = FReceivingSample;
    // Replacing a duplicate that sits before Target shifts Target down one: with samples A, B, C,
    // number 2 and a duplicate at 0, C is overwritten, A erased and the sample ends at 1.
    const bool InPlace = Target >= 0 && Target < int(FSamples.size());
    TAkaiStoredSample Sample;
    Sample.Header = FPendingHeader;
    Sample.Complete = false;
    if (InPlace) {
        FSamples[size_t(Target)] = Sample;
        if (FPendingReplace >= 0) {
            FSamples.erase(FSamples.begin() + FPendingReplace);
            if (FPendingReplace < Target)
                --Target;
        }
    } else {
        if (FPendingReplace >= 0)
            FSamples.erase(FSamples.begin() + FPendingReplace);
        FSamples.push_back(Sample);
        Target = int(FSamples.size()) - 1;
    }
    FPendingReplace = -1;
    FReceivingSample = Target;
    // Raw data is counted in bytes, two per word.
    FDataExpected = LittleEndian32(FPendingHeader, 26) * 2;
    FHeaderState = THeaderState::Data;
    // The acknowledging handshake, after which data-mode sends are taken.
    QueueHandshake(false);
}

void TAkaiSampler::HandleProgram(const QByteArray& Message)
{
    // A program header is 392 bytes like a sample header; RefuseProgram fails every one.
    TAkaiBlock Header{};
    if (Message.size() != 7 + NibbleBytes + 1 || !ReadNibbles(Message, 7, Header) ||
        FFault == TAkaiFault::RefuseProgram) {
        QueueReply(true);
        return;
    }
    const int Number = int(Read7(Message, 5, 2));
    for (size_t I = 0; I < FPrograms.size(); ++I)
        if (int(I) != Number && SameName(FPrograms[I].Header, NameOffset, Header, NameOffset)) {
            QueueReply(true);  // a duplicate program name is an error
            return;
        }
    // A number within range overwrites the header and keeps the keygroups; any other number
    // appends a new program, remembered for keygroup messages addressed to 255.
    if (Number < int(FPrograms.size())) {
        FPrograms[size_t(Number)].Header = Header;
    } else {
        TAkaiStoredProgram Program;
        Program.Header = Header;
        // The program starts with as many keygroups as its header counts (byte 42), spanning its play
        // range and naming no sample until keygroup data replace them.
        for (int K = 0; K < Header[42]; ++K)
            Program.Keygroups.push_back(BlankKeygroup(Header[19], Header[20]));
        FPrograms.push_back(Program);
        FCreatedProgram = int(FPrograms.size()) - 1;
    }
    QueueReply(false);
}

void TAkaiSampler::HandleKeygroup(const QByteArray& Message)
{
    TAkaiBlock Keygroup{};
    // One byte longer than a program message: the keygroup number sits at 7, after the program
    // number at 5 and 6.
    if (Message.size() != 8 + NibbleBytes + 1 || !ReadNibbles(Message, 8, Keygroup)) {
        QueueReply(true);
        return;
    }
    int Program = int(Read7(Message, 5, 2));
    const int Number = quint8(Message[7]);
    // 255 addresses the program most recently created by HandleProgram.
    if (Program == 255)
        Program = FCreatedProgram;
    if (Program < 0 || Program >= int(FPrograms.size()) ||
        (FFault == TAkaiFault::RefuseKeygroup && Number == FFaultArgument)) {
        QueueReply(true);
        return;
    }
    std::vector<TAkaiBlock>& Keygroups = FPrograms[size_t(Program)].Keygroups;
    // A number past the end appends, whatever its value, so keygroups stay contiguous.
    if (Number < int(Keygroups.size()))
        Keygroups[size_t(Number)] = Keygroup;
    else
        Keygroups.push_back(Keygroup);
    QueueReply(false);
}

// The reply byte is 1 for an error and 0 for success; LongReply pads it with FFaultArgument zero
// bytes.
void TAkaiSampler::QueueReply(bool Error)
{
    QByteArray Out = Frame(OpReply);
    Out.append(char(Error ? 1 : 0));
    if (FFault == TAkaiFault::LongReply)
        Out.append(QByteArray(FFaultArgument, '\0'));
    Out.append(char(SysExEnd));
    Queue(Out);
}

// Handshakes use 0x7E in place of the manufacturer and carry no model: 0x7C asks the host to wait,
// 0x7F acknowledges. Each wait is counted for WaitsSent.
void TAkaiSampler::QueueHandshake(bool Wait)
{
    QByteArray Out;
    Out.append(char(SysExStart));
    Out.append(char(0x7E));
    Out.append(char(Channel));
    Out.append(char(Wait ? 0x7C : 0x7F));
    Out.append(char(0));  // packet number
    Out.append(char(SysExEnd));
    if (Wait)
        ++FWaits;
    Queue(Out);
}

// Callers already hold FLock; messages queue back to back and a fetch may split or join them.
void TAkaiSampler::Queue(const QByteArray& Message)
{
    FOutgoing.append(Message);
}

// Each accessor returns a copy taken under FLock, so tests can read it while commands run on
// another thread.
std::vector<QByteArray> TAkaiSampler::MessagesReceived() const
{
    std::lock_guard Lock(FLock);
    return FMessages;
}

std::vector<int> TAkaiSampler::RawChunksReceived() const
{
    std::lock_guard Lock(FLock);
    return FRawIn;
}

std::vector<int> TAkaiSampler::RawChunksSent() const
{
    std::lock_guard Lock(FLock);
    return FRawOut;
}

std::vector<int> TAkaiSampler::MessagePacketSizes() const
{
    std::lock_guard Lock(FLock);
    return FPacketSizes;
}

int TAkaiSampler::BabbleFetches() const
{
    std::lock_guard Lock(FLock);
    return FBabbleFetches;
}

int TAkaiSampler::WaitsSent() const
{
    std::lock_guard Lock(FLock);
    return FWaits;
}

bool TAkaiSampler::RemoteMode() const
{
    std::lock_guard Lock(FLock);
    return FRemote;
}

int TAkaiSampler::RejectedMessages() const
{
    std::lock_guard Lock(FLock);
    return FRejected;
}

}  // namespace ScsiPeers
