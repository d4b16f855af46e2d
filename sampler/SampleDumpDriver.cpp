#include "sampler/SampleDumpDriver.h"

#include "engine/FileAndMemoryStream.h"
#include "engine/WaveSmoother.h"
#include "platform/midi/MidiInput.h"
#include "platform/midi/MidiOutput.h"
#include "platform/threads/MainThread.h"
#include "sampler/MidiReceive.h"
#include "sampler/MidiSend.h"
#include "sampler/StatusPanel.h"

#include <QScopeGuard>
#include <QThread>
#include <QTimer>
#include <QtEndian>

namespace {

const QString PortsText = QStringLiteral("Error opening midi devices!");
const QString FormatText = QStringLiteral("Incorrect sample format (must be 16 bit!)");
const QString CancelledText = QStringLiteral("The sampler cancelled the dump!");

constexpr qint32 WaitForDumpBase = 100000;
// Packets one arm of the quick acknowledgements covers at most (the driver arms again as it goes).
constexpr quint32 AcknowledgedAhead = 1024;

}  // namespace

TSDSDriver::TSDSDriver(QObject* Owner)
    : TSamplerClass(Owner)
{
    setObjectName(QStringLiteral("SDST"));
}

TSDSDriver::~TSDSDriver()
{
    FLink.Abort();
    // The ports outlive the driver: a notice still queued for them must not reach this object, nor
    // the input's process cycle its answers.
    if (FLink.Input && FLink.QuickAnswers)
        FLink.Input->SetAnswerRule(nullptr, nullptr);
    if (FLink.Output)
        FLink.Output->Onmidioutput = nullptr;
    if (FLink.Input)
        FLink.Input->OnMidiInput = nullptr;
    for (plat::TThread* thread : {static_cast<plat::TThread*>(FSender.get()), static_cast<plat::TThread*>(FReceiver.get())}) {
        if (thread) {
            thread->OnTerminate = nullptr;
            thread->WaitFor();
        }
    }
}

void TSDSDriver::GetErrorText(QString& Text)
{
    if (FLink.Failed())
        Text = FLink.ErrorText();
}

void TSDSDriver::GetNoticeText(QString& Text)
{
    if (!FLink.Failed() && !FLink.NoticeText().isEmpty())
        Text = FLink.NoticeText();
}

void TSDSDriver::SetCompletionEvent(std::shared_ptr<TCompletionEvent> Event)
{
    FEvent = std::move(Event);
}

void TSDSDriver::SetWaveReader(TWaveSmoother* Reader)
{
    FReader = Reader;
}

void TSDSDriver::Abort()
{
    FLink.Fail(OperationAbortedText);
}

void TSDSDriver::SetSourceStream(plat::TStream* Stream)
{
    FSourceStream = Stream;
}

void TSDSDriver::MapSamples(const TMapSamplesArgs&) {}

void TSDSDriver::SetProfile(const TSamplerProfile& Profile)
{
    FProfile = Profile;
    FLink.Channel = quint8((Profile.MidiChannel - 1) & 0x0F);
    FLink.OpenLoop = Profile.OpenLoop != 0;
}

void TSDSDriver::SetReceiveStream(TFileAndMemoryStream* Stream)
{
    FReceiveStream = Stream;
}

void TSDSDriver::SetStatusPanel(TStatusPanel* Panel)
{
    FLink.Panel = Panel;
}

void TSDSDriver::SetMidiPorts(TMidiInput* Input, TMidiOutput* Output)
{
    FLink.Input = Input;
    FLink.Output = Output;
}

void TSDSDriver::SetSendThread(plat::TThread*) {}

void TSDSDriver::ClearAbort()
{
    FLink.Clear();
}

void TSDSDriver::GetSampleDirectory(TSampleDirectory& Directory)
{
    Directory = TSampleDirectory{};
}

bool TSDSDriver::HasFailed()
{
    return FLink.Failed();
}

void TSDSDriver::PrepareLink(TContinuation Continuation)
{
    Continuation();
}

// Main thread. Opens what the transfer needs; on failure closes what opened and fails.
bool TSDSDriver::OpenPorts(bool NeedInput, bool NeedOutput)
{
    bool opened = FLink.Input && FLink.Output;
    if (opened && NeedOutput) {
        FLink.Output->Onmidioutput = [this](QObject*) { MidiOutputHandler(); };
        FLink.Output->SetDeviceID(FProfile.MidiOutputDevice == 255 ? -1 : FProfile.MidiOutputDevice);
        opened = FLink.Output->Open();
    }
    FLink.QuickAnswers = false;
    if (opened && NeedInput) {
        FLink.Input->OnMidiInput = [this](QObject*) { MidiInputHandler(); };
        FLink.Input->SetDeviceID(FProfile.MidiInputDevice);
        opened = FLink.Input->Open();
        if (opened && NeedOutput && !FLink.OpenLoop) {
            FLink.Answers.Reset(FLink.Channel);
            FLink.QuickAnswers = FLink.Input->SetAnswerRule(&FLink.Answers, FLink.Output);
        }
        if (opened)
            FLink.Input->Start();
    }
    if (!opened) {
        ClosePorts(NeedInput, NeedOutput);
        FLink.Fail(PortsText);
    }
    return opened;
}

void TSDSDriver::ClosePorts(bool Input, bool Output)
{
    if (Input && FLink.Input)
        FLink.Input->Close();
    if (Output && FLink.Output)
        FLink.Output->Close();
}

// ---- sending ----

void TSDSDriver::SendSample(const TSendSampleArgs& Args)
{
    FSend = Args;
    FReceiveMode = false;
    FPacketsSent = 0;
    QString refusal;
    if (Args.BitsPerSample != 16)
        refusal = FormatText;
    else if (Args.SampleNumber < 0 || Args.SampleNumber > sds::MaxSampleNumber)
        refusal = QStringLiteral("Sample number %1 is out of range (0 to %2)!").arg(Args.SampleNumber).arg(sds::MaxSampleNumber);
    else if (!FReader || (Args.Batch ? !FSourceStream : !FReceiveStream))
        refusal = PortsText;
    if (refusal.isEmpty()) {
        try {
            TWaveSmoother& reader = *FReader;
            reader.SwapBytes = false;
            reader.SourceSwapped = Args.SwapBytes;
            reader.Source = FReceiveStream;
            reader.AltSource = FSourceStream;
            reader.UseAltSource = Args.Batch;
            reader.StartPos = Args.BlockStart;
            reader.SegmentLength = Args.BlockLength;
            if (Args.SourceChannels == 1 || Args.ChannelsLinked) {
                reader.Channels = Args.SourceChannels == 2 ? 2 : 1;
                reader.Stride = 1;
            } else {
                reader.Channels = 1;
                reader.Stride = 2;
            }
            reader.BlockSize = quint32(2 * reader.Channels * sds::SamplesPerPacket);
            reader.BeginSegment();
            const quint32 frames = reader.GetOutputLength() / (2u * reader.Channels);
            if (frames == 0 || frames > sds::MaxSampleWords)
                refusal = QStringLiteral("Sample length %1 cannot be sent by MIDI Sample Dump (1 to %2 frames)!")
                              .arg(frames)
                              .arg(sds::MaxSampleWords);
            FTotalPackets = int((frames + sds::SamplesPerPacket - 1) / sds::SamplesPerPacket);
        } catch (...) {
            refusal = OperationAbortedText;
        }
    }
    if (!refusal.isEmpty()) {
        FLink.Fail(refusal);
        FinishSend();
        return;
    }

    // Ports and thread belong to the main thread; the caller may be the segment sender.
    plat::RunOnMainThread([this] {
        FSender.reset();
        if (!OpenPorts(!FLink.OpenLoop, true)) {
            FinishSend();
            return;
        }
        FSender = std::make_unique<TMidiSend>(*this);
        FSender->Priority = plat::tpLower;
        FSender->OnTerminate = [this](plat::TThread*) { EndSend(); };
        FSender->Start();
    });
}

// Completion of TMidiSend, main thread. The thread object goes with the end of this call.
void TSDSDriver::EndSend()
{
    const std::unique_ptr<TMidiSend> sender = std::move(FSender);
    FLink.Status(InactiveText);
    ClosePorts(!FLink.OpenLoop, true);
    if (!sender->FatalException().isEmpty())
        FLink.Fail(PortsText);
    FinishSend();
}

// The end of one send, exactly once, after the ports are closed: a batch's next or error step on the
// main thread, or the completion event (after the settle time when the send went well).
void TSDSDriver::FinishSend()
{
    const bool failed = FLink.Failed();
    if (FSend.Batch) {
        TContinuation step = failed ? FSend.OnError : FSend.Next;
        plat::PostToMainThread(this, [step] { step(); });
        return;
    }
    std::shared_ptr<TCompletionEvent> event = FEvent;
    if (!event)
        return;
    if (failed) {
        event->SetEvent();
        return;
    }
    plat::PostToMainThread(this, [this, event] {
        QTimer::singleShot(SettleTime, this, [event] { event->SetEvent(); });
    });
}

QString TSDSDriver::SendProgress() const
{
    const double percent = FTotalPackets > 0 ? 100.0 * FPacketsSent.load() / FTotalPackets : 0.0;
    const QString figure = QString::number(percent, 'f', 2) + QLatin1Char('%');
    if (FSend.WholeBlock)
        return QStringLiteral("Sending: ") + figure;
    return QStringLiteral("Sending # %1: ").arg(FSend.Ordinal) + figure;
}

// Output-done notice, main thread: counts the blocks that left the port (in open loop each one
// releases the next).
void TSDSDriver::MidiOutputHandler()
{
    if (FReceiveMode)
        return;
    if (FLink.OpenLoop && FPacketsSent.load() % 5 == 0)
        FLink.Status(SendProgress());
    FLink.BlockLeft();
}

// ---- receiving ----

void TSDSDriver::ReceiveSample(qint32 Number, TReceiveDone Done)
{
    Q_ASSERT(QThread::currentThread() == thread());
    FDone = std::move(Done);
    FRequestMode = Number >= 0 && Number < WaitForDumpBase;
    FRequestNumber = FRequestMode ? Number : Number - WaitForDumpBase;
    FRate = 0;
    FExpectedWords = 0;
    FMissing = -1;
    FLink.ClearDumpWanted();
    FReceiveMode = true;
    FReceiveEnding = false;
    FReceiver.reset();
    if (FRequestMode && FRequestNumber > sds::MaxSampleNumber) {
        FLink.Fail(QStringLiteral("Sample number %1 is out of range (0 to %2)!").arg(FRequestNumber).arg(sds::MaxSampleNumber));
        EndReceive();
        return;
    }
    // A request needs the output also in open loop.
    const bool output = !FLink.OpenLoop || FRequestMode;
    if (!FReceiveStream || !OpenPorts(true, output)) {
        FLink.Fail(PortsText);
        EndReceive();
        return;
    }
    BeginDump(false);
    FReceiver = std::make_unique<TMidiReceive>(*this);
    FReceiver->Priority = plat::tpLower;
    // The thread object goes with the end of its completion.
    FReceiver->OnTerminate = [this, output](plat::TThread*) {
        const std::unique_ptr<TMidiReceive> receiver = std::move(FReceiver);
        if (!receiver->FatalException().isEmpty())
            FLink.Fail(PortsText);
        ClosePorts(true, output);
        EndReceive();
    };
    FReceiver->Start();
}

// Main thread before the receiver starts, or the receiver thread while the handlers take nothing.
void TSDSDriver::BeginDump(bool Again)
{
    FNextPacket = 0;
    FDamaged = 0;
    FNaksOut = 0;
    FNakFor = -1;
    FPastGap = 0;
    if (!Again) {
        FPacketCount = 0;
        FKept.clear();
        FKeptCount = 0;
        FWordsKept = 0;
        FLink.ResetPackets();
        try {
            FReceiveStream->SetSize(0);
        } catch (...) {
            FLink.Fail(PortsText);
        }
    }
    FHeaderAwaited = true;
}

quint32 TSDSDriver::FirstMissing() const
{
    quint32 index = 0;
    while (index < FKept.size() && FKept[index])
        ++index;
    return index;
}

// The end of one receive, exactly once: done with what arrived whole, else (0, 0, 0).
void TSDSDriver::EndReceive()
{
    FReceiveMode = false;
    FHeaderAwaited = false;
    const quint32 words = FExpectedWords.load();
    const bool whole = !FLink.Aborted() && !FLink.Failed() && words > 0 && FWordsKept >= words;
    TReceiveDone done = std::move(FDone);
    if (whole)
        done(1, FRate.load(), qint32(words * 2));
    else
        done(0, 0, 0);
}

// MIDI input notice, main thread: every queued event.
void TSDSDriver::MidiInputHandler()
{
    while (std::unique_ptr<TMyMidiEvent> event = FLink.Input->GetMidiEvent()) {
        const auto armed = qScopeGuard([this, seen = event->Ordinal + 1] {
            if (FReceiveMode)
                ArmAcknowledge(seen);
        });
        const std::vector<quint8>& bytes = event->Sysex;
        if (event->SysexLength == 0 || bytes.size() != event->SysexLength)
            continue;
        const quint8 id = sds::SubIdOf(bytes.data(), bytes.size(), FLink.Channel);
        if (id == 0) {
            // A dump on another device channel: the profile's channel may be the wrong one.
            if (FReceiveMode && bytes.size() >= 5 && bytes[0] == 0xF0 && bytes[1] == 0x7E
                && (bytes[3] == sds::DumpHeader || bytes[3] == sds::DataPacket))
                FLink.NoteForeignChannel(bytes[2]);
            continue;
        }
        // Other system-exclusive traffic on the channel is no handshake.
        const bool handshake = sds::IsHandshake(bytes.data(), bytes.size());
        if (id == sds::Cancel && handshake) {
            FLink.Fail(CancelledText);
            continue;
        }
        if (FReceiveMode) {
            FLink.Heard();
            // Once the receive has ended nothing is answered: the sampler is being cancelled. While
            // the dump is being requested again, what arrives belongs to the one cancelled.
            if (FReceiveEnding.load() || FLink.Aborted() || FLink.DumpWanted() >= 0)
                continue;
            // A copy of the header (the sender did not hear our ACK) is not answered again: the
            // sender goes on without handshakes after its time-out, and our ACKs bring them back.
            if (id == sds::DumpHeader && FHeaderAwaited)
                TakeHeader(*event);
            else if (id == sds::DataPacket && !FHeaderAwaited)
                TakePacket(*event);
            else if (id == sds::Wait && handshake)
                FLink.NoteWait();
            continue;
        }
        if (!handshake || (id != sds::Ack && id != sds::Nak && id != sds::Wait))
            continue;
        if (id == sds::Ack && bytes[4] % 5 == 0)
            FLink.Status(SendProgress());
        FLink.Reply(sds::TSubId(id), bytes[4], event->Ordinal);
    }
}

void TSDSDriver::TakeHeader(const TMyMidiEvent& Event)
{
    sds::THeader header;
    if (!sds::ParseHeader(Event.Sysex.data(), Event.Sysex.size(), header)) {
        FLink.Fail(QStringLiteral("Invalid sample dump header!"));
        return;
    }
    if (header.Format != 16) {
        FLink.Fail(FormatText);
        return;
    }
    const quint32 rate = sds::RateOfPeriod(header.PeriodNs);
    if (rate < sds::MinRate || rate > sds::MaxRate || header.Words < 1) {
        FLink.Fail(QStringLiteral("Invalid sample dump header!"));
        return;
    }
    // A dump requested again keeps what the ones before brought, unless it is another sample.
    if (rate != FRate.load() || header.Words != FExpectedWords.load()) {
        FPacketCount = (header.Words + sds::SamplesPerPacket - 1) / sds::SamplesPerPacket;
        FKept.assign(FPacketCount.load(), false);
        FKeptCount = 0;
        FWordsKept = 0;
        try {
            FReceiveStream->SetSize(qint64(2) * header.Words);
        } catch (...) {
            FLink.Fail(PortsText);
            return;
        }
    }
    FRate = rate;
    FExpectedWords = header.Words;
    FDumpNumber = header.SampleNumber;
    FHeaderAwaited = false;
    if (!FLink.OpenLoop)
        FLink.Answer(sds::BuildHandshake(sds::Ack, FLink.Channel, 0));
    FLink.PacketTaken(FWordsKept, -1);
}

// The dump's packets are expected in order, and each one the dump moves on with is acknowledged once:
// a sender that takes any ACK for "send the next packet" would be pushed past a packet by a second
// one. A copy of a packet the dump moved on with (sent again because our ACK was lost, or repeated
// by the link) gets no answer. Every packet that arrives whole is kept, also one past the packet
// expected or one behind it that an earlier loss left missing. Packet numbers run modulo 128: a
// packet up to 32 behind the one expected is that far behind, one up to 31 ahead that far ahead;
// any other is taken for none, and the dump is requested again.
//
// A NAK names a packet that arrived damaged or, for a gap, one before a packet that arrived, so the
// sender has sent it. A sender that counts the packet a NAK names back from the one it sent last
// would take a packet beyond that one for one sent 127 packets earlier, and send that old packet in
// its place. So a NAK never names a packet beyond the one the sender sent last, also not after a NAK
// has made it go back: until each NAK has brought its packet, no NAK names another one.
void TSDSDriver::TakePacket(const TMyMidiEvent& Event)
{
    constexpr quint8 Window = 32;
    if (FKeptCount == FKept.size())
        return;  // the receive has everything; the receiver thread ends it
    const std::vector<quint8>& bytes = Event.Sysex;
    const quint8 packet = bytes[4] & 0x7F;
    const quint32 next = FNextPacket.load();
    const quint8 ahead = quint8((packet - next) & 0x7F);
    if (ahead >= Window && ahead < 128 - Window) {
        // So many packets were lost that this one's place cannot be told: the dump starts again.
        if (FLink.OpenLoop)
            FLink.Fail(QStringLiteral("Packet %1 of the dump is missing!").arg(next));
        else
            FLink.WantDumpAgain(int(FirstMissing()));
        return;
    }
    const qint64 index = ahead < Window ? qint64(next) + ahead : qint64(next) + ahead - 128;
    if (index < 0 || index >= qint64(FKept.size()))
        return;  // no packet of this sample
    const bool whole = bytes.size() == sds::PacketBytes && bytes.back() == 0xF7;
    const bool sound = whole
                       && (FLink.OpenLoop
                           || sds::Checksum(FLink.Channel, packet, bytes.data() + 5, sds::PacketDataBytes) == bytes[125]);
    if (index == FNakFor && FNaksOut > 0)
        --FNaksOut;
    const bool copy = FKept[std::size_t(index)];
    if (sound)
        KeepPacket(quint32(index), bytes);
    if (FLink.Failed() || index < qint64(next))
        return;
    if (index == qint64(next)) {
        if (sound)
            Advance(next, packet, Event.Answered);
        else
            Damaged(next);
        return;
    }
    if (FKeptCount == FKept.size()) {  // the last one missing came out of order: the receive ends
        FLink.PacketTaken(FWordsKept, packet);
        return;
    }
    // The packets between may have come before, with this dump or an earlier one.
    quint32 first = next;
    while (first < index && FKept[first])
        ++first;
    if (first == index)
        Advance(quint32(index), packet);
    else
        Missing(first, quint32(index), packet, sound, copy);
}

// A NAK of packet Index, unless another packet's NAK has not brought it yet.
bool TSDSDriver::Nak(quint32 Index)
{
    if (FNaksOut > 0 && FNakFor != qint64(Index))
        return false;
    FNakFor = Index;
    ++FNaksOut;
    FLink.Answer(sds::BuildHandshake(sds::Nak, FLink.Channel, quint8(Index & 0x7F)));
    return true;
}

void TSDSDriver::KeepPacket(quint32 Index, const std::vector<quint8>& Bytes)
{
    if (FKept[Index])
        return;
    const quint32 words = FExpectedWords.load();
    const quint32 from = Index * sds::SamplesPerPacket;
    const int count = int(std::min<quint32>(sds::SamplesPerPacket, words - from));
    char data[2 * sds::SamplesPerPacket];
    for (int i = 0; i < count; ++i)
        qToLittleEndian<qint16>(sds::DecodeSample(Bytes.data() + 5 + 3 * i), data + 2 * i);
    try {
        FReceiveStream->Seek(qint64(2) * from, plat::soFromBeginning);
        FReceiveStream->WriteBuffer(data, 2 * count);
    } catch (...) {
        FLink.Fail(PortsText);
        return;
    }
    FKept[Index] = true;
    ++FKeptCount;
    FWordsKept += quint32(count);
    FLink.Progress();
}

// The dump moved on with packet Index: it is acknowledged, and the receive has everything, or the
// dump has ended without some (the receiver thread then requests it again), or it goes on.
void TSDSDriver::Advance(quint32 Index, quint8 Number, bool Answered)
{
    FNextPacket = Index + 1;
    FDamaged = 0;
    FPastGap = 0;
    if (Number % 5 == 0) {
        const double percent = 100.0 * FWordsKept / FExpectedWords.load();
        FLink.Status(QStringLiteral("Receiving: ") + QString::number(percent, 'f', 2) + QLatin1Char('%'));
    }
    if (!FLink.OpenLoop)
        FLink.Answer(sds::BuildHandshake(sds::Ack, FLink.Channel, Number), Answered);
    FLink.PacketTaken(FWordsKept, Number);
    if (Index + 1 == FKept.size() && FKeptCount < FKept.size())
        FLink.WantDumpAgain(int(FirstMissing()));
}

// The input's process cycle acknowledges a packet only where TakePacket would: the one expected next,
// whole, while the dump is taken and the sample not complete, and never past a packet kept already
// (TakePacket ends the receive when the last one missing arrives).
void TSDSDriver::ArmAcknowledge(quint64 Seen)
{
    if (!FLink.QuickAnswers)
        return;
    const quint32 next = FNextPacket.load();
    quint32 count = 0;
    if (!FHeaderAwaited.load() && !FReceiveEnding.load() && !FLink.Aborted() && FLink.DumpWanted() < 0
        && FKeptCount < FKept.size()) {
        while (next + count < FKept.size() && !FKept[next + count] && count < AcknowledgedAhead)
            ++count;
    }
    FLink.Answers.ArmAcknowledge(Seen, quint8(next & 0x7F), count);
}

// Main thread. The sender is asked for the packet again, MaxNaks times in a row at most; in open loop
// nothing can be asked, and the packet that follows tells whether this one was missed.
void TSDSDriver::Damaged(quint32 Index)
{
    FLink.Status(QStringLiteral("Error in packet:") + QString::number(Index & 0x7F));
    if (FLink.OpenLoop)
        return;
    if (++FDamaged > MaxNaks) {
        FLink.Fail(QStringLiteral("Packet %1 arrived damaged %2 times!").arg(Index).arg(MaxNaks));
        return;
    }
    Nak(Index);
}

// Main thread. Packet Index (Number; Kept when it arrived whole, Copy when it had come before) came
// while packet First before it had not. First is asked for with a NAK. A sender that resends only its
// last packet for a NAK never sends it, and a NAK may be lost: when the NAK brings a copy of a packet
// past First (the sender's last one), or PacketsPerNak more packets past First have come without it
// (or another NAK has not brought its packet yet), the dump moves on without it, and is requested
// again at its end for the packets it did not bring. The copy is acknowledged: a sender that waits
// long for each answer would otherwise wait that long for every packet until the dump moves on. In
// open loop the receive ends.
void TSDSDriver::Missing(quint32 First, quint32 Index, quint8 Number, bool Kept, bool Copy)
{
    FLink.Status(QStringLiteral("Error in packet:") + QString::number(First & 0x7F));
    if (FLink.OpenLoop) {
        FLink.Fail(QStringLiteral("Packet %1 of the dump is missing!").arg(First));
        return;
    }
    if (FNakFor != qint64(First) && Nak(First)) {
        FPastGap = 0;
        return;
    }
    if (FNakFor == qint64(First) && FNaksOut > 0) {
        if (Copy)
            FNaksOut = 0;  // the NAK brought the sender's last packet again, not First
        else if (++FPastGap < PacketsPerNak)
            return;
    }
    if (Kept)
        Advance(Index, Number);
}

QString TSDSDriver::SilenceText() const
{
    const int foreign = FLink.ForeignChannel();
    if (FMissing.load() >= 0 && FHeaderAwaited.load())
        return QStringLiteral("Packet %1 never arrived, and the sampler did not send the dump again!").arg(FMissing.load());
    if (FLink.WaitsSincePacket() > 0)
        return QString::fromLatin1(HeldTooLongText);
    if (foreign >= 0 && (FHeaderAwaited.load() || FNextPacket.load() == 0))
        return QStringLiteral("The sampler sends on MIDI channel %1, not on channel %2!").arg(foreign + 1).arg(FLink.Channel + 1);
    if (FHeaderAwaited.load())
        return QString::fromLatin1(NoAnswerText);
    if (FNextPacket.load() == 0)
        return QStringLiteral("The sampler stopped sending after the dump header!");
    return QStringLiteral("The sampler stopped sending after packet %1!").arg(FNextPacket.load() - 1);
}
