/*
 * Drives MIDI Sample Dump transfers for one sampler profile. SendSample checks the request and
 * sets up the wave reader, then opens the ports and starts a TMidiSend thread on the main thread.
 * ReceiveSample decodes its number, opens the ports and starts a TMidiReceive thread with the
 * driver's timeouts. Both threads share FLink with the MIDI handlers: the input handler queues
 * each whole system-exclusive message there, and the output handler counts the blocks that have
 * left. Each thread's OnTerminate closes the ports and ends the operation through FinishSend or
 * EndReceive.
 */
#include "sampler/SampleDumpDriver.h"

#include "engine/FileAndMemoryStream.h"
#include "engine/WaveSmoother.h"
#include "platform/midi/MidiInput.h"
#include "platform/midi/MidiOutput.h"
#include "platform/threads/MainThread.h"
#include "sampler/MidiReceive.h"
#include "sampler/MidiSend.h"
#include "sampler/SampleDumpTexts.h"
#include "sampler/StatusPanel.h"

#include <QThread>
#include <QTimer>
#include <QtEndian>

namespace {

const QString PortsText = QString::fromLatin1(TSampleDumpLink::PortsText);
const QString FormatText = QString::fromLatin1(sds::FormatText);

// Receive numbers from this value up mean waiting for a dump the sampler starts rather than
// requesting one; 5 requests sample 5, while 100005 waits.
constexpr qint32 WaitForDumpBase = 100000;

}  // namespace

TSDSDriver::TSDSDriver(QObject* Owner)
    : TSamplerClass(Owner)
{
    setObjectName(QStringLiteral("SDST"));
}

TSDSDriver::~TSDSDriver()
{
    // Aborting first ends the running thread's waits; then the handlers are detached, and
    // OnTerminate is nulled before WaitFor so a completion cannot run into a half-destroyed
    // driver.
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
    // MIDI channels 1 to 16 map to 0 to 15; the mask keeps four bits, so a profile channel of 0
    // gives 15.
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
    // Without both port objects nothing is opened and the operation fails with the ports text.
    bool opened = FLink.Input && FLink.Output;
    if (opened && NeedOutput) {
        FLink.Output->Onmidioutput = [this](QObject*) { MidiOutputHandler(); };
        FLink.Output->SetDeviceID(FProfile.MidiOutputDevice == 255 ? -1 : FProfile.MidiOutputDevice);
        opened = FLink.Output->Open();
    }
    // Reset on each open; it is set only with a closed loop, both ports open, and an input that
    // accepts the answer rule.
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
    // Closing on failure also closes an output that opened before the input failed.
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
    // The checks run in order: 16 bits, sample number range, then the reader and the stream the
    // mode reads from (the source stream in a batch, otherwise the receive stream). The first
    // failing check gives the text.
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
            // An unlinked stereo source is read as one channel with a stride of 2; otherwise the
            // reader's channel count follows the source.
            if (Args.SourceChannels == 1 || Args.ChannelsLinked) {
                reader.Channels = Args.SourceChannels == 2 ? 2 : 1;
                reader.Stride = 1;
            } else {
                reader.Channels = 1;
                reader.Stride = 2;
            }
            // One reader block holds one packet's samples, at 2 bytes per sample per channel.
            reader.BlockSize = quint32(2 * reader.Channels * sds::SamplesPerPacket);
            reader.BeginSegment();
            // Frames are output bytes divided by 2 bytes per channel; for example, 2400 bytes of
            // mono give 1200 frames.
            const quint32 frames = reader.GetOutputLength() / (2u * reader.Channels);
            if (frames == 0 || frames > sds::MaxSampleWords)
                refusal = QStringLiteral("Sample length %1 cannot be sent by MIDI Sample Dump (1 to %2 frames)!")
                              .arg(frames)
                              .arg(sds::MaxSampleWords);
            // Rounds up, so a partial last packet counts as a whole one.
            FTotalPackets = int((frames + sds::SamplesPerPacket - 1) / sds::SamplesPerPacket);
        } catch (...) {
            refusal = OperationAbortedText;
        }
    }
    // A refusal ends the send at once, without opening any port.
    if (!refusal.isEmpty()) {
        FLink.Fail(refusal);
        FinishSend();
        return;
    }

    // Ports and thread belong to the main thread; the caller may be the segment sender.
    plat::RunOnMainThread([this] {
        FSender.reset();
        // The input is needed only in a closed loop, to hear the sampler's answers.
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
    // Moving it into a local empties FSender at once and destroys the thread object when this call
    // returns.
    const std::unique_ptr<TMidiSend> sender = std::move(FSender);
    FLink.Status(InactiveText);
    ClosePorts(!FLink.OpenLoop, true);
    // A thread that ended on an exception counts as a port failure; a failure set earlier keeps
    // its own text, because Fail keeps the first.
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
        // In a batch the step is posted rather than called, so it runs on the main thread after
        // this call returns.
        TContinuation step = failed ? FSend.OnError : FSend.Next;
        plat::PostToMainThread(this, [step] { step(); });
        return;
    }
    std::shared_ptr<TCompletionEvent> event = FEvent;
    if (!event)
        return;
    // A failed send signals at once. A good one first waits SettleTime, and the timer is started
    // from a posted call so it runs on the main thread even when FinishSend runs on the thread
    // that called SendSample.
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
    // For example, 37 of 150 packets sent shows "24.67%".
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
    // Output notices that come during a receive, such as from a dump request, are not counted.
    if (FReceiveMode)
        return;
    // In open loop the progress text is refreshed only when the sent-packet count is a multiple of
    // 5.
    if (FLink.OpenLoop && FPacketsSent.load() % 5 == 0)
        FLink.Status(SendProgress());
    FLink.BlockLeft();
}

// ---- receiving ----

void TSDSDriver::ReceiveSample(qint32 Number, TReceiveDone Done)
{
    Q_ASSERT(QThread::currentThread() == thread());
    FDone = std::move(Done);
    // 42 requests sample 42, and 100042 waits for a dump; a negative number also waits.
    FRequestMode = Number >= 0 && Number < WaitForDumpBase;
    FRequestNumber = FRequestMode ? Number : Number - WaitForDumpBase;
    FWhole = false;
    FRate = 0;
    FWords = 0;
    FReceiveMode = true;
    FReceiver.reset();
    // Even this early failure ends through EndReceive, so Done runs with (0, 0, 0).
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
    FLink.ClearArrivals();
    try {
        // If the stream cannot be emptied the link fails, but the receiver still starts; its end
        // then reports nothing received.
        FReceiveStream->SetSize(0);
    } catch (...) {
        FLink.Fail(PortsText);
    }
    TSampleDumpReceiver::TSettings settings;
    settings.Channel = FLink.Channel;
    settings.OpenLoop = FLink.OpenLoop;
    settings.Request = FRequestMode;
    settings.Number = FRequestNumber;
    settings.ReplyTimeout = ReplyTimeout;
    settings.AnswerRepeat = AnswerRepeat;
    settings.FewestAnswerSilence = FewestAnswerSilence;
    settings.ProgressLimit = ProgressLimit;
    settings.HoldLimit = HoldLimit;
    settings.RequestRepeat = RequestRepeat;
    FReceiver = std::make_unique<TMidiReceive>(FLink, *FReceiveStream, settings);
    FReceiver->Priority = plat::tpLower;
    // The thread object goes with the end of its completion.
    FReceiver->OnTerminate = [this, output](plat::TThread*) {
        const std::unique_ptr<TMidiReceive> receiver = std::move(FReceiver);
        if (!receiver->FatalException().isEmpty())
            FLink.Fail(PortsText);
        FWhole = receiver->Whole();
        FRate = receiver->Rate();
        FWords = receiver->Words();
        ClosePorts(true, output);
        EndReceive();
    };
    FReceiver->Start();
}

// The end of one receive, exactly once: done with what arrived whole, else (0, 0, 0).
void TSDSDriver::EndReceive()
{
    FReceiveMode = false;
    // A receive counts as whole only if the receiver said so, nothing aborted or failed, and at
    // least one word arrived. The length is in bytes, two per word, so 1000 words give 2000.
    const bool whole = FWhole && !FLink.Aborted() && !FLink.Failed() && FWords > 0;
    // FDone is moved out before the call, so a done callback that starts a new receive can set
    // FDone without destroying the callback that is running.
    TReceiveDone done = std::move(FDone);
    if (whole)
        done(1, FRate, qint32(FWords * 2));
    else
        done(0, 0, 0);
}

// MIDI input notice, main thread: every queued event. Every whole system-exclusive message goes, in
// order, to the transfer's decisions.
void TSDSDriver::MidiInputHandler()
{
    while (std::unique_ptr<TMyMidiEvent> event = FLink.Input->GetMidiEvent()) {
        std::vector<quint8>& bytes = event->Sysex;
        // Only events whose buffer holds exactly the declared sysex length are passed on; all
        // others are dropped.
        if (event->SysexLength > 0 && bytes.size() == event->SysexLength)
            FLink.Arrived({std::move(bytes), event->Ordinal, event->Answered});
    }
}
