/*
 * Runs each sampler operation (identify, list, receive, send) as a chain of asynchronous SCSI
 * commands through one reused request block. Issue fills FBlock, records the next TStep and hands
 * the block to FScsi; the post procedure runs RunStep on the layer's worker, which chooses the
 * next command. Ask sends a message and then receives the answer into FPacket, and OnAnswer passes
 * that answer to the handler for the current FPhase. Every path ends in EndOperation, directly or
 * through Fail or AbortExchange, and that call runs the continuation for FOperation. The setters
 * must supply the SCSI procedure, reader and streams first; the error text, directory and last
 * name are shared with the main thread under FLock.
 */
#include "sampler/SmdiDriver.h"

#include "engine/FileAndMemoryStream.h"
#include "engine/WaveSmoother.h"
#include "platform/clock/Clock.h"
#include "platform/threads/MainThread.h"
#include "sampler/SampleListView.h"
#include "sampler/SmdiMessages.h"
#include "sampler/StatusPanel.h"
#include "sampler/YamahaKeymapWriter.h"

#include <algorithm>
#include <exception>
#include <stdexcept>

namespace {

using namespace std::chrono_literals;

constexpr quint8 SmdiOpSend = 0x0A;
constexpr quint8 SmdiOpReceive = 0x08;
constexpr std::array<quint8, 6> SmdiTestUnitReadyCdb = {plat::ScsiOpTestUnitReady, 0, 0, 0, 0, 0};
constexpr std::array<quint8, 6> SmdiInquiryCdb = {plat::ScsiOpInquiry, 0, 0, 0, 96, 0};
constexpr quint8 BusyStatusBits = 0x3E;
// The wait between polls is slept in slices of this length so that Abort is seen within one slice.
constexpr auto PollSlice = 20ms;
// Type byte 4: listing starts at number 1, a sent header carries the key zone, and sends use
// EmuPacket whatever length the sampler grants.
constexpr quint8 EmuType = 4;

const QString SmdiCommunicationText = QStringLiteral("An error occurred during communication with the sampler");
const QString NotSmdiText = QStringLiteral("Device is not SMIDI compliant!");
const QString OutOfRangeText = QStringLiteral("Error communicating with sampler\r\n\r\nSample out of range?");
const QString NoSamplesText = QStringLiteral("No samples available for retrieval");
const QString UnusableSampleText =
    QStringLiteral("The sampler's sample cannot be received: it must be 16 bit, mono or stereo, and under 2 GB!");

// The length fills bytes 2 to 4 big-endian, keeping only its low 24 bits; for example, 0x012345
// gives 01 23 45.
std::array<quint8, 6> TransferCdb(quint8 Op, quint32 Length)
{
    return {Op, 0, quint8(Length >> 16), quint8(Length >> 8), quint8(Length), 0};
}

QString PacketPercentText(double Part, double Whole)
{
    // Two decimals: part 3 of 12 gives "25.00"; a whole of 0 gives "100.00".
    return QString::number(Whole > 0 ? Part / Whole * 100.0 : 100.0, 'f', 2);
}

// Bytes of a sample the header describes, when a document can hold it: 16-bit words, one or two
// channels, a period, at least one word, and at most the largest store. -1 otherwise.
qint64 UsableBytes(const smdi::TSampleHeader& Header)
{
    // The product is taken in 64 bits because words times channels times 2 can pass 32 bits; 1000
    // words in 2 channels give 4000 bytes.
    const qint64 Bytes = qint64(Header.Words) * Header.Channels * 2;
    if (Header.Bits != 16 || Header.Channels < 1 || Header.Channels > 2 || Header.Period == 0 || Bytes <= 0 ||
        Bytes > plat::MaxStreamSize)
        return -1;
    return Bytes;
}

QString SizeText(quint32 Words)
{
    // Sizes are counted in 16-bit words: 500 words give "1000 bytes", and 3000 words give
    // 3000/1024 = 2, so "4kb".
    if (Words < 1024)
        return QString::number(qint64(Words) * 2) + QStringLiteral(" bytes");
    return QString::number(qint64(Words / 1024) * 2) + QStringLiteral("kb");
}

}  // namespace

TSMIDIDriver::TSMIDIDriver(QObject* Owner)
    : TSamplerClass(Owner)
{
}

TSMIDIDriver::~TSMIDIDriver() = default;

// ---- references and state -----------------------------------------------------------------------

void TSMIDIDriver::GetErrorText(QString& Text)
{
    // The error text is written from the layer's worker and read from the main thread, so both
    // sides take FLock.
    std::lock_guard Guard(FLock);
    Text = FErrorText;
}

void TSMIDIDriver::SetCompletionEvent(std::shared_ptr<TCompletionEvent> Event)
{
    FCompletionEvent = std::move(Event);
}

void TSMIDIDriver::SetWaveReader(TWaveSmoother* Reader)
{
    FReader = Reader;
}

void TSMIDIDriver::SetSampleNames(const QStringList* Names)
{
    FSentNames = Names;
}

// Nothing in flight is cancelled here; the next post procedure or poll sees FAborted and ends the
// operation. Setting FFailed makes HasFailed true at once.
void TSMIDIDriver::Abort()
{
    SetErrorText(OperationAbortedText);
    FAborted = true;
    FFailed = true;
}

void TSMIDIDriver::SetSourceStream(plat::TStream* Stream)
{
    FSourceStream = Stream;
}

void TSMIDIDriver::SetProfile(const TSamplerProfile& Profile)
{
    // The adapter and target are copied out because every Issue addresses them; the kept profile
    // supplies the type and the keymap settings.
    FProfile = Profile;
    FAdapter = Profile.ScsiHostAdapter;
    FTarget = Profile.ScsiTarget;
}

void TSMIDIDriver::SetScsiCommandProc(TScsiCommandProc Proc)
{
    FScsi = Proc;
}

void TSMIDIDriver::SetReceiveStream(TFileAndMemoryStream* Stream)
{
    FReceiveStream = Stream;
}

void TSMIDIDriver::SetStatusPanel(TStatusPanel* Panel)
{
    FStatus = Panel;
}

void TSMIDIDriver::SetMidiPorts(TMidiInput* Input, TMidiOutput* Output)
{
    FMidiInput = Input;
    FMidiOutput = Output;
}

void TSMIDIDriver::SetSendThread(plat::TThread* Thread)
{
    FSendThread = Thread;
}

// BeginSamplerOperation calls this before PrepareLink so that an abort from an earlier operation
// does not end the new one.
void TSMIDIDriver::ClearAbort()
{
    FFailed = false;
    FAborted = false;
}

void TSMIDIDriver::GetSampleDirectory(TSampleDirectory& Directory)
{
    std::lock_guard Guard(FLock);
    Directory = FDirectory;
}

bool TSMIDIDriver::HasFailed()
{
    return FFailed;
}

void TSMIDIDriver::GetSampleName(QString& Name)
{
    std::lock_guard Guard(FLock);
    Name = FLastName;
}

void TSMIDIDriver::SetBusyPoll(std::chrono::milliseconds Interval, std::chrono::milliseconds Limit)
{
    FPollInterval = Interval;
    FPollLimit = Limit;
}

void TSMIDIDriver::SetErrorText(const QString& Text)
{
    std::lock_guard Guard(FLock);
    FErrorText = Text;
}

void TSMIDIDriver::ShowStatus(const QString& Text)
{
    // With no panel, status text goes nowhere.
    if (FStatus)
        FStatus->SetText(Text);
}

// ---- operations ---------------------------------------------------------------------------------

void TSMIDIDriver::PrepareLink(TContinuation Continuation)
{
    // The continuation runs at the end on success and on failure alike, so the caller must ask
    // HasFailed afterwards.
    FOperation = TOperation::Identify;
    FLinkDone = std::move(Continuation);
    // Without a SCSI procedure the operation fails at once and the continuation runs before
    // PrepareLink returns.
    if (!FScsi) {
        Fail(SmdiCommunicationText);
        return;
    }
    // The buffer is zeroed so that the peripheral type check cannot read a byte left from an
    // earlier inquiry.
    FInquiry.fill(0);
    Issue(SmdiInquiryCdb, plat::AspiPostedDataIn, FInquiry, TStep::Inquiry);
}

void TSMIDIDriver::ListSamples(TContinuation Done, TSampleListView* List)
{
    FOperation = TOperation::List;
    FListDone = std::move(Done);
    FList = List;
    FMapping = false;
    FFailed = false;
    FAborted = false;
    if (!FScsi) {
        Fail(SmdiCommunicationText);
        return;
    }
    // FListFirst is also where the count of listed samples starts when the listing decides to
    // stop.
    FListFirst = FProfile.SamplerType == EmuType ? 1 : 0;
    RequestHeader(FListFirst, TPhase::ListHeader);
}

void TSMIDIDriver::MapSamples(const TMapSamplesArgs& Args)
{
    FMap = Args;
    FMapping = true;
    FFailed = false;
    FCollectedNames.clear();
    const quint8 Type = FProfile.SamplerType;
    // Types 2, 6 and 7 with a SCSI procedure first list the sampler's names; any other type, or no
    // procedure, runs the writer at once on the main thread.
    if ((Type == 2 || Type == 6 || Type == 7) && FScsi) {
        // The listing pass collects the names the sampler gave the samples; the writer runs at its end.
        FOperation = TOperation::List;
        // No list continuation: EndOperation sees FMapping and posts the writer instead.
        FListDone = TContinuation();
        FList = nullptr;
        FListFirst = 0;
        ShowStatus(MappingSamplesText);
        RequestHeader(FListFirst, TPhase::ListHeader);
        return;
    }
    plat::RunOnMainThread([this] { RunKeymapWriter(); });
}

void TSMIDIDriver::ReceiveSample(qint32 Number, TReceiveDone Done)
{
    FOperation = TOperation::Receive;
    FReceiveDone = std::move(Done);
    FFailed = false;
    FAborted = false;
    // Any store left by an earlier receive is freed before this one starts.
    FStaging.Free();
    // A negative number or one above smdi::HighestNumber fails before any command goes out.
    if (Number < 0 || quint32(Number) > smdi::HighestNumber) {
        Fail(OutOfRangeText);
        return;
    }
    if (!FScsi || !FReceiveStream) {
        Fail(SmdiCommunicationText);
        return;
    }
    RequestHeader(quint32(Number), TPhase::ReceiveHeader);
}

void TSMIDIDriver::SendSample(const TSendSampleArgs& Args)
{
    FOperation = TOperation::Send;
    FFailed = false;
    FAborted = false;
    FBatch = Args.Batch;
    FSend = Args;
    try {
        // Every precondition failure below is thrown to the single catch, which ends the operation
        // with the communication text.
        if (!FScsi || !FReader || Args.SampleNumber < 0 || quint32(Args.SampleNumber) > smdi::HighestNumber)
            throw std::runtime_error("no link");
        const quint32 Period = smdi::PeriodForRate(Args.SampleRate);
        if (Period == 0)
            throw std::runtime_error("no period for this rate");
        // A mono source or linked channels send every channel; otherwise the reader is set to one
        // channel with stride 2.
        const bool AllChannels = Args.SourceChannels == 1 || Args.ChannelsLinked;
        TWaveSmoother& Reader = *FReader;
        Reader.SwapBytes = true;
        Reader.SourceSwapped = Args.SwapBytes;
        // A block size of 2 lasts only until OnSendHeader sets it to the granted packet length.
        Reader.BlockSize = 2;
        Reader.Source = FReceiveStream;
        Reader.AltSource = FSourceStream;
        Reader.UseAltSource = Args.Batch;
        Reader.StartPos = Args.BlockStart;
        Reader.Channels = AllChannels ? Args.SourceChannels : 1;
        Reader.Stride = AllChannels ? 1 : 2;
        Reader.SegmentLength = Args.BlockLength;
        Reader.BeginSegment();
        FTotal = Reader.GetOutputLength();
        FBytesDone = 0;

        // The header counts the words of one channel; the data carry every channel's words.
        smdi::TSampleHeader Header;
        Header.Number = quint32(Args.SampleNumber);
        // A batch sends the source's bit depth as given; otherwise 16 bits.
        Header.Bits = Args.Batch ? Args.BitsPerSample : 16;
        Header.Channels = Args.Batch || AllChannels ? Args.SourceChannels : 1;
        if (Header.Channels == 0)
            throw std::runtime_error("no channels");
        FChannels = Header.Channels;
        Header.Period = Period;
        // For example, 8000 bytes in 2 channels give 2000 words, and 2000 × 2 × 2 = 8000 passes;
        // 8002 bytes would also give 2000 words and fail the check.
        Header.Words = quint32(FTotal / 2 / Header.Channels);
        if (Header.Words == 0 || qint64(Header.Words) * 2 * Header.Channels != FTotal)
            throw std::runtime_error("no whole frames to send");
        Header.LoopStart = 0;
        // The loop covers the whole sample, from word 0 to the last word.
        Header.LoopEnd = Header.Words - 1;
        Header.LoopControl = 0x7F;
        Header.PitchInteger = Args.RootNote();
        Header.PitchFraction = 0;
        Header.Name = smdi::NameBytes(Args.SampleName);
        // An empty name is sent as one space.
        if (Header.Name.isEmpty())
            Header.Name = " ";
        // The key zone is set only for EmuType and only when a root key is given.
        Header.KeyZone = FProfile.SamplerType == EmuType && Args.RootKey != 0;
        Header.RootKey = Args.RootKey;
        Header.LowKey = Args.LowKey;
        Header.HighKey = Args.HighKey;
        FNumber = Header.Number;
        const int Length = smdi::PutSampleHeader(FMessage, Header);
        Ask(std::span<quint8>(FMessage).first(Length), smdi::BeginTransferBytes, TPhase::SendHeader);
    } catch (const std::exception&) {
        Fail(SmdiCommunicationText);
    }
}

// ---- commands -----------------------------------------------------------------------------------

void TSMIDIDriver::Issue(const std::array<quint8, 6>& Cdb, quint8 Flags, std::span<quint8> Data, TStep Next)
{
    // Only one block exists, so only one command can be in flight; Reset clears what the previous
    // command left.
    FBlock.Reset();
    FBlock.AdapterId = FAdapter;
    FBlock.Flags = Flags;
    FBlock.Target = FTarget;
    FBlock.Lun = 0;
    FBlock.DataLength = quint32(Data.size());
    FBlock.Data = Data;
    FBlock.SenseLength = 14;
    FBlock.CdbLength = 6;
    std::copy(Cdb.begin(), Cdb.end(), FBlock.Cdb.begin());
    // FStep is set before the call because the post procedure may run before FScsi returns.
    FStep = Next;
    FBlock.PostProc = [this] { OnPosted(); };
    // The block belongs to the layer from here until its post procedure runs: nothing after this.
    FScsi(static_cast<plat::TAspiRequest*>(&FBlock));
}

// SEND the message, then (in the post procedure) RECEIVE at most AnswerRoom bytes and hand them to
// the phase's handler.
void TSMIDIDriver::Ask(std::span<quint8> Message, quint32 AnswerRoom, TPhase Phase)
{
    FPhase = Phase;
    FAnswerRoom = AnswerRoom;
    Issue(TransferCdb(SmdiOpSend, quint32(Message.size())), plat::AspiPostedDataOut, Message, TStep::MessageSent);
}

void TSMIDIDriver::ReceiveAnswer()
{
    // Only the bytes this RECEIVE brings count: nothing of an earlier answer may be read as part of it.
    std::fill_n(FPacket.begin(), FAnswerRoom, quint8(0));
    // The room is the same for every answer of a phase, and the span limits what the layer may
    // write.
    Issue(TransferCdb(SmdiOpReceive, FAnswerRoom), plat::AspiPostedDataIn, std::span<quint8>(FPacket).first(FAnswerRoom),
          TStep::AnswerReceived);
}

bool TSMIDIDriver::CommandOk() const
{
    return FBlock.Status == plat::AspiStatusCompleted;
}

// The post procedure of every command: on the layer's worker. Nothing may throw out of it.
void TSMIDIDriver::OnPosted()
{
    try {
        RunStep();
    } catch (...) {
        Fail(SmdiCommunicationText);
    }
}

void TSMIDIDriver::RunStep()
{
    switch (FStep) {
    case TStep::Inquiry:
        // The inquiry must bring at least its first byte, and that byte must name a processor
        // device, before the Identify message is sent.
        if (CommandOk() && FBlock.Transferred >= 1 && FInquiry[0] == plat::ScsiPeripheralProcessor) {
            const int Length = smdi::PutPlain(FMessage, smdi::IdIdentify, smdi::SubMasterIdentify);
            Ask(std::span<quint8>(FMessage).first(Length), smdi::HeadBytes, TPhase::Identify);
        } else {
            Fail(SmdiCommunicationText);
        }
        return;
    case TStep::MessageSent:
        if (CommandOk())
            ReceiveAnswer();
        else if (FPhase == TPhase::Identify)
            Fail(NotSmdiText);  // nothing came back: not an SMDI answer
        else
            Fail(SmdiCommunicationText);
        return;
    case TStep::AnswerReceived:
        if (CommandOk())
            OnAnswer(std::span<const quint8>(FPacket).first(std::min(FBlock.Transferred, FAnswerRoom)));
        else if (FPhase == TPhase::Identify)
            Fail(NotSmdiText);
        else if (FPhase == TPhase::ListHeader)
            OnListHeader({});
        else
            Fail(SmdiCommunicationText);
        return;
    case TStep::Poll:
        OnPoll();
        return;
    case TStep::AbortSent:
        // Only when the Abort Procedure SEND succeeded is its answer received; otherwise the code
        // falls through and fails at once.
        if (CommandOk()) {
            FAnswerRoom = smdi::HeadBytes;
            std::fill_n(FPacket.begin(), FAnswerRoom, quint8(0));
            Issue(TransferCdb(SmdiOpReceive, FAnswerRoom), plat::AspiPostedDataIn, std::span<quint8>(FPacket).first(FAnswerRoom),
                  TStep::AbortAnswered);
            return;
        }
        [[fallthrough]];
    case TStep::AbortAnswered:
        // The answer's content is not examined; the operation fails with the text and kind saved
        // by AbortExchange.
        ShowStatus(InactiveText);
        Fail(FEndText, FEndKind);
        return;
    case TStep::AckSent:
        // The sampler's abort has been acknowledged; the receive now fails.
        Fail(OperationAbortedText);
        return;
    }
}

// ---- answers ------------------------------------------------------------------------------------

void TSMIDIDriver::OnAnswer(std::span<const quint8> Answer)
{
    // Identify goes first because OnIdentify does its own abort check.
    const smdi::THead Head = smdi::ReadHead(Answer);
    if (FPhase == TPhase::Identify) {
        OnIdentify(Answer);
        return;
    }
    if (FAborted) {
        // A listing ends quietly; during a transfer an Abort Procedure is sent unless the sampler
        // has already sent one; otherwise the operation simply fails.
        if (FPhase == TPhase::ListHeader)
            EndListing();
        else if (InTransfer() && !(Head.Valid && Head.Id == smdi::IdAbortProcedure))
            AbortExchange(OperationAbortedText, TFailure::UserAbort);
        else
            Fail(OperationAbortedText, TFailure::UserAbort);
        return;
    }
    // A Wait answer holds the real answer back: polling resumes the RECEIVE for this same phase.
    if (Head.Valid && Head.Id == smdi::IdWait) {
        StartBusyPoll();
        return;
    }
    switch (FPhase) {
    case TPhase::Identify:
        // Unreachable, since Identify returned above.
        break;
    case TPhase::ListHeader:
        OnListHeader(Answer);
        return;
    case TPhase::ReceiveHeader:
        OnReceiveHeader(Answer);
        return;
    case TPhase::ReceiveBegin:
        OnReceiveBegin(Answer);
        return;
    case TPhase::ReceiveData:
        OnReceiveData(Answer);
        return;
    case TPhase::SendHeader:
        OnSendHeader(Answer);
        return;
    case TPhase::SendData:
        OnSendData(Answer);
        return;
    }
}

// Whether the sampler has a transfer open that an abort must close: from the answer to a send's
// header, or to a receive's Begin Sample Transfer, on.
bool TSMIDIDriver::InTransfer() const
{
    return FPhase == TPhase::SendHeader || FPhase == TPhase::SendData || FPhase == TPhase::ReceiveBegin ||
           FPhase == TPhase::ReceiveData;
}

void TSMIDIDriver::OnIdentify(std::span<const quint8> Answer)
{
    const smdi::THead Head = smdi::ReadHead(Answer);
    if (FAborted)
        Fail(OperationAbortedText);
    else if (Head.Valid && Head.Id == smdi::IdIdentify && Head.SubId == smdi::SubSlaveIdentify)
        EndOperation(true);
    else
        Fail(smdi::HasTag(Answer) ? SmdiCommunicationText : NotSmdiText);
}

void TSMIDIDriver::RequestHeader(quint32 Number, TPhase Phase)
{
    // FNumber tells the handler which sample number its answer describes.
    FNumber = Number;
    const int Length = smdi::PutNumbered(FMessage, smdi::IdSampleHeaderRequest, Number);
    Ask(std::span<quint8>(FMessage).first(Length), smdi::SampleHeaderBytes, Phase);
}

void TSMIDIDriver::OnListHeader(std::span<const quint8> Answer)
{
    const smdi::THead Head = smdi::ReadHead(Answer);
    smdi::TSampleHeader Header;
    if (!smdi::ReadSampleHeader(Answer, Header)) {
        // A non-reject answer is an error; a reject with no rows listed means no samples; a reject
        // after rows ends the listing without error. A keymap pass sets no error.
        const bool Reject = Head.Valid && Head.Id == smdi::IdMessageReject;
        if (!FMapping) {
            if (!Reject) {
                FFailed = true;
                SetErrorText(SmdiCommunicationText);
            } else if (FList && FList->RowCount() == 0) {
                FFailed = true;
                SetErrorText(NoSamplesText);
            }
        }
        EndListing();
        return;
    }
    const QString Name = smdi::FileSafeName(Header.Name);
    {
        std::lock_guard Guard(FLock);
        // The directory is indexed by the low 8 bits, so number 256 shares entry 0.
        TSampleDirectoryEntry& Entry = FDirectory[FNumber & 0xFF];
        // The word count is clamped to the qint32 range.
        Entry.Length = qint32(std::min<quint32>(Header.Words, 0x7FFFFFFF));
        Entry.Rate = smdi::RateForPeriod(Header.Period);
        Entry.Bits = Header.Bits;
        Entry.Channels = Header.Channels;
        FLastName = Name;
    }
    if (FMapping) {
        // The keymap pass keeps the raw name, while the list shows the file-safe form.
        FCollectedNames << QString::fromLatin1(Header.Name);
    } else {
        ShowStatus(QStringLiteral("Retrieving info #") + QString::number(FNumber));
        if (FList) {
            TSampleListRow Row;
            Row.Number = QString::number(FNumber);
            Row.Name = Name;
            Row.Size = SizeText(Header.Words);
            Row.Bits = QString::number(Header.Bits);
            Row.Type = Header.Channels == 1 ? QStringLiteral("mono") : QStringLiteral("stereo");
            FList->AddRow(Row);
        }
    }
    // A sampler holds no more samples than the directory has entries: a sampler that answers every
    // number is listed that far.
    if (FNumber >= smdi::HighestNumber || FNumber - FListFirst + 1 >= quint32(MostListedSamples)) {
        EndListing();
        return;
    }
    RequestHeader(FNumber + 1, TPhase::ListHeader);
}

void TSMIDIDriver::OnReceiveHeader(std::span<const quint8> Answer)
{
    smdi::TSampleHeader Header;
    if (!smdi::ReadSampleHeader(Answer, Header)) {
        Fail(OutOfRangeText);
        return;
    }
    // What the header claims sizes nothing: a sample no document can hold is refused here, and the
    // store is made only now, to grow as the packets arrive.
    const qint64 Bytes = UsableBytes(Header);
    if (Bytes < 0) {
        Fail(UnusableSampleText);
        return;
    }
    // The store is begun only after the header has passed UsableBytes.
    FStaging.Begin(*FReceiveStream);
    FPendingName = smdi::FileSafeName(Header.Name);
    {
        std::lock_guard Guard(FLock);
        FLastName = FPendingName;
        TSampleDirectoryEntry& Entry = FDirectory[FNumber & 0xFF];
        // Unlike the listing, the length here counts words across all channels.
        Entry.Length = qint32(qint64(Header.Words) * Header.Channels);
        Entry.Rate = smdi::RateForPeriod(Header.Period);
        Entry.Bits = Header.Bits;
        Entry.Channels = Header.Channels;
    }
    FTotal = Bytes;
    FBytesDone = 0;
    FChannels = Header.Channels;
    FRate = smdi::RateForPeriod(Header.Period);
    // Packets are numbered from 0; AskNextPacket puts the counter into the message and then
    // increments it.
    FPacketCounter = 0;
    FPacketLength = 0;
    FStaging.Prepare();
    // ReceivePacketRequest bytes per packet are asked for; the sampler may grant fewer.
    const int Length = smdi::PutBeginTransfer(FMessage, FNumber, ReceivePacketRequest);
    Ask(std::span<quint8>(FMessage).first(Length), smdi::BeginTransferBytes, TPhase::ReceiveBegin);
}

void TSMIDIDriver::OnReceiveBegin(std::span<const quint8> Answer)
{
    const smdi::THead Head = smdi::ReadHead(Answer);
    if (Head.Valid && Head.Id == smdi::IdAbortProcedure) {
        AbortExchange(OperationAbortedText, TFailure::Error);
        return;
    }
    if (!Head.Valid || Head.Id != smdi::IdBeginSampleTransfer || Head.SubId != smdi::SubBeginTransferAck ||
        Answer.size() < std::size_t(smdi::BeginTransferBytes)) {
        Fail(SmdiCommunicationText);
        return;
    }
    // The sampler may grant less than asked for, never more, and whole words.
    const quint32 Granted = smdi::GetBigEndian(&Answer[14], 3);
    // For example, 1000 is taken if it does not exceed ReceivePacketRequest, while 999 is refused
    // as odd and 0 as empty.
    if (Granted == 0 || Granted > ReceivePacketRequest || Granted % 2 != 0) {
        AbortExchange(SmdiCommunicationText, TFailure::Error);
        return;
    }
    FPacketLength = Granted;
    AskNextPacket();
}

void TSMIDIDriver::AskNextPacket()
{
    const int Length = smdi::PutNumbered(FMessage, smdi::IdSendNextPacket, FPacketCounter);
    ++FPacketCounter;
    // The room must hold the packet head plus one full packet.
    Ask(std::span<quint8>(FMessage).first(Length), quint32(smdi::PacketHeadBytes) + FPacketLength,
        TPhase::ReceiveData);
}

void TSMIDIDriver::OnReceiveData(std::span<const quint8> Answer)
{
    const smdi::THead Head = smdi::ReadHead(Answer);
    if (Head.Valid && Head.Id == smdi::IdAbortProcedure) {
        // The sampler ended the transfer: acknowledge it, then the receive fails.
        const int Length = smdi::PutPlain(FMessage, smdi::IdAck);
        Issue(TransferCdb(SmdiOpSend, quint32(Length)), plat::AspiPostedDataOut, std::span<quint8>(FMessage).first(Length),
              TStep::AckSent);
        return;
    }
    if (Head.Valid && (Head.Id == smdi::IdEndOfProcedure || Head.Id == smdi::IdMessageReject)) {
        // End of procedure or reject before the last byte fails the receive without an abort
        // exchange.
        Fail(SmdiCommunicationText);  // ended before every byte arrived
        return;
    }
    // The last packet may be short: with FTotal 10000, packets of 4096 and 8192 done, 1808 bytes
    // are wanted.
    const qint64 Wanted = std::min<qint64>(FPacketLength, FTotal - FBytesDone);
    // The packet must carry the number just asked for, declare at least 3 + Wanted following bytes
    // (3 for the number), and actually hold Wanted data bytes.
    if (!Head.Valid || Head.Id != smdi::IdDataPacket || Answer.size() < std::size_t(smdi::PacketHeadBytes) ||
        smdi::GetBigEndian(&Answer[11], 3) != FPacketCounter - 1 || Head.Following < 3 ||
        qint64(Head.Following) - 3 < Wanted || qint64(Answer.size()) - smdi::PacketHeadBytes < Wanted) {
        AbortExchange(SmdiCommunicationText, TFailure::Error);
        return;
    }
    // The words travel big-endian; the store keeps them little-endian.
    quint8* Data = FPacket.data() + smdi::PacketHeadBytes;
    // Wanted is even, because the granted length and FTotal are both even, so every pair is
    // swapped.
    for (qint64 I = 0; I + 1 < Wanted; I += 2)
        std::swap(Data[I], Data[I + 1]);
    FStaging.Store()->WriteBuffer(Data, qint32(Wanted));
    FBytesDone += Wanted;
    if (FBytesDone < FTotal) {
        // Integer division: 10000/4096 = 2 expected, so packet counter 1 shows "50.00".
        const qint64 Expected = FTotal / FPacketLength;
        ShowStatus(QStringLiteral("Receiving: ") + PacketPercentText(FPacketCounter, double(Expected)) + "%");
        AskNextPacket();
        return;
    }
    // Only a complete sample reaches the receive stream; a failure frees the staging store
    // instead.
    FStaging.CommitTo(*FReceiveStream, qint32(FTotal));
    {
        std::lock_guard Guard(FLock);
        FLastName = FPendingName;
    }
    EndOperation(true);
}

void TSMIDIDriver::OnSendHeader(std::span<const quint8> Answer)
{
    const smdi::THead Head = smdi::ReadHead(Answer);
    if (!Head.Valid || Head.Id != smdi::IdBeginSampleTransfer || Head.SubId != smdi::SubBeginTransferAck ||
        Answer.size() < std::size_t(smdi::BeginTransferBytes)) {
        Fail(SmdiCommunicationText);
        return;
    }
    quint32 Granted = smdi::GetBigEndian(&Answer[14], 3);
    // EmuType ignores the granted length and uses EmuPacket; other types need an even, nonzero
    // grant, capped at LargestSendPacket.
    if (FProfile.SamplerType == EmuType) {
        Granted = EmuPacket;
    } else {
        if (Granted == 0 || Granted % 2 != 0) {
            AbortExchange(SmdiCommunicationText, TFailure::Error);
            return;
        }
        Granted = std::min(Granted, LargestSendPacket);
    }
    FPacketLength = Granted;
    FPacketCounter = 0;
    // Each ReadBlock then yields one packet's worth.
    FReader->BlockSize = Granted;
    const int Length = smdi::PutBeginTransfer(FMessage, FNumber, Granted);
    // The chosen length is sent back, and the sampler's request for the first packet is expected
    // in reply.
    Ask(std::span<quint8>(FMessage).first(Length), smdi::RequestBytes, TPhase::SendData);
}

void TSMIDIDriver::OnSendData(std::span<const quint8> Answer)
{
    const smdi::THead Head = smdi::ReadHead(Answer);
    if (!Head.Valid) {
        AbortExchange(SmdiCommunicationText, TFailure::Error);
        return;
    }
    switch (Head.Id) {
    case smdi::IdAbortProcedure:
        AbortExchange(OperationAbortedText, TFailure::Error);
        return;
    case smdi::IdSendNextPacket:
        if (Answer.size() < std::size_t(smdi::RequestBytes)) {
            AbortExchange(SmdiCommunicationText, TFailure::Error);
            return;
        }
        SendNextPacket(smdi::GetBigEndian(&Answer[11], 3));
        return;
    case smdi::IdEndOfProcedure:
        // End of procedure is success only when every byte has gone.
        if (FBytesDone == FTotal)
            EndOperation(true);
        else
            Fail(SmdiCommunicationText);  // the sampler ended before it had the whole sample
        return;
    case smdi::IdMessageReject:
        Fail(SmdiCommunicationText);
        return;
    default:
        AbortExchange(SmdiCommunicationText, TFailure::Error);
        return;
    }
}

// The packets go out in order, each once: a request for any other packet, or for one past the end,
// ends the send.
void TSMIDIDriver::SendNextPacket(quint32 Requested)
{
    const qint64 Left = FTotal - FBytesDone;
    // FPacketCounter counts packets sent so far, so a repeated, skipped or late request, or one
    // after all bytes, is refused.
    if (Requested != FPacketCounter || Left <= 0) {
        AbortExchange(SmdiCommunicationText, TFailure::Error);
        return;
    }
    // The last packet carries only the bytes left.
    const quint32 Length = quint32(std::min<qint64>(FPacketLength, Left));
    // Full packets show a percentage; of the short last packet, only a whole unbatched block shows
    // "100%".
    if (Length == FPacketLength) {
        const QString P = PacketPercentText(FPacketCounter, double(FTotal / FPacketLength));
        if (FSend.WholeBlock && !FSend.Batch)
            ShowStatus(QStringLiteral("Sending: ") + P + "%");
        else
            ShowStatus(QStringLiteral("Sending # ") + QString::number(FSend.Ordinal) + ": " + P + "%");
    } else if (FSend.WholeBlock && !FSend.Batch) {
        ShowStatus(QStringLiteral("Sending: 100%"));
    }
    // A short read throws; OnPosted turns that into a failure.
    if (FReader->ReadBlock() != Length)
        throw std::runtime_error("short read");
    std::copy_n(FReader->Output(), Length, FPacket.begin() + smdi::PacketHeadBytes);
    // The head declares Length + 3 following bytes, which are the 3-byte packet number written
    // next plus the data.
    smdi::PutHead(FPacket, smdi::IdDataPacket, 0, Length + 3);
    smdi::PutBigEndian(&FPacket[smdi::HeadBytes], FPacketCounter, 3);
    // The counters advance before Ask, so the sampler's next request must name the new counter.
    FBytesDone += Length;
    ++FPacketCounter;
    Ask(std::span<quint8>(FPacket).first(smdi::PacketHeadBytes + Length), smdi::RequestBytes, TPhase::SendData);
}

// ---- busy poll ----------------------------------------------------------------------------------

void TSMIDIDriver::StartBusyPoll()
{
    ShowStatus(QStringLiteral("Waiting..."));
    // The deadline is set once at the Wait; later polls do not extend it.
    FPollDeadline = std::chrono::steady_clock::now() + FPollLimit;
    Issue(SmdiTestUnitReadyCdb, plat::AspiPostedDataOut, {}, TStep::Poll);
}

// While the target reports busy (any of the status bits 0x3E), poll again after the interval, until
// Abort or the limit; then RECEIVE the answer the Wait held back, for the same phase.
void TSMIDIDriver::OnPoll()
{
    if (FAborted) {
        if (InTransfer())
            AbortExchange(OperationAbortedText, TFailure::UserAbort);
        else
            Fail(OperationAbortedText, TFailure::UserAbort);
        return;
    }
    // Ready: the held answer is received with the phase and room still set.
    if (CommandOk()) {
        ReceiveAnswer();
        return;
    }
    // A failure without busy bits, or any failure past the deadline, ends the operation.
    if ((FBlock.TargetStatus & BusyStatusBits) == 0 || std::chrono::steady_clock::now() >= FPollDeadline) {
        Fail(SmdiCommunicationText);
        return;
    }
    ShowStatus(QStringLiteral("Waiting..."));
    const auto Until = std::chrono::steady_clock::now() + FPollInterval;
    // This wait runs on the layer's worker inside the post procedure; the slices let Abort cut it
    // short.
    while (!FAborted && std::chrono::steady_clock::now() < Until)
        plat::Sleep(unsigned(PollSlice.count()));
    Issue(SmdiTestUnitReadyCdb, plat::AspiPostedDataOut, {}, TStep::Poll);
}

// ---- ends ---------------------------------------------------------------------------------------

// Abort Procedure out, its answer in, "Inactive"; then the operation fails with Text.
void TSMIDIDriver::AbortExchange(const QString& Text, TFailure Kind)
{
    // Saved because the AbortSent and AbortAnswered steps end the operation with them.
    FEndText = Text;
    FEndKind = Kind;
    const int Length = smdi::PutPlain(FMessage, smdi::IdAbortProcedure);
    Issue(TransferCdb(SmdiOpSend, quint32(Length)), plat::AspiPostedDataOut, std::span<quint8>(FMessage).first(Length),
          TStep::AbortSent);
}

void TSMIDIDriver::Fail(const QString& Text, TFailure Kind)
{
    // The text is set before the flag, so a caller that sees HasFailed finds the text already in
    // place.
    SetErrorText(Text);
    FFailed = true;
    EndOperation(false, Kind);
}

// A listing ends with its continuation; the listing pass of a keymap with the writer, which needs the
// main thread (a writer still queued when the driver goes is dropped).
void TSMIDIDriver::EndListing()
{
    // A listing ended by a reject after rows, or by the keymap pass, leaves FFailed false and
    // succeeds.
    EndOperation(!FFailed);
}

void TSMIDIDriver::RunKeymapWriter()
{
    TYamahaMapJob Job;
    Job.SamplerType = FProfile.SamplerType;
    Job.DeviceId = FProfile.SysexDeviceId;
    Job.OutputDevice = FProfile.MidiOutputDevice;
    Job.Map = FMap;
    Job.Batch = FBatch;
    // The names sent are passed only for a batch, and only when a list was set.
    Job.SentNames = FBatch && FSentNames ? *FSentNames : QStringList();
    Job.CollectedNames = FCollectedNames;
    TYamahaMapLinks Links;
    Links.Output = FMidiOutput;
    Links.Panel = FStatus;
    Links.Event = FCompletionEvent;
    Links.Aborted = &FAborted;
    // The writer reports failure through the same text and flag that HasFailed and GetErrorText
    // read.
    Links.Fail = [this](const QString& Text) {
        SetErrorText(Text);
        FFailed = true;
    };
    // Mapping state is cleared before the writer runs, so a listing the writer starts is not taken
    // for a keymap pass.
    FMapping = false;
    FCollectedNames.clear();
    WriteYamahaKeymap(Job, Links);
}

// Runs the operation's end once; a continuation may start the next operation, so nothing of this
// operation is touched after it.
void TSMIDIDriver::EndOperation(bool Succeeded, TFailure Kind)
{
    // FOperation is cleared before the continuation because the continuation may start the next
    // operation and set it again.
    const TOperation Operation = FOperation;
    FOperation = TOperation::None;
    switch (Operation) {
    case TOperation::Identify:
        // Called whether or not the identify succeeded.
        FLinkDone();
        return;
    case TOperation::List:
        if (FMapping)
            plat::PostToMainThread(this, [this] { RunKeymapWriter(); });
        else
            FListDone();
        return;
    case TOperation::Receive:
        if (Succeeded) {
            // Success passes channels, rate and the byte count; failure frees the store and passes
            // zeros.
            FReceiveDone(FChannels, FRate, qint32(FTotal));
        } else {
            FStaging.Free();
            FReceiveDone(0, 0, 0);
        }
        return;
    case TOperation::Send:
        // An unbatched send signals the completion event; a batch moves on after success or a user
        // abort, and otherwise reports the error.
        if (!FSend.Batch) {
            if (FCompletionEvent)
                FCompletionEvent->SetEvent();
        } else if (Succeeded || Kind == TFailure::UserAbort) {
            FSend.Next();
        } else {
            FSend.OnError();
        }
        return;
    case TOperation::None:
        // An end with no operation running, such as a second end, does nothing.
        return;
    }
}
