// Sample transfers of a one-second 44.1 kHz mono sound (88,200 bytes of samples):
// - MIDI Sample Dump, closed loop, over a JACK server with its dummy driver (periods of 128 and of
//   1,024 frames) to a sampler written from the standard on a JACK client of its own, over a link
//   that loses nothing and over one that loses every 50th message each way: a send and a receive
//   (1,103 packets, 140,102 bytes of messages). No MIDI wire is involved: a message waits for the
//   server's next process cycle, so the pace is the number of JACK periods each packet's handshake
//   takes, which each row gives. The 3,125 bytes/s of a MIDI wire (31,250 baud) stand beside them as
//   the pace the same dump would have on a cable to a hardware sampler, not as a measured baseline;
// - SMDI over the simulated SCSI bus to a simulated SMDI sampler: a send and a receive, each beside
//   the bus alone: the same command blocks, with as many bytes each, replayed to a target that takes
//   every command and answers nothing but zeros (the floor any transfer over that bus has).
// Each figure is the median of 5 transfers, timed from the call to the driver's end: the end of the
// Sample Dump (the sampler holding every word for a send), the completion event of an SMDI send, the
// done step of a receive; every transfer is checked to be sample-exact. Periods given as arguments
// (e.g. 1024) run alone, without the SMDI rows.

#include "bench/support/BenchTiming.h"
#include "bench/support/ProcessComparison.h"
#include "engine/FileAndMemoryStream.h"
#include "engine/WaveSmoother.h"
#include "platform/aspi/AspiLayer.h"
#include "platform/aspi/AspiRequests.h"
#include "platform/aspi/SimulatedScsiBus.h"
#include "platform/midi/MidiInput.h"
#include "platform/midi/MidiOutput.h"
#include "platform/threads/MainThread.h"
#include "sampler/SampleDumpDriver.h"
#include "sampler/SmdiDriver.h"
#include "sampler/StatusPanel.h"
#include "tests/peers/sds/JackSdsSampler.h"
#include "tests/peers/scsi/SpcInquiry.h"
#include "tests/peers/scsi/StandardTarget.h"
#include "tests/peers/smdi/SmdiSampler.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <QThread>
#include <QtEndian>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <span>
#include <vector>

#include <signal.h>
#include <sys/prctl.h>

using namespace std::chrono_literals;

namespace {

constexpr int Frames = 44100;
constexpr int Transfers = 5;
constexpr double WireBytesPerSecond = 3125.0;  // 31,250 baud, 10 bits a byte
// A one-second Sample Dump: 1,103 packets; the bytes of the header and the packets.
constexpr double DumpPackets = 1103.0;
constexpr double DumpWireBytes = 21.0 + DumpPackets * 127.0;
constexpr double SampleBytes = 2.0 * Frames;

QByteArray Noise()
{
    QByteArray Bytes(2 * Frames, '\0');
    quint32 Seed = 4711;
    for (int i = 0; i < Frames; ++i) {
        Seed = Seed * 1103515245u + 12345u;
        qToLittleEndian(qint16(Seed >> 16), Bytes.data() + 2 * i);
    }
    return Bytes;
}

// The 16-bit words of Bytes in the other byte order (SMDI carries them most significant byte first).
QByteArray Swapped(const QByteArray& Bytes)
{
    QByteArray Out = Bytes;
    for (qsizetype i = 0; i + 1 < Out.size(); i += 2)
        std::swap(Out[i], Out[i + 1]);
    return Out;
}

std::vector<qint16> Words(const QByteArray& Bytes)
{
    std::vector<qint16> Out(std::size_t(Bytes.size() / 2));
    for (std::size_t i = 0; i < Out.size(); ++i)
        Out[i] = qFromLittleEndian<qint16>(Bytes.constData() + 2 * i);
    return Out;
}

// Serves the main thread's queue until Done holds or Seconds pass; the seconds it took, -1 on time-out.
double Serve(const std::function<bool()>& Done, double Seconds)
{
    QElapsedTimer Timer;
    Timer.start();
    while (!Done()) {
        if (Timer.elapsed() > Seconds * 1000)
            return -1;
        QCoreApplication::processEvents(QEventLoop::AllEvents);
        plat::ProcessMainThreadCalls();
        QThread::usleep(200);
    }
    return Timer.nsecsElapsed() / 1e9;
}

void Fill(TFileAndMemoryStream& Store, const QByteArray& Bytes)
{
    Store.SetSize(0);
    Store.Seek(0, plat::soFromBeginning);
    Store.WriteBuffer(Bytes.constData(), qint32(Bytes.size()));
}

QByteArray Contents(TFileAndMemoryStream& Store)
{
    QByteArray Bytes(qsizetype(Store.GetSize()), '\0');
    Store.Seek(0, plat::soFromBeginning);
    Store.ReadBuffer(Bytes.data(), qint32(Bytes.size()));
    return Bytes;
}

TSendSampleArgs MonoSend(qint32 Number)
{
    TSendSampleArgs Args;
    Args.SampleName = QStringLiteral("Bench");
    Args.SampleNumber = Number;
    Args.BlockLength = quint32(2 * Frames);
    Args.SourceChannels = 1;
    Args.ChannelsToSend = 1;
    Args.SampleRate = 44100;
    Args.WholeBlock = true;
    Args.Ordinal = 1;
    return Args;
}

void Line(const char* Job, double Seconds, double Bytes, double BaselineBytesPerSecond, const char* Baseline)
{
    if (Seconds <= 0) {
        std::printf("%-30s failed\n", Job);
        return;
    }
    const double Rate = Bytes / Seconds;
    if (BaselineBytesPerSecond <= 0) {
        std::printf("%-30s %10.6f s %10.0f bytes/s   %s failed\n", Job, Seconds, Rate, Baseline);
        return;
    }
    std::printf("%-30s %10.6f s %10.0f bytes/s   %s %10.0f bytes/s   x%.1f\n", Job, Seconds, Rate, Baseline,
                BaselineBytesPerSecond, Rate / BaselineBytesPerSecond);
}

// ---- Sample Dump over JACK ----

void SampleDumpLine(const char* Job, int Period, int DropEvery, double Seconds)
{
    char Name[64];
    std::snprintf(Name, sizeof Name, "SDS %s, JACK %d, %s", Job, Period, DropEvery > 0 ? "1/50 lost" : "no loss");
    if (Seconds <= 0) {
        std::printf("%-34s failed\n", Name);
        return;
    }
    const double Rate = DumpWireBytes / Seconds;
    const double PeriodSeconds = Period / 44100.0;
    std::printf("%-34s %9.3f s %7.0f bytes/s   MIDI wire %4.0f bytes/s  x%5.2f   %5.2f JACK periods/packet\n", Name,
                Seconds, Rate, WireBytesPerSecond, Rate / WireBytesPerSecond, Seconds / DumpPackets / PeriodSeconds);
}

// Says on standard error why a transfer did not count: the driver's text, or What.
void Failed(const char* Job, int Period, int DropEvery, TSDSDriver& Driver, const char* What)
{
    QString Text;
    Driver.GetErrorText(Text);
    std::fprintf(stderr, "SDS %s, JACK %d, %s: %s %s\n", Job, Period, DropEvery > 0 ? "1/50 lost" : "no loss",
                 qPrintable(Text), What);
}

// Sends and takes back the sound Transfers times, as samples FirstNumber on, with a sampler whose link
// loses every DropEvery-th message each way (0: none); a line for the sends and one for the receives.
void SampleDumpTransfers(TSDSDriver& Driver, TFileAndMemoryStream& Store, TCompletionEvent& Event, TJackSdsSampler& Peer,
                         const QByteArray& Sound, int Period, int DropEvery, qint32 FirstNumber)
{
    Peer.Sampler.DropEvery = DropEvery;
    const std::vector<qint16> Expected = Words(Sound);
    std::vector<double> Sends, Receives;
    for (int Run = 0; Run < Transfers; ++Run) {
        const qint32 Number = FirstNumber + Run;
        Fill(Store, Sound);
        Driver.ClearAbort();
        Event.ResetEvent();
        Driver.SendSample(MonoSend(Number));
        const double Sent = Serve([&] { return Peer.Sampler.Sample(Number).Complete || Event.IsSet(); }, 600);
        const bool SendExact = Peer.Sampler.Sample(Number).Data == Expected;
        Serve([&] { return Event.IsSet(); }, 600);  // the ports close before the next transfer
        Sends.push_back(SendExact && !Driver.HasFailed() ? Sent : -1);
        if (Sends.back() < 0)
            Failed("send", Period, DropEvery, Driver, Sent < 0 ? "timed out" : SendExact ? "" : "words differ");

        Fill(Store, {});
        Driver.ClearAbort();
        qint32 Length = -1;
        Driver.ReceiveSample(Number, [&](quint8, quint32, qint32 Bytes) { Length = Bytes; });
        const double Received = Serve([&] { return Length >= 0; }, 600);
        Receives.push_back(Length == 2 * Frames && Contents(Store) == Sound ? Received : -1);
        if (Receives.back() < 0)
            Failed("receive", Period, DropEvery, Driver, Received < 0 ? "timed out" : Length == 2 * Frames ? "words differ" : "");
    }
    const auto Figure = [](const std::vector<double>& Times) {
        return *std::min_element(Times.begin(), Times.end()) < 0 ? -1 : bench::Median(Times);
    };
    SampleDumpLine("send", Period, DropEvery, Figure(Sends));
    SampleDumpLine("receive", Period, DropEvery, Figure(Receives));
}

void SampleDumpOverJack(const QByteArray& Sound, int Period)
{
    const QString Name = QStringLiteral("ostrel-bench-sds-%1").arg(QCoreApplication::applicationPid());
    QProcess Server;
    // The server also goes when the benchmark dies, and then it unregisters itself (a killed server
    // would keep its place among the few a machine may run).
    Server.setChildProcessModifier([] { prctl(PR_SET_PDEATHSIG, SIGTERM); });
    Server.setProcessChannelMode(QProcess::MergedChannels);
    Server.start(QStringLiteral("jackd"), {QStringLiteral("--no-realtime"), QStringLiteral("-n"), Name, QStringLiteral("-d"),
                                           QStringLiteral("dummy"), QStringLiteral("-r"), QStringLiteral("44100"),
                                           QStringLiteral("-p"), QString::number(Period)});
    QProcess Wait;
    Wait.start(QStringLiteral("jack_wait"), {QStringLiteral("-s"), Name, QStringLiteral("-n"), Name + QStringLiteral("-wait"),
                                             QStringLiteral("-w"), QStringLiteral("-t"), QStringLiteral("15")});
    if (!Server.waitForStarted(10000) || !Wait.waitForFinished(30000) || Wait.exitCode() != 0) {
        std::printf("Sample Dump over JACK: no JACK server (jackd2)\n");
        return;
    }
    qputenv("JACK_DEFAULT_SERVER", Name.toUtf8());
    qputenv("QUORVEL_MIDI", "jack");
    {
        TJackSdsSampler Peer(QStringLiteral("bench-sampler"), 0);
        TMidiInput Input;
        TMidiOutput Output;
        TStatusPanel Panel;
        TWaveSmoother Reader;
        TFileAndMemoryStream Store(true, 0, QString());
        auto Event = std::make_shared<TCompletionEvent>();
        TSDSDriver Driver;
        Driver.SetMidiPorts(&Input, &Output);
        Driver.SetStatusPanel(&Panel);
        Driver.SetWaveReader(&Reader);
        Driver.SetReceiveStream(&Store);
        Driver.SetCompletionEvent(Event);
        Driver.SettleTime = 0ms;
        Serve([&] { return TMidiOutput::DeviceNames().contains(Peer.Client.InputPort()); }, 10);
        TSamplerProfile Profile;
        Profile.MidiChannel = 1;
        Profile.MidiInputDevice = quint8(TMidiInput::DeviceNames().indexOf(Peer.Client.OutputPort()));
        Profile.MidiOutputDevice = quint8(TMidiOutput::DeviceNames().indexOf(Peer.Client.InputPort()));
        Driver.SetProfile(Profile);
        SampleDumpTransfers(Driver, Store, *Event, Peer, Sound, Period, 0, 20);
        SampleDumpTransfers(Driver, Store, *Event, Peer, Sound, Period, 50, 40);
        std::printf("  (JACK %d: %d xruns)\n", Period, Peer.Client.Xruns());
    }
    ::kill(pid_t(Server.processId()), SIGINT);
    Server.waitForFinished(10000);
}

// ---- SMDI over the simulated SCSI bus ----

constexpr quint8 ScsiReceive = 0x08;
constexpr quint8 ScsiInquiry = 0x12;

// A processor device (the only kind the layer sends more than INQUIRY to) that takes every command:
// the bytes a command sends go nowhere, and a command that reads is given as many zero bytes as it has
// room for. What a command costs on the simulated bus with no sampler behind it.
class TAcceptingTarget final : public ScsiPeers::TStandardTarget {
public:
    TAcceptingTarget() : TStandardTarget(ScsiPeers::ProcessorDevice, "BENCH", "TAKES ALL", "1.0") {}

protected:
    plat::TSimulatedScsiReply Other(std::span<const quint8>, std::span<const quint8>, std::size_t DataInRoom) override
    {
        plat::TSimulatedScsiReply Reply;
        Reply.DataIn.assign(DataInRoom, 0);
        return Reply;
    }
};

// Issues Commands (6-byte blocks, the transfer length in bytes 2 to 4) to Target one after the other,
// each from the post procedure of the one before, as the SMDI driver chains its commands; the seconds
// from the first command to the last one's post procedure, -1 when a command fails.
double Replay(plat::TAspiBinding& Aspi, int Adapter, int Target, const std::vector<std::vector<quint8>>& Commands)
{
    plat::TAspiExecuteBlock Block;
    std::vector<quint8> Buffer;
    TCompletionEvent Done;
    std::size_t Next = 0;
    bool Failed = false;
    std::function<void()> IssueNext = [&] {
        if (Next > 0 && Block.Status != plat::AspiStatusCompleted)
            Failed = true;
        if (Failed || Next == Commands.size()) {
            Done.SetEvent();
            return;
        }
        const std::vector<quint8>& Cdb = Commands[Next++];
        const quint32 Length = quint32(Cdb[2]) << 16 | quint32(Cdb[3]) << 8 | quint32(Cdb[4]);
        Buffer.assign(Length, 0x55);
        Block.Reset();
        Block.AdapterId = quint8(Adapter);
        Block.Target = quint8(Target);
        Block.Flags = Cdb[0] == ScsiReceive || Cdb[0] == ScsiInquiry ? plat::AspiPostedDataIn : plat::AspiPostedDataOut;
        Block.DataLength = Length;
        Block.Data = std::span<quint8>(Buffer);
        Block.CdbLength = 6;
        std::copy_n(Cdb.begin(), 6, Block.Cdb.begin());
        Block.PostProc = IssueNext;
        Aspi.SendASPI32Command(&Block);
    };
    QElapsedTimer Timer;
    Timer.start();
    IssueNext();
    Done.WaitFor();
    const double Seconds = Timer.nsecsElapsed() / 1e9;
    return Failed ? -1 : Seconds;
}

// The command blocks Sampler received from the Index-th on.
std::vector<std::vector<quint8>> ReceivedFrom(const ScsiPeers::TSmdiSampler& Sampler, std::size_t Index)
{
    const std::vector<std::vector<quint8>> All = Sampler.Received();
    return {All.begin() + qsizetype(std::min(Index, All.size())), All.end()};
}

void SmdiOverSimulatedBus(const QByteArray& Sound)
{
    qputenv("QUORVEL_SCSI", "sim");
    plat::SimulatedScsiBus::Reset();
    const int Adapter = plat::SimulatedScsiBus::AddAdapter(QStringLiteral("SIM ADAPTER"));
    auto Sampler = std::make_shared<ScsiPeers::TSmdiSampler>();
    plat::SimulatedScsiBus::Attach(Adapter, 2, Sampler);
    plat::TAspiBinding Aspi = plat::BindAspiLayer();
    {
        TFileAndMemoryStream Store(true, 0, QString());
        TWaveSmoother Reader;
        TStatusPanel Panel;
        auto Event = std::make_shared<TCompletionEvent>();
        TSMIDIDriver Driver;
        TSamplerProfile Profile;
        Profile.ScsiHostAdapter = quint8(Adapter);
        Profile.ScsiTarget = 2;
        Profile.ScsiUsed = 1;
        Profile.SamplerType = 1;
        Driver.SetProfile(Profile);
        Driver.SetScsiCommandProc(Aspi.SendASPI32Command);
        Driver.SetStatusPanel(&Panel);
        Driver.SetWaveReader(&Reader);
        Driver.SetReceiveStream(&Store);
        Driver.SetSourceStream(&Store);
        Driver.SetCompletionEvent(Event);
        Driver.SetBusyPoll(5ms, 2000ms);

        constexpr int BusAloneTarget = 3;
        plat::SimulatedScsiBus::Attach(Adapter, BusAloneTarget, std::make_shared<TAcceptingTarget>());
        std::vector<double> Sends, Receives, BusSends, BusReceives;
        std::size_t SendCommands = 0, ReceiveCommands = 0;
        for (int Run = 0; Run < Transfers; ++Run) {
            // Both run on the bus's worker, from the driver's call to its end; the main thread only waits.
            Fill(Store, Sound);
            Driver.ClearAbort();
            Event->ResetEvent();
            QElapsedTimer Timer;
            Timer.start();
            Driver.SendSample(MonoSend(5));
            const bool Ended = Event->WaitFor(60s);
            const double Sent = Timer.nsecsElapsed() / 1e9;
            const auto Samples = Sampler->Samples();
            const auto Held = Samples.find(5);
            const bool SendExact = Ended && !Driver.HasFailed() && Held != Samples.end()
                                   && Held->second.Words == quint32(Frames) && Held->second.Data == Swapped(Sound);
            Sends.push_back(SendExact ? Sent : -1);
            const std::vector<std::vector<quint8>> SendBlocks = ReceivedFrom(*Sampler, 0);

            Fill(Store, {});
            Driver.ClearAbort();
            TCompletionEvent ReceiveEnded;
            qint32 Length = -1;
            Timer.restart();
            Driver.ReceiveSample(5, [&](quint8, quint32, qint32 Bytes) {
                Length = Bytes;
                ReceiveEnded.SetEvent();
            });
            const bool Done = ReceiveEnded.WaitFor(60s);
            const double Received = Timer.nsecsElapsed() / 1e9;
            Receives.push_back(Done && Length == 2 * Frames && Contents(Store) == Sound ? Received : -1);
            const std::vector<std::vector<quint8>> ReceiveBlocks = ReceivedFrom(*Sampler, SendBlocks.size());
            Serve([] { return false; }, 0.01);  // the status texts the drivers posted

            BusSends.push_back(Replay(Aspi, Adapter, BusAloneTarget, SendBlocks));
            BusReceives.push_back(Replay(Aspi, Adapter, BusAloneTarget, ReceiveBlocks));
            SendCommands = SendBlocks.size();
            ReceiveCommands = ReceiveBlocks.size();
            Sampler = std::make_shared<ScsiPeers::TSmdiSampler>();
            plat::SimulatedScsiBus::Attach(Adapter, 2, Sampler);
        }
        const auto Worst = [](const std::vector<double>& Times) { return *std::min_element(Times.begin(), Times.end()); };
        const auto Figure = [&](const std::vector<double>& Times) { return Worst(Times) < 0 ? -1 : bench::Median(Times); };
        const double BusSend = Figure(BusSends);
        const double BusReceive = Figure(BusReceives);
        Line("SMDI send, simulated bus", Figure(Sends), SampleBytes, BusSend > 0 ? SampleBytes / BusSend : 0, "bus alone");
        Line("SMDI receive, simulated bus", Figure(Receives), SampleBytes, BusReceive > 0 ? SampleBytes / BusReceive : 0,
             "bus alone");
        std::printf("  (bus alone: %zu commands a send, %zu a receive, %.1f us a command; a send against the MIDI wire x%.0f)\n",
                    SendCommands, ReceiveCommands,
                    BusSend > 0 && SendCommands > 0 ? BusSend / double(SendCommands) * 1e6 : 0.0,
                    Figure(Sends) > 0 ? SampleBytes / Figure(Sends) / WireBytesPerSecond : 0.0);
    }
    plat::UnbindAspiLayer(Aspi);
    plat::SimulatedScsiBus::Reset();
}

}  // namespace

int main(int argc, char** argv)
{
    QCoreApplication App(argc, argv);
    const QByteArray Sound = Noise();
    std::printf("Transfers of a one-second 44.1 kHz mono sound, median of %d each (bytes: the Sample Dump\n"
                "messages, which pass through JACK cycles, not a MIDI wire; sample bytes for SMDI)\n",
                Transfers);
    std::printf("Machine load before: %.2f\n", bench::MachineLoad());
    // Periods named on the command line run alone: the JACK rows of one period, no SMDI.
    std::vector<int> Periods;
    for (int i = 1; i < argc; ++i)
        Periods.push_back(QByteArray(argv[i]).toInt());
    for (int Period : Periods.empty() ? std::vector<int>{128, 1024} : Periods)
        SampleDumpOverJack(Sound, Period);
    if (Periods.empty())
        SmdiOverSimulatedBus(Sound);
    std::printf("Machine load after: %.2f\n", bench::MachineLoad());
    return 0;
}
