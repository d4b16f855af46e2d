/*
 * A JACK client with one MIDI input port and one MIDI output port, used as a test peer. It talks
 * to the test's thread through two lock-free ring buffers. Send queues length-prefixed messages,
 * which Process writes to the output at the start of a later cycle. Process records every incoming
 * event with its cycle time, and TakeArrivals reads those records back. If the constructor fails
 * at any step, FClient stays null. A test can make Process block for one cycle through FHold. Each
 * ring has one writer and one reader, so Send and TakeArrivals must each run on one thread at a
 * time.
 */
#include "tests/peers/midi/JackMidiClient.h"

#include <QCoreApplication>

#include <cerrno>

#include <jack/midiport.h>

#include <cstring>

namespace {

// 262144 bytes per ring; JACK rounds a ring's size up to a power of two and can hold one byte less
// than that.
constexpr std::size_t RingBytes = 1 << 18;

}  // namespace

TJackMidiClient::TJackMidiClient(const QString& Name, std::chrono::milliseconds ActivateAfter)
{
    jack_status_t Status{};
    // The process id keeps names unique when several test processes run at once, since JACK client
    // names must be unique. JackNoStartServer makes the open fail rather than start a server.
    const QString Unique = QStringLiteral("%1-%2").arg(Name).arg(QCoreApplication::applicationPid());
    FClient = jack_client_open(Unique.toUtf8().constData(), JackNoStartServer, &Status);
    if (!FClient)
        return;
    FIn = jack_port_register(FClient, "in", JACK_DEFAULT_MIDI_TYPE, JackPortIsInput, 0);
    FOut = jack_port_register(FClient, "out", JACK_DEFAULT_MIDI_TYPE, JackPortIsOutput, 0);
    FToSend = jack_ringbuffer_create(RingBytes);
    FReceived = jack_ringbuffer_create(RingBytes);
    // A capture-less lambda converts to the plain function pointer that the C callback needs.
    const auto CountXrun = [](void* Data) {
        ++static_cast<TJackMidiClient*>(Data)->FXruns;
        return 0;
    };
    // On any failure the client is closed and left null; rings already made are freed by the
    // destructor. With no delay, activation happens here.
    if (!FIn || !FOut || !FToSend || !FReceived || jack_set_process_callback(FClient, &Process, this) != 0
        || jack_set_xrun_callback(FClient, CountXrun, this) != 0
        || (ActivateAfter.count() == 0 && jack_activate(FClient) != 0)) {
        jack_client_close(FClient);
        FClient = nullptr;
        return;
    }
    // Delayed activation runs on its own thread; the destructor joins it, so destruction waits out
    // the delay.
    if (ActivateAfter.count() > 0) {
        FLateActivation = std::thread([this, ActivateAfter] {
            std::this_thread::sleep_for(ActivateAfter);
            jack_activate(FClient);
        });
    }
}

bool TJackMidiClient::ConnectOutput(const QString& Port)
{
    const int Failed = jack_connect(FClient, jack_port_name(FOut), Port.toUtf8().constData());
    // EEXIST means the ports are already connected, so a repeated connect counts as success.
    return Failed == 0 || Failed == EEXIST;
}

TJackMidiClient::~TJackMidiClient()
{
    // Joined first, so the late jack_activate never runs on a closed client.
    if (FLateActivation.joinable())
        FLateActivation.join();
    if (FClient) {
        jack_deactivate(FClient);
        jack_client_close(FClient);
    }
    if (FToSend)
        jack_ringbuffer_free(FToSend);
    if (FReceived)
        jack_ringbuffer_free(FReceived);
}

QString TJackMidiClient::InputPort() const
{
    return QString::fromUtf8(jack_port_name(FIn));
}

QString TJackMidiClient::OutputPort() const
{
    return QString::fromUtf8(jack_port_name(FOut));
}

bool TJackMidiClient::Send(const std::vector<quint8>& Message)
{
    // The length is stored in 16 bits, so messages must be shorter than 65536 bytes.
    const quint16 Length = quint16(Message.size());
    // All or nothing: a 3-byte note needs 5 bytes of space, and when they are not free nothing is
    // written and false is returned.
    if (jack_ringbuffer_write_space(FToSend) < sizeof Length + Length)
        return false;
    jack_ringbuffer_write(FToSend, reinterpret_cast<const char*>(&Length), sizeof Length);
    jack_ringbuffer_write(FToSend, reinterpret_cast<const char*>(Message.data()), Length);
    ++FQueued;
    return true;
}

bool TJackMidiClient::AllSent() const
{
    // True once Process has put every queued message in an output buffer; it says nothing about
    // delivery to the peer.
    return FWritten.load() == FQueued.load();
}

std::vector<std::vector<quint8>> TJackMidiClient::TakeReceived()
{
    std::vector<std::vector<quint8>> Messages;
    // Keeps only the bytes and drops each arrival's cycle time.
    for (TArrival& Each : TakeArrivals())
        Messages.push_back(std::move(Each.Bytes));
    return Messages;
}

std::vector<TJackMidiClient::TArrival> TJackMidiClient::TakeArrivals()
{
    std::vector<TArrival> Arrivals;
    TArrival Arrival;
    quint16 Length = 0;
    // The process thread writes an arrival in three steps: take one only once all of it is there.
    constexpr std::size_t Head = sizeof Arrival.Cycle + sizeof Length;
    char Header[Head];
    // With a 4-byte cycle time the header is 6 bytes, so a 3-byte event is taken only once 9 bytes
    // can be read.
    while (jack_ringbuffer_read_space(FReceived) >= Head) {
        jack_ringbuffer_peek(FReceived, Header, Head);
        std::memcpy(&Arrival.Cycle, Header, sizeof Arrival.Cycle);
        std::memcpy(&Length, Header + sizeof Arrival.Cycle, sizeof Length);
        if (jack_ringbuffer_read_space(FReceived) < Head + Length)
            break;
        // The header is consumed only after the whole record is known to be present.
        jack_ringbuffer_read_advance(FReceived, Head);
        Arrival.Bytes.resize(Length);
        jack_ringbuffer_read(FReceived, reinterpret_cast<char*>(Arrival.Bytes.data()), Length);
        Arrivals.push_back(Arrival);
    }
    return Arrivals;
}

// The JACK process thread: events in to the ring, queued messages out, one event each, all at the
// start of the cycle in the order given.
int TJackMidiClient::Process(jack_nframes_t Frames, void* Data)
{
    auto& Self = *static_cast<TJackMidiClient*>(Data);
    // exchange takes the hold request exactly once, so one request holds one cycle.
    if (const std::atomic<bool>* Until = Self.FHold.exchange(nullptr)) {
        Self.FHolding.store(true);
        const auto Limit = std::chrono::steady_clock::now() + HoldLimit;
        // Waits for the flag, but never longer than HoldLimit, so a test that never sets the flag
        // cannot stall the JACK thread for good.
        while (!Until->load() && std::chrono::steady_clock::now() < Limit)
            std::this_thread::sleep_for(std::chrono::microseconds(100));
        Self.FHeldCycle.store(jack_last_frame_time(Self.FClient));
        Self.FHolding.store(false);
    }
    // Every arrival and send of this cycle is stamped with this one frame time.
    const jack_nframes_t Cycle = jack_last_frame_time(Self.FClient);

    void* In = jack_port_get_buffer(Self.FIn, Frames);
    const jack_nframes_t Count = jack_midi_get_event_count(In);
    for (jack_nframes_t i = 0; i < Count; ++i) {
        jack_midi_event_t Event;
        if (jack_midi_event_get(&Event, In, i) != 0)
            continue;
        const quint16 Length = quint16(Event.size);
        // An event that does not fit whole is dropped, so the reader never waits for bytes that
        // will not come.
        if (jack_ringbuffer_write_space(Self.FReceived) < sizeof Cycle + sizeof Length + Length)
            continue;
        jack_ringbuffer_write(Self.FReceived, reinterpret_cast<const char*>(&Cycle), sizeof Cycle);
        jack_ringbuffer_write(Self.FReceived, reinterpret_cast<const char*>(&Length), sizeof Length);
        jack_ringbuffer_write(Self.FReceived, reinterpret_cast<const char*>(Event.buffer), Length);
    }

    void* Out = jack_port_get_buffer(Self.FOut, Frames);
    // The output buffer must be cleared each cycle before events are reserved in it.
    jack_midi_clear_buffer(Out);
    quint16 Length = 0;
    while (jack_ringbuffer_read_space(Self.FToSend) >= sizeof Length) {
        jack_ringbuffer_peek(Self.FToSend, reinterpret_cast<char*>(&Length), sizeof Length);
        // Send writes the length before the bytes: a message whose bytes are not all there yet waits.
        if (jack_ringbuffer_read_space(Self.FToSend) < sizeof Length + Length)
            break;
        // Offset 0 puts every message at the first frame, in queue order.
        jack_midi_data_t* Slot = jack_midi_event_reserve(Out, 0, Length);
        if (!Slot)
            break;  // the cycle's buffer is full: the rest goes in the next cycle
        jack_ringbuffer_read_advance(Self.FToSend, sizeof Length);
        jack_ringbuffer_read(Self.FToSend, reinterpret_cast<char*>(Slot), Length);
        Self.FLastSentCycle.store(Cycle);
        // Counted only after the bytes are copied, so AllSent cannot turn true early.
        ++Self.FWritten;
    }
    return 0;
}
