/*
 * The ALSA sequencer back end over RtMidi: it lists ports, and opens input and output connections
 * by port name. Each RtMidi object carries an ErrorTrap, so failures appear as a flag that is
 * turned into a MidiResult rather than thrown or printed. Available is asked before any RtMidi
 * object is made. Without a sequencer, the lists are empty and opens answer MIDI_NODRIVER. A
 * port's number is looked up by name at open time, because RtMidi's numbering need not match the
 * sorted list.
 */
#include "platform/midi/RtMidiBackend.h"

#include "platform/midi/MidiPortNames.h"

#include <alsa/asoundlib.h>

#include <algorithm>
#include <atomic>
#include <mutex>
#include <string>

namespace plat {

namespace {

// Errors of one RtMidi object: remembered, never thrown (RtMidi throws only when no callback is set)
// and never printed.
struct ErrorTrap {
    std::atomic<bool> Failed{false};

    static void Callback(RtMidiError::Type Type, const std::string&, void* Data)
    {
        // Only errors set the flag; warnings of either kind are ignored.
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
        // The lister is itself a client named MidiClientName(), so IsOwnMidiPort drops its ports
        // along with this process's others.
        Port port(Api, MidiClientName());
        port.setErrorCallback(&ErrorTrap::Callback, &trap);
        const unsigned count = port.getPortCount();
        for (unsigned i = 0; i < count; ++i) {
            const std::string name = port.getPortName(i);
            if (!name.empty() && !IsOwnMidiPort(name))
                names.push_back(QString::fromStdString(name));
        }
    } catch (const RtMidiError&) {
        // A client that cannot be made gives an empty list rather than a partial one.
        return {};
    }
    // Sorted so that a DeviceID indexes a stable order.
    SortMidiPortNames(names);
    return names;
}

// The number RtMidi gives the port called Name now, or -1.
template <class Port>
int FindPort(Port& Object, const QString& Name)
{
    const std::string wanted = Name.toStdString();
    const unsigned count = Object.getPortCount();
    for (unsigned i = 0; i < count; ++i) {
        // Names must match exactly; when two ports share a name, the lower number wins.
        if (Object.getPortName(i) == wanted)
            return int(i);
    }
    return -1;
}

// ALSA's complaints go nowhere: a sequencer that cannot be opened is a machine without one.
void SilentAlsaError(const char*, int, const char*, int, const char*, ...) {}

bool AlsaSequencerOpens()
{
    static std::once_flag quiet;
    // Installed once per process, before the first probe, so a failed open prints nothing.
    std::call_once(quiet, [] { snd_lib_error_set_handler(&SilentAlsaError); });
    snd_seq_t* sequencer = nullptr;
    // A non-blocking duplex open of the default sequencer, closed at once. It is only a probe, and
    // it runs anew on every Available call.
    if (snd_seq_open(&sequencer, "default", SND_SEQ_OPEN_DUPLEX, SND_SEQ_NONBLOCK) < 0)
        return false;
    snd_seq_close(sequencer);
    return true;
}

class RtInputConnection final : public MidiInputConnection {
public:
    RtInputConnection(RtMidi::Api Api, MidiInputSink& Sink)
        : FSink(Sink), FPort(Api, MidiClientName())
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
        // With all three false, system-exclusive, timing and active-sensing messages all reach
        // Deliver.
        FPort.ignoreTypes(false, false, false);
        // The callback is set before openPort, so messages that arrive as soon as the port opens
        // reach the sink.
        FPort.setCallback(&RtInputConnection::Deliver, this);
        FPort.openPort(unsigned(index), "in");
        // The object is new and its flag starts false. Any error reported during construction or
        // openPort therefore gives MIDI_ERROR.
        return FTrap.Failed ? MIDI_ERROR : MIDI_NOERROR;
    }

private:
    static void Deliver(double, std::vector<unsigned char>* Message, void* Data)
    {
        // RtMidi's timestamp is ignored, and a null or empty message is not passed on.
        if (Message && !Message->empty())
            static_cast<RtInputConnection*>(Data)->FSink.MidiReceived(Message->data(), Message->size());
    }

    ErrorTrap FTrap;
    MidiInputSink& FSink;
    RtMidiIn FPort;
};

class RtOutputConnection final : public MidiOutputConnection {
public:
    explicit RtOutputConnection(RtMidi::Api Api)
        : FPort(Api, MidiClientName())
    {
        FPort.setErrorCallback(&ErrorTrap::Callback, &FTrap);
    }
    // The sequencer's output is drained at every send.
    ~RtOutputConnection() override = default;

    MidiResult Open(const QString& Name)
    {
        const int index = FindPort(FPort, Name);
        if (index < 0)
            return MIDI_NODEVICE;
        FPort.openPort(unsigned(index), "out");
        return FTrap.Failed ? MIDI_ERROR : MIDI_NOERROR;
    }

    MidiResult Send(const quint8* Bytes, std::size_t Length) override
    {
        // Cleared first, so the result reflects this send only.
        FTrap.Failed = false;
        FPort.sendMessage(Bytes, Length);
        return FTrap.Failed ? MIDI_ERROR : MIDI_NOERROR;
    }

private:
    ErrorTrap FTrap;
    RtMidiOut FPort;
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
        // On failure, the connection dies at the end of the scope and Opened is left as it was.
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
    // Any Api other than LINUX_ALSA is never available, whatever the machine has.
    return Api == RtMidi::LINUX_ALSA && AlsaSequencerOpens();
}

}  // namespace plat
