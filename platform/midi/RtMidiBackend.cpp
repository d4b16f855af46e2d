#include "platform/midi/RtMidiBackend.h"

#include <QCoreApplication>

#include <alsa/asoundlib.h>
#include <jack/jack.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <atomic>
#include <mutex>
#include <string>
#include <thread>

namespace plat {

namespace {

// Client name of every RtMidi object of this process: the program's name and the process id.
const std::string& ClientName()
{
    static const std::string name = [] {
        QString program = QCoreApplication::applicationName();
        if (program.isEmpty())
            program = QStringLiteral("quorvel");
        return QStringLiteral("%1-%2").arg(program).arg(::getpid()).toStdString();
    }();
    return name;
}

// A port of one of our clients: "<client>:<port>" (JACK) or "<client>:<port> c:p" (ALSA); JACK may
// have appended "-NN" to a second client of the same name.
bool IsOwnPort(const std::string& Port)
{
    const std::string& own = ClientName();
    return Port.size() > own.size() && Port.compare(0, own.size(), own) == 0
           && (Port[own.size()] == ':' || Port[own.size()] == '-');
}

// Errors of one RtMidi object: remembered, never thrown (RtMidi throws only when no callback is set)
// and never printed.
struct ErrorTrap {
    std::atomic<bool> Failed{false};

    static void Callback(RtMidiError::Type Type, const std::string&, void* Data)
    {
        if (Type != RtMidiError::WARNING && Type != RtMidiError::DEBUG_WARNING)
            static_cast<ErrorTrap*>(Data)->Failed = true;
    }
};

template <class Port>
QStringList PortNames(RtMidi::Api Api)
{
    QStringList names;
    try {
        ErrorTrap trap;
        Port port(Api, ClientName());
        port.setErrorCallback(&ErrorTrap::Callback, &trap);
        const unsigned count = port.getPortCount();
        for (unsigned i = 0; i < count; ++i) {
            const std::string name = port.getPortName(i);
            if (!name.empty() && !IsOwnPort(name))
                names.push_back(QString::fromStdString(name));
        }
    } catch (const RtMidiError&) {
        return {};
    }
    std::sort(names.begin(), names.end(), [](const QString& A, const QString& B) {
        const int c = A.compare(B, Qt::CaseInsensitive);
        return c != 0 ? c < 0 : A < B;
    });
    return names;
}

// The number RtMidi gives the port called Name now, or -1.
template <class Port>
int FindPort(Port& Object, const QString& Name)
{
    const std::string wanted = Name.toStdString();
    const unsigned count = Object.getPortCount();
    for (unsigned i = 0; i < count; ++i) {
        if (Object.getPortName(i) == wanted)
            return int(i);
    }
    return -1;
}

// A client of the JACK server $JACK_DEFAULT_SERVER names, never starting one; null when none runs.
// libjack's complaints about a missing server are silenced: a probe that finds none is no error.
jack_client_t* OpenJackProbe()
{
    static std::once_flag quiet;
    std::call_once(quiet, [] { jack_set_error_function([](const char*) {}); });
    jack_status_t status{};
    return jack_client_open((ClientName() + "-probe").c_str(), JackNoStartServer, &status);
}

// ALSA's complaints go nowhere: a sequencer that cannot be opened is a machine without one.
void SilentAlsaError(const char*, int, const char*, int, const char*, ...) {}

bool AlsaSequencerOpens()
{
    static std::once_flag quiet;
    std::call_once(quiet, [] { snd_lib_error_set_handler(&SilentAlsaError); });
    snd_seq_t* sequencer = nullptr;
    if (snd_seq_open(&sequencer, "default", SND_SEQ_OPEN_DUPLEX, SND_SEQ_NONBLOCK) < 0)
        return false;
    snd_seq_close(sequencer);
    return true;
}

// Two process cycles of the JACK server: a message waits for the next cycle to leave the port, and
// an answer to it for the cycle after the peer has sent it.
std::chrono::microseconds JackLatency()
{
    jack_client_t* client = OpenJackProbe();
    if (!client)
        return {};
    const qint64 frames = jack_get_buffer_size(client);
    const qint64 rate = jack_get_sample_rate(client);
    jack_client_close(client);
    return std::chrono::microseconds(rate > 0 ? 2 * frames * 1000000 / rate : 0);
}

// JACK makes a connection asynchronously, and what is sent before it holds is lost: waits, at most
// two seconds, until the port called Name is connected to one of our ports. Other systems connect
// before openPort returns.
void AwaitConnection(RtMidi::Api Api, const QString& Name)
{
    if (Api != RtMidi::UNIX_JACK)
        return;
    jack_client_t* client = OpenJackProbe();
    if (!client)
        return;
    const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(2);
    const std::string wanted = Name.toStdString();
    for (;;) {
        bool connected = false;
        if (jack_port_t* port = jack_port_by_name(client, wanted.c_str())) {
            if (const char** peers = jack_port_get_all_connections(client, port)) {
                for (const char** peer = peers; *peer && !connected; ++peer)
                    connected = IsOwnPort(*peer);
                jack_free(peers);
            }
        }
        if (connected || std::chrono::steady_clock::now() >= limit)
            break;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    jack_client_close(client);
}

class RtInputConnection final : public MidiInputConnection {
public:
    RtInputConnection(RtMidi::Api Api, MidiInputSink& Sink)
        : FApi(Api), FSink(Sink), FPort(Api, ClientName())
    {
        FPort.setErrorCallback(&ErrorTrap::Callback, &FTrap);
    }
    // RtMidi stops its delivery thread (or leaves the JACK graph) before its destructor returns.
    ~RtInputConnection() override { FPort.cancelCallback(); }

    MidiResult Open(const QString& Name)
    {
        const int index = FindPort(FPort, Name);
        if (index < 0)
            return MIDI_NODEVICE;
        FPort.ignoreTypes(false, false, false);
        FPort.setCallback(&RtInputConnection::Deliver, this);
        FPort.openPort(unsigned(index), "in");
        if (FTrap.Failed)
            return MIDI_ERROR;
        AwaitConnection(FApi, Name);
        return MIDI_NOERROR;
    }

private:
    static void Deliver(double, std::vector<unsigned char>* Message, void* Data)
    {
        if (Message && !Message->empty())
            static_cast<RtInputConnection*>(Data)->FSink.MidiReceived(Message->data(), Message->size());
    }

    const RtMidi::Api FApi;
    ErrorTrap FTrap;
    MidiInputSink& FSink;
    RtMidiIn FPort;
};

class RtOutputConnection final : public MidiOutputConnection {
public:
    explicit RtOutputConnection(RtMidi::Api Api)
        : FApi(Api), FPort(Api, ClientName()),
          FLatency(Api == RtMidi::UNIX_JACK ? JackLatency() : std::chrono::microseconds{})
    {
        FPort.setErrorCallback(&ErrorTrap::Callback, &FTrap);
    }
    // RtMidi's JACK port waits for its process cycle to take what was queued before it closes; the
    // sequencer's output is drained at every send.
    ~RtOutputConnection() override = default;

    MidiResult Open(const QString& Name)
    {
        const int index = FindPort(FPort, Name);
        if (index < 0)
            return MIDI_NODEVICE;
        FPort.openPort(unsigned(index), "out");
        if (FTrap.Failed)
            return MIDI_ERROR;
        AwaitConnection(FApi, Name);
        return MIDI_NOERROR;
    }

    MidiResult Send(const quint8* Bytes, std::size_t Length) override
    {
        FTrap.Failed = false;
        FPort.sendMessage(Bytes, Length);
        return FTrap.Failed ? MIDI_ERROR : MIDI_NOERROR;
    }

    std::chrono::microseconds Latency() const override { return FLatency; }

private:
    const RtMidi::Api FApi;
    ErrorTrap FTrap;
    RtMidiOut FPort;
    const std::chrono::microseconds FLatency;
};

}  // namespace

RtMidiBackend::RtMidiBackend(RtMidi::Api Api)
    : FApi(Api)
{
}

QStringList RtMidiBackend::InputNames()
{
    return Available(FApi) ? PortNames<RtMidiIn>(FApi) : QStringList();
}

QStringList RtMidiBackend::OutputNames()
{
    return Available(FApi) ? PortNames<RtMidiOut>(FApi) : QStringList();
}

bool RtMidiBackend::Present()
{
    return Available(FApi);
}

MidiResult RtMidiBackend::OpenInput(const QString& Name, MidiInputSink& Sink,
                                    std::unique_ptr<MidiInputConnection>& Opened)
{
    if (!Available(FApi))
        return MIDI_NODRIVER;
    try {
        auto connection = std::make_unique<RtInputConnection>(FApi, Sink);
        const MidiResult result = connection->Open(Name);
        if (result == MIDI_NOERROR)
            Opened = std::move(connection);
        return result;
    } catch (const RtMidiError&) {
        return MIDI_ERROR;
    } catch (const std::bad_alloc&) {
        return MIDI_NOMEM;
    }
}

MidiResult RtMidiBackend::OpenOutput(const QString& Name, std::unique_ptr<MidiOutputConnection>& Opened)
{
    if (!Available(FApi))
        return MIDI_NODRIVER;
    try {
        auto connection = std::make_unique<RtOutputConnection>(FApi);
        const MidiResult result = connection->Open(Name);
        if (result == MIDI_NOERROR)
            Opened = std::move(connection);
        return result;
    } catch (const RtMidiError&) {
        return MIDI_ERROR;
    } catch (const std::bad_alloc&) {
        return MIDI_NOMEM;
    }
}

bool RtMidiBackend::Available(RtMidi::Api Api)
{
    if (Api == RtMidi::UNIX_JACK) {
        jack_client_t* client = OpenJackProbe();
        if (!client)
            return false;
        jack_client_close(client);
        return true;
    }
    return Api == RtMidi::LINUX_ALSA && AlsaSequencerOpens();
}

}  // namespace plat
