#include "sampler/AkaiS2000Driver.h"

#include "engine/FileAndMemoryStream.h"
#include "engine/WaveSmoother.h"
#include "platform/clock/Clock.h"
#include "platform/messages/MessageService.h"
#include "sampler/KeymapRule.h"
#include "sampler/SampleListView.h"
#include "sampler/StatusPanel.h"

#include <algorithm>
#include <exception>
#include <stdexcept>

namespace {

using namespace std::chrono_literals;

constexpr std::array<quint8, 6> OpeningCdb = {0x09, 0, 1, 1, 0, 0};
constexpr std::array<quint8, 6> ClosingCdb = {0x09, 0, 0, 0, 0, 0};
constexpr std::array<quint8, 6> InquiryCdb = {0x12, 0, 0, 0, 10, 0};
constexpr std::array<quint8, 6> TestUnitReadyCdb = {0x00, 0, 0, 0, 0, 0};
constexpr quint8 OpSend = 0x0C;
constexpr quint8 OpWaiting = 0x0D;
constexpr quint8 OpFetch = 0x0E;
constexpr quint8 DataMode = 0x80;

constexpr quint8 FlagsNoPosting = plat::AspiFlagDataOut;                        // 0x10

constexpr auto PollInterval = 10ms;
constexpr int WaitingAnswerBytes = 6;

const QString CommunicationText = QStringLiteral("Error communicating with sampler");
const QString HandshakeText = QStringLiteral("Error communicating with sampler!");

std::array<quint8, 6> LengthCdb(quint8 Op, quint32 Length, quint8 Mode)
{
    return {Op, 0, quint8(Length >> 16), quint8(Length >> 8), quint8(Length), Mode};
}

quint32 BigEndian24(const quint8* Bytes)
{
    return quint32(Bytes[0]) << 16 | quint32(Bytes[1]) << 8 | Bytes[2];
}

// F0 47 cc Op 48 at the start of Length bytes.
bool IsAkaiFrameStart(const quint8* Bytes, int Length, quint8 Op)
{
    return Length >= 5 && Bytes[0] == akai::SysExStart && Bytes[1] == akai::ManufacturerId && Bytes[3] == Op &&
           Bytes[4] == akai::ModelId;
}

// The same, and F7 as the last byte.
bool IsAkaiMessage(const quint8* Bytes, int Length, quint8 Op)
{
    return Length >= 6 && IsAkaiFrameStart(Bytes, Length, Op) && Bytes[Length - 1] == akai::SysExEnd;
}

QString PercentText(qint64 Part, qint64 Whole)
{
    return QString::number(Whole > 0 ? double(Part) / double(Whole) * 100.0 : 0.0, 'f', 2);
}

QString TrimTrailingBlanks(QString Name)
{
    while (Name.endsWith(QLatin1Char(' ')))
        Name.chop(1);
    return Name;
}

// The header's bandwidth byte for a rate it can express: 1 for 44,100 Hz, 0 for 22,050 Hz.
int BandwidthForRate(quint32 Rate)
{
    switch (Rate) {
    case 44100:
        return 1;
    case 22050:
        return 0;
    default:
        return -1;
    }
}

}  // namespace

TAkaiS2000Driver::TAkaiS2000Driver(QObject* Owner)
    : TSamplerClass(Owner)
{
}

TAkaiS2000Driver::~TAkaiS2000Driver() = default;

void TAkaiS2000Driver::SetCompletionEvent(std::shared_ptr<TCompletionEvent> Event)
{
    FCompletionEvent = std::move(Event);
}

void TAkaiS2000Driver::SetWaveReader(TWaveSmoother* Reader)
{
    FReader = Reader;
}

void TAkaiS2000Driver::SetSampleNames(const QStringList* Names)
{
    FSentNames = Names;
}

void TAkaiS2000Driver::Abort()
{
    FFailed = true;
}

void TAkaiS2000Driver::SetSourceStream(plat::TStream* Stream)
{
    FSourceStream = Stream;
}

void TAkaiS2000Driver::SetProfile(const TSamplerProfile& Profile)
{
    FProfile = Profile;
    FAdapter = Profile.ScsiHostAdapter;
    FTarget = Profile.ScsiTarget;
}

void TAkaiS2000Driver::SetScsiCommandProc(TScsiCommandProc Proc)
{
    FScsi = std::move(Proc);
}

void TAkaiS2000Driver::SetReceiveStream(TFileAndMemoryStream* Stream)
{
    FReceiveStream = Stream;
}

void TAkaiS2000Driver::SetStatusPanel(TStatusPanel* Panel)
{
    FStatus = Panel;
}

bool TAkaiS2000Driver::HasFailed()
{
    return FFailed;
}

void TAkaiS2000Driver::GetSampleName(QString& Name)
{
    Name = FLastName;
}

void TAkaiS2000Driver::SetAnswerTimeout(std::chrono::milliseconds Timeout)
{
    FAnswerTimeout = Timeout;
}

// ---- operations ---------------------------------------------------------------------------------

void TAkaiS2000Driver::PrepareLink(TContinuation Continuation)
{
    FFailed = false;
    FOperation = TOperation::Identify;
    FLinkDone = std::move(Continuation);
    if (!FScsi) {
        Fail(CommunicationText, plat::mtError, false);
        return;
    }
    FInquiry.fill(0);
    Issue(InquiryCdb, plat::AspiPostedDataIn, FInquiry, quint32(FInquiry.size()), TStep::Inquiry);
}

void TAkaiS2000Driver::ListSamples(TContinuation Done, TSampleListView* List)
{
    FOperation = TOperation::List;
    FListDone = std::move(Done);
    FList = List;
    FFailed = false;
    if (!FScsi) {
        Fail(CommunicationText, plat::mtError, false);
        return;
    }
    Open();
}

void TAkaiS2000Driver::ReceiveSample(qint32 Number, TReceiveDone Done)
{
    FOperation = TOperation::Receive;
    FReceiveDone = std::move(Done);
    FFailed = false;
    FRate = 0;
    FByteLength = 0;
    FStaging.Free();
    if (Number < 0 || Number > akai::HighestNumber) {
        Fail(QStringLiteral("Sample number out of range!"), plat::mtError, false);
        return;
    }
    if (!FScsi || !FReceiveStream) {
        Fail(CommunicationText, plat::mtError, false);
        return;
    }
    FIndex = Number;
    Open();
}

void TAkaiS2000Driver::SendSample(const TSendSampleArgs& Args)
{
    FOperation = TOperation::Send;
    FBatch = Args.Batch;
    FContinuation = Args.Next;
    FSend = Args;
    if (Args.SourceChannels == 2 && Args.ChannelsLinked) {
        Fail(QStringLiteral("Akai driver cannot handle stereo at this time!"), plat::mtError);
        return;
    }
    // The header carries the rate only as its bandwidth byte.
    if (BandwidthForRate(Args.SampleRate) < 0) {
        Fail(QStringLiteral("Akai driver can only send samples at 44100 Hz or 22050 Hz!"), plat::mtError);
        return;
    }
    FFailed = false;
    try {
        if (!FScsi || !FReader)
            throw std::runtime_error("no link");
        TWaveSmoother& Reader = *FReader;
        Reader.SwapBytes = false;
        Reader.SourceSwapped = Args.SwapBytes;
        Reader.BlockSize = 2;
        Reader.Source = FReceiveStream;
        Reader.AltSource = FSourceStream;
        Reader.UseAltSource = Args.Batch;
        Reader.StartPos = Args.BlockStart;
        if (Args.SourceChannels == 1 || Args.ChannelsLinked) {
            Reader.Channels = Args.SourceChannels;
            Reader.Stride = 1;
        } else {
            Reader.Channels = 1;
            Reader.Stride = 2;
        }
        Reader.SegmentLength = Args.BlockLength;
        Reader.BeginSegment();
        FTotal = Reader.GetOutputLength();
        // At least one word, and a word count the header's 32-bit fields hold.
        if (FTotal < 2)
            throw std::runtime_error("nothing to send");
    } catch (const std::exception&) {
        Fail(CommunicationText, plat::mtError);
        return;
    }
    Open();
}

void TAkaiS2000Driver::MapSamples(const TMapSamplesArgs& Args)
{
    FOperation = TOperation::Map;
    FMap = Args;
    if (Args.Done)
        FContinuation = Args.Done;
    FFailed = false;
    FMapNames = FBatch && FSentNames ? *FSentNames : QStringList();
    FKeygroupCount = FBatch ? int(FMapNames.size()) : int(Args.Count);
    // Keygroup numbers travel as one 7-bit byte; a run that fits the keyboard never needs more.
    if (FKeygroupCount < 1 || FKeygroupCount > 128 ||
        !KeymapInRange(FKeygroupCount, Args.BaseNote, Args.NoteStep, Args.WhiteKeysOnly)) {
        Fail(QStringLiteral("Error writing keygroup!"), plat::mtError, false);
        return;
    }
    if (!FScsi) {
        Fail(CommunicationText, plat::mtError, false);
        return;
    }
    Open();
}

// ---- commands -----------------------------------------------------------------------------------

void TAkaiS2000Driver::Issue(const std::array<quint8, 6>& Cdb, quint8 Flags, std::span<quint8> Data, quint32 Length,
                             TStep Next)
{
    FBlock.Reset();
    FBlock.AdapterId = FAdapter;
    FBlock.Flags = Flags;
    FBlock.Target = FTarget;
    FBlock.Lun = 0;
    FBlock.DataLength = Length;
    FBlock.Data = Data;
    FBlock.SenseLength = 14;
    FBlock.CdbLength = 6;
    std::copy(Cdb.begin(), Cdb.end(), FBlock.Cdb.begin());
    if (Flags & plat::AspiFlagPosting) {
        FStep = Next;
        FBlock.PostProc = [this] { OnPosted(); };
    }
    // The block belongs to the layer from here until its post procedure runs: nothing after this.
    FScsi(static_cast<plat::TAspiRequest*>(&FBlock));
}

void TAkaiS2000Driver::Open()
{
    Issue(OpeningCdb, plat::AspiPostedDataOut, {}, 0, TStep::Opened);
}

void TAkaiS2000Driver::Close(bool ThenFinish)
{
    if (!FScsi) {
        if (ThenFinish)
            EndOperation(true);
        return;
    }
    if (ThenFinish)
        Issue(ClosingCdb, plat::AspiPostedDataOut, {}, 0, TStep::Closed);
    else
        Issue(ClosingCdb, FlagsNoPosting, {}, 0, FStep);
}

bool TAkaiS2000Driver::CommandOk() const
{
    return FBlock.Status == plat::AspiStatusCompleted && FBlock.TargetStatus == plat::ScsiStatusGood;
}

bool TAkaiS2000Driver::Guard()
{
    if (CommandOk() && !FFailed)
        return true;
    FailGuarded();
    return false;
}

// The post procedure of every command: on the layer's worker. Nothing may throw out of it.
void TAkaiS2000Driver::OnPosted()
{
    try {
        RunStep();
    } catch (...) {
        Fail(CommunicationText, plat::mtError);
    }
}

void TAkaiS2000Driver::RunStep()
{
    switch (FStep) {
    case TStep::Inquiry:
        if (CommandOk() && FBlock.Transferred >= 1 && FInquiry[0] == plat::ScsiPeripheralProcessor)
            Issue(TestUnitReadyCdb, plat::AspiPostedDataOut, {}, 0, TStep::TestUnitReady);
        else
            Fail(CommunicationText, plat::mtError, false);
        break;
    case TStep::TestUnitReady:
        if (CommandOk())
            EndOperation(true);
        else
            Fail(CommunicationText, plat::mtError, false);
        break;
    case TStep::Opened:
        if (Guard())
            AfterOpen();
        break;
    case TStep::PacketSent:
        if (!Guard())
            break;
        if (!FMessage.isEmpty())
            SendPacket();
        else
            AskWaiting(FAnswer == TAnswer::DataRequest);
        break;
    case TStep::Waiting:
        OnWaiting();
        break;
    case TStep::Fetched:
        OnFetched();
        break;
    case TStep::DataWaiting:
        OnDataWaiting();
        break;
    case TStep::DataFetched:
        OnDataFetched();
        break;
    case TStep::ChunkSent:
        OnChunkSent();
        break;
    case TStep::Closed:
        EndOperation(true);
        break;
    }
}

// ---- exchanges ----------------------------------------------------------------------------------

// Sends Message (a message above 200 bytes in two packets, the first of 200), then asks how many
// answer bytes wait; the answers go to HandleAnswer until none wait, then to ExchangeOver.
void TAkaiS2000Driver::Exchange(const QByteArray& Message, TAnswer Answer)
{
    FAnswer = Answer;
    FAnswersSeen = 0;
    FAnswerBytes = 0;
    FAwaitingAck = Answer == TAnswer::Handshake;
    FMessage = Message;
    FDeadline = std::chrono::steady_clock::now() + FAnswerTimeout;
    SendPacket();
}

void TAkaiS2000Driver::SendPacket()
{
    const int Count = std::min(int(FMessage.size()), akai::FirstPacketBytes);
    std::copy(FMessage.begin(), FMessage.begin() + Count, FBuffer.begin());
    FMessage.remove(0, Count);
    Issue(LengthCdb(OpSend, quint32(Count), 0), plat::AspiPostedDataOut, FBuffer, quint32(Count), TStep::PacketSent);
}

void TAkaiS2000Driver::AskWaiting(bool DataModeAsk)
{
    std::fill_n(FBuffer.begin(), WaitingAnswerBytes, 0);
    Issue({OpWaiting, 0, 0, 0, 0, DataModeAsk ? DataMode : quint8(0)}, plat::AspiPostedDataIn,
          std::span<quint8>(FBuffer).first(WaitingAnswerBytes), WaitingAnswerBytes,
          DataModeAsk ? TStep::DataWaiting : TStep::Waiting);
}

// An answer that does not come: wait a little and ask again, until Abort or the time-out.
void TAkaiS2000Driver::PollAgain(bool DataModeAsk)
{
    if (FFailed) {
        FailGuarded();
        return;
    }
    if (std::chrono::steady_clock::now() >= FDeadline) {
        FailBadAnswer();
        return;
    }
    plat::Sleep(unsigned(PollInterval.count()));
    AskWaiting(DataModeAsk);
}

void TAkaiS2000Driver::OnWaiting()
{
    if (!Guard())
        return;
    if (FBlock.Transferred < 3) {
        FailBadAnswer();
        return;
    }
    FAnnounced = BigEndian24(FBuffer.data());
    if (FAnnounced == 0) {
        if (FAnswersSeen == 0 || FAwaitingAck)
            PollAgain(false);
        else
            ExchangeOver();
        return;
    }
    // Answers that never stop coming end the exchange too: at its time-out, or once they pass what its
    // answer needs and a buffer of further answers.
    if (FAnswersSeen == 0)
        FAnswerBudget = qint64(FAnnounced) + BufferBytes;
    if (std::chrono::steady_clock::now() >= FDeadline ||
        FAnswerBytes + std::min(qint64(FAnnounced), qint64(BufferBytes)) > FAnswerBudget) {
        FailBadAnswer();
        return;
    }
    // Only a list answer may be longer than the buffer: its first part holds the count that is read,
    // the rest is fetched in later parts and ignored.
    const bool List = FAnswer == TAnswer::SampleList || FAnswer == TAnswer::ProgramList;
    if (FAnnounced > quint32(BufferBytes) && !List) {
        FailBadAnswer();
        return;
    }
    FFetchLength = std::min(FAnnounced, quint32(BufferBytes));
    Issue(LengthCdb(OpFetch, FFetchLength, 0), plat::AspiPostedDataIn, FBuffer, FFetchLength, TStep::Fetched);
}

void TAkaiS2000Driver::OnFetched()
{
    if (!Guard())
        return;
    if (FBlock.Transferred != FFetchLength) {
        FailBadAnswer();
        return;
    }
    FAnswerBytes += FFetchLength;
    if (HandleAnswer(FBuffer.data(), int(FFetchLength)))
        AskWaiting(false);
}

// One answer of the exchange under way. True: ask for the next one; false: the answer ended the
// operation or moved it on.
bool TAkaiS2000Driver::HandleAnswer(const quint8* Bytes, int Length)
{
    const bool First = FAnswersSeen++ == 0;
    switch (FAnswer) {
    case TAnswer::Status:
        if (First) {
            if (Length < akai::StatusAnswerMinBytes || !IsAkaiMessage(Bytes, Length, akai::OpStatus)) {
                FailBadAnswer();
                return false;
            }
            FFreeWords = akai::Read7Bit(Bytes + 15, 4);
        }
        return true;
    case TAnswer::SampleList:
    case TAnswer::ProgramList: {
        if (!First)
            return true;
        const quint8 Op = FAnswer == TAnswer::SampleList ? akai::OpSampleList : akai::OpProgramList;
        const int Count = Length >= 8 ? int(akai::Read7Bit(Bytes + 5, 2)) : -1;
        // The announced length must be that of Count names; when it was fetched whole, so is its F7.
        const bool Whole = FAnnounced == quint32(Length);
        if (Count < 0 || FAnnounced != quint32(akai::ListAnswerBytes(Count)) || !IsAkaiFrameStart(Bytes, Length, Op) ||
            (Whole && Bytes[Length - 1] != akai::SysExEnd)) {
            FailBadAnswer();
            return false;
        }
        (FAnswer == TAnswer::SampleList ? FSampleCount : FProgramCount) = Count;
        return true;
    }
    case TAnswer::SampleHeader: {
        if (!First)
            return true;
        QString Name;
        if (Length != akai::SampleHeaderMessageBytes || !IsAkaiMessage(Bytes, Length, akai::OpSampleHeader) ||
            int(akai::Read7Bit(Bytes + 5, 2)) != FIndex || !akai::ReadNibbles(Bytes + 7, FHeader) ||
            !akai::DecodeName(FHeader.data() + akai::HeaderNameOffset, Name)) {
            FailBadAnswer();
            return false;
        }
        const qint64 Bytes16 = qint64(akai::HeaderWords(FHeader)) * 2;
        if (FOperation == TOperation::List) {
            if (FList) {
                TSampleListRow Row;
                Row.Number = QString::number(FList->RowCount());
                Row.Name = Name;
                Row.Size = Bytes16 < 1024 ? QString::number(Bytes16) + QStringLiteral(" bytes")
                                          : QString::number(Bytes16 / 1024) + QStringLiteral("kb");
                Row.Bits = QStringLiteral("16");
                Row.Type = QStringLiteral("mono");
                FList->AddRow(Row);
            }
            return true;
        }
        // A length no document holds is refused here. The sample arrives in a store of its own, made
        // only now beside the receive stream's file (in memory when the receive stream is in memory),
        // which grows as the chunks arrive and reaches the receive stream only when it arrived whole.
        if (Bytes16 < 2 || Bytes16 > plat::MaxStreamSize) {
            FailBadAnswer();
            return false;
        }
        FPendingName = TrimTrailingBlanks(Name);
        FRate = akai::HeaderRate(FHeader);
        FByteLength = Bytes16;
        FBytesLeft = Bytes16;
        FBytesAvailable = 0;
        FStaging.Begin(*FReceiveStream);
        FStaging.Prepare();
        return true;
    }
    case TAnswer::Handshake:
        if (Length < akai::HandshakeBytes || Bytes[0] != akai::SysExStart || Bytes[1] != akai::HandshakeId ||
            Bytes[5] != akai::SysExEnd || (Bytes[3] != akai::HandshakeWait && Bytes[3] != akai::HandshakeAck)) {
            Fail(HandshakeText, plat::mtError);
            return false;
        }
        if (Bytes[3] == akai::HandshakeWait) {
            PollAgain(false);
            return false;
        }
        FAwaitingAck = false;
        FBytesLeft = FTotal;
        FBytesSent = 0;
        FReader->BlockSize = ChunkBytes;
        SendNextChunk();
        return false;
    case TAnswer::ProgramReply:
    case TAnswer::KeygroupReply:
        // A reply code of 1 refuses; any other answer, also a longer reply, is taken as accepted.
        if (Length > akai::ReplyCodeOffset && Bytes[akai::ReplyCodeOffset] == akai::ReplyRefused) {
            Fail(FAnswer == TAnswer::ProgramReply ? QStringLiteral("Error writing program!")
                                                  : QStringLiteral("Error writing keygroup!"),
                 plat::mtError);
            return false;
        }
        return true;
    case TAnswer::DataRequest:
        break;
    }
    FailBadAnswer();
    return false;
}

// No answer bytes wait any more after at least one answer: the sequence moves on.
void TAkaiS2000Driver::ExchangeOver()
{
    switch (FAnswer) {
    case TAnswer::Status:
        if (qint64(FFreeWords) * 2 > FTotal)
            Exchange(akai::Request(akai::OpSampleListRequest), TAnswer::SampleList);
        else
            Fail(QStringLiteral("Insufficient memory in sampler!"), plat::mtError);
        return;
    case TAnswer::SampleList:
        if (FOperation == TOperation::Send) {
            SendHeader();
        } else if (FSampleCount == 0) {
            Close(false);
            EndOperation(true);
        } else {
            RequestHeader(0);
        }
        return;
    case TAnswer::SampleHeader:
        if (FOperation == TOperation::Receive) {
            Exchange(akai::SampleDataRequest(FIndex, quint32(FByteLength / 2)), TAnswer::DataRequest);
        } else if (FIndex + 1 < FSampleCount) {
            RequestHeader(FIndex + 1);
        } else {
            Close(false);
            EndOperation(true);
        }
        return;
    case TAnswer::ProgramList: {
        if (FProgramCount + 1 > akai::HighestNumber) {
            FailBadAnswer();
            return;
        }
        const TKeymapKeys First = KeymapKeys(1, FMap.BaseNote, FMap.NoteStep, FMap.WhiteKeysOnly);
        const TKeymapKeys Last = KeymapKeys(FKeygroupCount, FMap.BaseNote, FMap.NoteStep, FMap.WhiteKeysOnly);
        const akai::THeader Program = akai::ProgramHeader(FMap.MapName, quint8(First.Low), quint8(Last.High));
        Exchange(akai::ProgramHeaderMessage(FProgramCount + 1, Program), TAnswer::ProgramReply);
        return;
    }
    case TAnswer::ProgramReply:
        FKeygroup = 1;
        WriteKeygroup();
        return;
    case TAnswer::KeygroupReply:
        if (++FKeygroup <= FKeygroupCount) {
            WriteKeygroup();
        } else {
            Close(false);
            EndOperation(true);
        }
        return;
    case TAnswer::Handshake:
    case TAnswer::DataRequest:
        break;
    }
    FailBadAnswer();
}

// ---- sample data --------------------------------------------------------------------------------

void TAkaiS2000Driver::OnDataWaiting()
{
    if (!Guard())
        return;
    if (FBlock.Transferred < 3) {
        FailBadAnswer();
        return;
    }
    const qint64 Waiting = BigEndian24(FBuffer.data());
    if (Waiting == 0) {
        PollAgain(true);
        return;
    }
    if (Waiting > FBytesLeft) {
        FailBadAnswer();
        return;
    }
    FBytesAvailable = Waiting;
    FFetchLength = quint32(std::min({qint64(ChunkBytes), FBytesLeft, FBytesAvailable}));
    Issue(LengthCdb(OpFetch, FFetchLength, DataMode), plat::AspiPostedDataIn, FBuffer, FFetchLength, TStep::DataFetched);
}

void TAkaiS2000Driver::OnDataFetched()
{
    if (!Guard())
        return;
    if (FBlock.Transferred != FFetchLength) {
        FailBadAnswer();
        return;
    }
    FStaging.Store()->WriteBuffer(FBuffer.data(), qint32(FFetchLength));
    FBytesLeft -= FFetchLength;
    FBytesAvailable -= FFetchLength;
    ShowStatus(QStringLiteral("Receiving: ") + PercentText(FByteLength - FBytesLeft, FByteLength) + "%");
    if (FBytesLeft > 0) {
        if (FBytesAvailable > 0) {
            FFetchLength = quint32(std::min({qint64(ChunkBytes), FBytesLeft, FBytesAvailable}));
            Issue(LengthCdb(OpFetch, FFetchLength, DataMode), plat::AspiPostedDataIn, FBuffer, FFetchLength, TStep::DataFetched);
        } else {
            FDeadline = std::chrono::steady_clock::now() + FAnswerTimeout;
            AskWaiting(true);
        }
        return;
    }
    // Whole: the receive stream takes the sample, then done reports it.
    FStaging.CommitTo(*FReceiveStream, qint32(FByteLength));
    FLastName = FPendingName;
    Close(false);
    ShowStatus(InactiveText);
    FOperation = TOperation::None;
    FReceiveDone(1, FRate, qint32(FByteLength));
}

void TAkaiS2000Driver::SendNextChunk()
{
    const qint64 Chunk = std::min(qint64(ChunkBytes), FBytesLeft);
    if (qint64(FReader->ReadBlock()) != Chunk)
        throw std::runtime_error("short read");
    std::copy_n(FReader->Output(), Chunk, FBuffer.begin());
    FBytesLeft -= Chunk;
    FBytesSent += Chunk;
    const QString P = PercentText(FBytesSent, FTotal);
    ShowStatus(FSend.WholeBlock ? QStringLiteral("Sending # ") + P + "%"
                                : QStringLiteral("Sending # ") + QString::number(FSend.Ordinal) + ": " + P + "%");
    Issue(LengthCdb(OpSend, quint32(Chunk), DataMode), plat::AspiPostedDataOut, FBuffer, quint32(Chunk), TStep::ChunkSent);
}

// Abort takes effect only at the end of the sample, where it is reported like any checked step: a
// sampler left with part of its data would keep a sample it cannot play. A chunk the sampler refused
// ends the send at once.
void TAkaiS2000Driver::OnChunkSent()
{
    if (!CommandOk()) {
        FailGuarded();
        return;
    }
    if (FBytesLeft > 0)
        SendNextChunk();
    else if (FFailed)
        FailGuarded();
    else
        Close(true);
}

// ---- operation steps ----------------------------------------------------------------------------

void TAkaiS2000Driver::AfterOpen()
{
    switch (FOperation) {
    case TOperation::List:
        Exchange(akai::Request(akai::OpSampleListRequest), TAnswer::SampleList);
        return;
    case TOperation::Receive:
        RequestHeader(FIndex);
        return;
    case TOperation::Send:
        Exchange(akai::Request(akai::OpStatusRequest), TAnswer::Status);
        return;
    case TOperation::Map:
        Exchange(akai::Request(akai::OpProgramListRequest), TAnswer::ProgramList);
        return;
    case TOperation::Identify:
    case TOperation::None:
        break;
    }
    Fail(CommunicationText, plat::mtError);
}

void TAkaiS2000Driver::RequestHeader(int Number)
{
    FIndex = Number;
    Exchange(akai::NumberRequest(akai::OpSampleHeaderRequest, Number), TAnswer::SampleHeader);
}

// The new sample goes after the last one the sampler holds, whatever number the caller gave.
void TAkaiS2000Driver::SendHeader()
{
    FHeader = akai::SampleHeader(FSend.SampleName, FSend.RootNote(), quint32(FTotal / 2),
                                 quint8(BandwidthForRate(FSend.SampleRate)), quint16(FSend.SampleRate));
    Exchange(akai::SampleHeaderMessage(FSampleCount, FHeader), TAnswer::Handshake);
}

void TAkaiS2000Driver::WriteKeygroup()
{
    const TKeymapKeys Keys = KeymapKeys(FKeygroup, FMap.BaseNote, FMap.NoteStep, FMap.WhiteKeysOnly);
    const akai::THeader Keygroup =
        akai::KeygroupHeader(quint8(Keys.Low), quint8(Keys.High), KeygroupSampleName(FKeygroup));
    Exchange(akai::KeygroupHeaderMessage(FKeygroup - 1, Keygroup), TAnswer::KeygroupReply);
}

// After a batch send the name the k-th sample went out with; otherwise the base name up to its first
// ".", at most 9 characters, and k in three digits.
QString TAkaiS2000Driver::KeygroupSampleName(int Keygroup) const
{
    if (FBatch)
        return FMapNames.value(Keygroup - 1).left(akai::NameLength);
    const QString Base = FMap.SampleBaseName.section(QLatin1Char('.'), 0, 0).left(9);
    return (Base + QStringLiteral("%1").arg(Keygroup, 3, 10, QLatin1Char('0'))).left(akai::NameLength);
}

// ---- ends ---------------------------------------------------------------------------------------

// A checked step found the previous command failed, or the failure flag set by Abort.
void TAkaiS2000Driver::FailGuarded()
{
    if (FFailed)
        Fail(OperationAbortedText, plat::mtWarning);
    else
        Fail(CommunicationText, plat::mtError);
}

// The sampler answered something the driver cannot use (a length that does not fit, a frame that is
// not the one asked for, a name character outside the table, answers that do not stop), or nothing
// within the time-out.
void TAkaiS2000Driver::FailBadAnswer()
{
    Fail(FOperation == TOperation::Send && FAnswer == TAnswer::Handshake ? HandshakeText : CommunicationText,
         plat::mtError);
}

// The closing command (unless the link was never opened), the failure flag, the box, and the
// operation's end.
void TAkaiS2000Driver::Fail(const QString& Text, plat::TMsgDlgType Type, bool SendClose)
{
    if (SendClose)
        Close(false);
    FFailed = true;
    plat::MessageDlg(Text, Type, plat::mbOK);
    EndOperation(false);
}

// Runs the operation's end once; the continuation may start the next operation, so nothing of this
// operation is touched after it.
void TAkaiS2000Driver::EndOperation(bool Succeeded)
{
    const TOperation Operation = FOperation;
    FOperation = TOperation::None;
    switch (Operation) {
    case TOperation::Identify:
        FLinkDone();
        return;
    case TOperation::List:
        FListDone();
        return;
    case TOperation::Receive:
        FStaging.Free();
        if (!Succeeded)
            FReceiveDone(0, 0, 0);
        return;
    case TOperation::Send:
    case TOperation::Map:
        Finish();
        return;
    case TOperation::None:
        return;
    }
}

void TAkaiS2000Driver::Finish()
{
    if (FBatch)
        FContinuation();
    else if (FCompletionEvent)
        FCompletionEvent->SetEvent();
}

void TAkaiS2000Driver::ShowStatus(const QString& Text)
{
    if (FStatus)
        FStatus->SetText(Text);
}

