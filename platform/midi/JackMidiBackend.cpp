#include "platform/midi/JackMidiBackend.h"

#include "platform/midi/MidiPortNames.h"
#include "platform/midi/MidiEvent.h"

#include <QByteArray>

#include <jack/jack.h>
#include <jack/midiport.h>
#include <jack/ringbuffer.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <condition_variable>
#include <cstring>
#include <thread>
#include <utility>

namespace plat {

// What the process thread does with one open port, each run of the process callback. Outputs run
// first, so that what an input answers goes into the cycle's output buffers after what their queues
// put there. Again: the run began in the server cycle the last run began in (that one began late,
// and the server runs the callback once more in the same cycle); the readers of the ports may not
// have run between the two.
class JackPortWork {
public:
    explicit JackPortWork(bool IsInput) : Input(IsInput) {}
    virtual ~JackPortWork() = default;
    virtual void Process(jack_nframes_t Frames, quint64 Cycle, bool Again) = 0;
    // Gone is leaving the table: nothing may reach it from the next cycle on.
    virtual void Forget(JackPortWork& /*Gone*/) {}
    const bool Input;
    jack_port_t* Port = nullptr;
};

namespace {

using TPortWork = JackPortWork;
using Clock = std::chrono::steady_clock;

constexpr auto PollInterval = std::chrono::milliseconds(1);
// Between two requests for a connection the server refused.
constexpr auto RefusedRetryInterval = std::chrono::milliseconds(20);
constexpr auto ShutDownSettle = std::chrono::milliseconds(100);

// The server $JACK_DEFAULT_SERVER names now.
std::string NamedServer()
{
    const QByteArray named = qgetenv("JACK_DEFAULT_SERVER");
    return named.isEmpty() ? std::string("default") : named.toStdString();
}

// libjack's complaints go nowhere: a server that does not answer is a machine without one, and the
// back end reports what failed through its results.
void SilenceLibjack()
{
    static std::once_flag quiet;
    std::call_once(quiet, [] {
        jack_set_error_function([](const char*) {});
        jack_set_info_function([](const char*) {});
    });
}

// Moves an output's queued messages into the port's buffer: each one a 4-byte length and its bytes
// in the ring, one event each at the start of the cycle, the rest carried to the next cycle.
//
// Every run clears the port's buffer first. A run that comes again in the cycle of a late one would
// so take away what the late one wrote before any reader saw it: the output keeps what it put in the
// buffer since the last run that began in a new cycle (queued messages and answers alike) and, in a
// run that comes again, writes it again before anything new. A reader that runs after each of the
// two runs gets those messages twice. A run that began in its cycle and ended in the next is not
// written again: a peer upstream of us, which reads our output at the start of its own run, would
// get a copy of what every such run wrote whenever the machine is busy.
class TOutputWork final : public TPortWork {
public:
    TOutputWork()
        : TPortWork(false),
          Ring(jack_ringbuffer_create(JackMidiBackend::OutputRingBytes)),
          FWritten(std::make_unique<quint8[]>(WrittenBytes))
    {
        if (!Ring)
            throw std::bad_alloc();
    }
    ~TOutputWork() override { jack_ringbuffer_free(Ring); }

    void Process(jack_nframes_t Frames, quint64 Cycle, bool Again) override
    {
        void* buffer = jack_port_get_buffer(Port, Frames);
        jack_midi_clear_buffer(buffer);
        FBuffer = buffer;
        FBufferCycle = Cycle;
        MaxEvent.store(jack_midi_max_event_size(buffer), std::memory_order_relaxed);
        if (Again)
            WriteAgain(Cycle);
        else
            FWrittenLength = 0;
        for (;;) {
            const std::size_t queued = jack_ringbuffer_read_space(Ring);
            quint32 length = 0;
            if (queued < sizeof length)
                break;
            jack_ringbuffer_peek(Ring, reinterpret_cast<char*>(&length), sizeof length);
            if (queued < sizeof length + length)
                break;
            // The ring holds a message as FWritten keeps it: it is copied there whole, and kept once
            // it is in the buffer.
            bool put = false;
            if (Keeps(length)) {
                jack_ringbuffer_peek(Ring, reinterpret_cast<char*>(&FWritten[FWrittenLength]), sizeof length + length);
                put = PutLast(length);
            }
            if (!put && FWrittenLength > 0)
                break;  // the rest goes in the next cycle
            // Put, or dropped: longer than a whole cycle's buffer (the buffer shrank after Send
            // checked it), it can never pass.
            jack_ringbuffer_read_advance(Ring, sizeof length + length);
            TakenCycle.store(Cycle, std::memory_order_relaxed);
            Taken.fetch_add(1, std::memory_order_release);
        }
    }

    // Process thread, in the cycle Cycle after this output's Process: whether Length bytes still fit
    // the cycle's buffer, and puts a message there.
    bool Fits(quint64 Cycle, std::size_t Length) const
    {
        return FBufferCycle == Cycle && FBuffer && jack_midi_max_event_size(FBuffer) >= Length && Keeps(Length);
    }
    bool SendNow(quint64 Cycle, const quint8* Bytes, std::size_t Length)
    {
        if (!Fits(Cycle, Length))
            return false;
        const quint32 length = quint32(Length);
        std::memcpy(&FWritten[FWrittenLength], &length, sizeof length);
        std::memcpy(&FWritten[FWrittenLength + sizeof length], Bytes, Length);
        return PutLast(Length);
    }

    jack_ringbuffer_t* const Ring;
    std::atomic<quint64> Queued{0};  // messages written to the ring by Send
    std::atomic<quint64> Taken{0};   // of those, moved to a cycle's buffer
    std::atomic<quint64> TakenCycle{0};  // the last run that put one in the port's buffer
    std::atomic<std::size_t> MaxEvent{0};  // longest event an empty buffer takes; 0 before the first cycle

private:
    // Room for what the runs of one cycle write: a cycle's buffer takes no more than the ring holds,
    // and each event takes at least as many bytes there as its length and bytes take here.
    static constexpr std::size_t WrittenBytes = JackMidiBackend::OutputRingBytes;

    bool Keeps(std::size_t Length) const { return FWrittenLength + sizeof(quint32) + Length <= WrittenBytes; }

    // Puts the message of Length bytes written after the end of FWritten (its length, then its
    // bytes) into the cycle's buffer and keeps it; false when the buffer is full.
    bool PutLast(std::size_t Length)
    {
        jack_midi_data_t* event = jack_midi_event_reserve(FBuffer, 0, Length);
        if (!event)
            return false;
        FWrittenLength += sizeof(quint32);
        std::memcpy(event, &FWritten[FWrittenLength], Length);
        FWrittenLength += Length;
        return true;
    }

    // Writes again, in order, what the runs since the last new cycle put in the port's buffer.
    void WriteAgain(quint64 Cycle)
    {
        for (std::size_t at = 0; at < FWrittenLength;) {
            quint32 length = 0;
            std::memcpy(&length, &FWritten[at], sizeof length);
            at += sizeof length;
            if (jack_midi_data_t* event = jack_midi_event_reserve(FBuffer, 0, length))
                std::memcpy(event, &FWritten[at], length);
            at += length;
        }
        if (FWrittenLength > 0)
            TakenCycle.store(Cycle, std::memory_order_relaxed);
    }

    const std::unique_ptr<quint8[]> FWritten;  // each message as a 4-byte length and its bytes
    std::size_t FWrittenLength = 0;
    // The port's buffer in cycle FBufferCycle (process thread only).
    void* FBuffer = nullptr;
    quint64 FBufferCycle = 0;
};

// An output as the answers of an input's rule see it during one cycle.
class TCycleOutput final : public MidiImmediateOutput {
public:
    TCycleOutput(TOutputWork& Work, quint64 Cycle) : FWork(Work), FCycle(Cycle) {}
    bool Fits(std::size_t Length) const override { return FWork.Fits(FCycle, Length); }
    bool Send(const quint8* Bytes, std::size_t Length) override { return FWork.SendNow(FCycle, Bytes, Length); }

private:
    TOutputWork& FWork;
    const quint64 FCycle;
};

// Hands an input's events to its sink as whole messages (see the header).
class TInputWork final : public TPortWork {
public:
    explicit TInputWork(MidiInputSink& Sink)
        : TPortWork(true), FSink(Sink), FSysex(std::make_unique<quint8[]>(JackMidiBackend::MaxSysexBytes))
    {
    }

    // A run that comes again in a cycle reads the peers' buffers again: what no peer wrote anew
    // since arrives twice (a copy is no loss, and the link's protocols take repeated messages).
    void Process(jack_nframes_t Frames, quint64 Cycle, bool /*Again*/) override
    {
        FCycle = Cycle;
        FAnswers = AnswerOutput.load(std::memory_order_acquire);
        void* buffer = jack_port_get_buffer(Port, Frames);
        const jack_nframes_t count = jack_midi_get_event_count(buffer);
        for (jack_nframes_t i = 0; i < count; ++i) {
            jack_midi_event_t event;
            if (jack_midi_event_get(&event, buffer, i) == 0)
                Feed(event.buffer, event.size);
        }
    }

    void Forget(TPortWork& Gone) override
    {
        TOutputWork* answers = AnswerOutput.load();
        if (answers == &Gone)
            AnswerOutput.compare_exchange_strong(answers, nullptr);
    }

    // The output the sink's answers go through (null: none); set by the client, which takes it out
    // of the way before that output leaves the table.
    std::atomic<TOutputWork*> AnswerOutput{nullptr};

private:
    void Deliver(const quint8* Bytes, std::size_t Length)
    {
        if (!FAnswers) {
            FSink.MidiReceived(Bytes, Length);
            return;
        }
        TCycleOutput output(*FAnswers, FCycle);
        FSink.MidiArrived(Bytes, Length, output);
    }

    void Feed(const quint8* Bytes, std::size_t Length)
    {
        for (std::size_t i = 0; i < Length;) {
            const quint8 byte = Bytes[i];
            if (byte >= 0xF8) {  // realtime: passes alone, also from inside a block
                Deliver(&Bytes[i], 1);
                ++i;
                continue;
            }
            if (byte == 0xF0) {  // a new block; one left without its F7 is dropped
                FInSysex = true;
                FOverrun = false;
                FSysexLength = 0;
            }
            if (FInSysex && (byte < 0x80 || byte == 0xF0 || byte == 0xF7)) {
                if (FSysexLength < JackMidiBackend::MaxSysexBytes)
                    FSysex[FSysexLength++] = byte;
                else
                    FOverrun = true;
                if (byte == 0xF7) {
                    FInSysex = false;
                    if (!FOverrun)
                        Deliver(FSysex.get(), FSysexLength);
                }
                ++i;
                continue;
            }
            // Any other status ends a block left open; a short message goes whole, up to the next
            // status byte of the event; data bytes without a status, and an F7 without a block, are
            // no message.
            FInSysex = false;
            std::size_t length = byte == 0xF7 ? 0 : MidiMessageLength(byte);
            if (length == 0) {
                ++i;
                continue;
            }
            length = std::min(length, Length - i);
            for (std::size_t k = 1; k < length; ++k) {
                if (Bytes[i + k] >= 0x80) {
                    length = k;
                    break;
                }
            }
            Deliver(&Bytes[i], length);
            i += length;
        }
    }

    MidiInputSink& FSink;
    TOutputWork* FAnswers = nullptr;  // this cycle's
    quint64 FCycle = 0;
    std::unique_ptr<quint8[]> FSysex;
    std::size_t FSysexLength = 0;
    bool FInSysex = false;
    bool FOverrun = false;
};

}  // namespace

// One JACK client on one server, shared by the back end and the connections open on it. The
// process thread sees the open ports through a fixed table of slots; a port leaves it only when a
// cycle that could have seen it has ended.
//
// When the server goes, the client is closed at once (libjack serves one server per process: a
// client left open on a gone server breaks the clients opened after it). Every call on the handle
// outside the process thread holds the handle's lock and finds null once it is closed.
//
// A client whose process cycles have stopped for StallLimit (the server is stopped, or no longer runs
// this client) counts as stalled; the back end then leaves it for a new one.
class JackMidiBackend::TClient {
public:
    static std::shared_ptr<TClient> Open(const std::string& Server)
    {
        SilenceLibjack();
        jack_status_t status{};
        jack_client_t* handle = jack_client_open(MidiClientName().c_str(),
                                                 jack_options_t(JackNoStartServer | JackServerName), &status,
                                                 Server.c_str());
        if (!handle)
            return nullptr;
        std::shared_ptr<TClient> client(new TClient(handle, Server));
        client->FSelf = client;
        if (jack_set_process_callback(handle, &TClient::Process, client.get()) != 0)
            return nullptr;
        jack_on_info_shutdown(handle, &TClient::ShutDown, client.get());
        client->FLastCycle.store(Clock::now().time_since_epoch().count());
        if (jack_activate(handle) != 0)
            return nullptr;
        const qint64 frames = jack_get_buffer_size(handle);
        const qint64 rate = jack_get_sample_rate(handle);
        client->FLatency = std::chrono::microseconds(rate > 0 ? 2 * frames * 1000000 / rate : 0);
        return client;
    }

    ~TClient() { Close(); }
    TClient(const TClient&) = delete;
    TClient& operator=(const TClient&) = delete;

    // Calls Body with the handle, null once the client is closed, under the handle's lock.
    template <class Body>
    auto WithHandle(Body&& Action)
    {
        std::lock_guard lock(FHandleMutex);
        return Action(FHandle);
    }
    // Leaves the server; no cycle runs once it has returned, and the client counts as gone from its
    // start. The handle is taken out first, so calls on other threads find none while the server
    // takes its time: a stopped server keeps the close waiting until it goes on.
    void Close()
    {
        jack_client_t* handle = nullptr;
        {
            std::lock_guard lock(FHandleMutex);
            handle = std::exchange(FHandle, nullptr);
            FGone.store(true);
        }
        if (handle)
            jack_client_close(handle);
    }
    // Counts as gone from now on (connections on it fail); Close still has to be called.
    void Abandon() { FGone.store(true); }

    const std::string& Server() const { return FServer; }
    bool Gone() const { return FGone.load(); }
    bool Stalled() const
    {
        return Clock::now().time_since_epoch().count() - FLastCycle.load()
               > std::chrono::duration_cast<Clock::duration>(JackMidiBackend::StallLimit).count();
    }
    // Two process cycles: a message waits for the next cycle to leave the port, and an answer to it
    // for the cycle after the peer has sent it.
    std::chrono::microseconds Latency() const { return FLatency; }

    // Registers a port for Work and puts it in the process thread's table. MIDI_ALLOCATED when the
    // table is full, MIDI_ERROR when the server refuses the port or has gone.
    MidiResult Attach(TPortWork& Work, bool Input)
    {
        std::lock_guard lock(FSlotsMutex);
        const auto free = std::find(FSlots.begin(), FSlots.end(), nullptr);
        if (free == FSlots.end())
            return MIDI_ALLOCATED;
        const std::string name = (Input ? "in-" : "out-") + std::to_string(++FPortsMade);
        Work.Port = WithHandle([&](jack_client_t* Handle) {
            return Handle ? jack_port_register(Handle, name.c_str(), JACK_DEFAULT_MIDI_TYPE,
                                               Input ? JackPortIsInput : JackPortIsOutput, 0)
                          : nullptr;
        });
        if (!Work.Port)
            return MIDI_ERROR;
        free->store(&Work);
        return MIDI_NOERROR;
    }

    // Takes Work out of the table and unregisters its port. False when the process thread may still
    // be at it (the server stalled): Work must then be left alone for good.
    bool Detach(TPortWork& Work, Clock::time_point Limit)
    {
        std::lock_guard lock(FSlotsMutex);
        for (auto& slot : FSlots) {
            if (slot.load() == &Work)
                slot.store(nullptr);
        }
        for (auto& slot : FSlots) {
            if (TPortWork* other = slot.load())
                other->Forget(Work);
        }
        // A cycle that began before the stores may still hold Work; one that begins after cannot.
        if (!AwaitCycle(FBegun.load(), Limit))
            return false;
        WithHandle([&](jack_client_t* Handle) {
            if (Handle && Work.Port && !Gone())
                jack_port_unregister(Handle, Work.Port);
        });
        Work.Port = nullptr;
        return true;
    }

    // Lets Input's sink answer through Output's port in the cycle a message arrives (null: no
    // more); false when Output is not in the table.
    bool AnswerThrough(TInputWork& Input, TOutputWork* Output)
    {
        std::lock_guard lock(FSlotsMutex);
        if (Output && std::find(FSlots.begin(), FSlots.end(), Output) == FSlots.end())
            return false;
        Input.AnswerOutput.store(Output, std::memory_order_release);
        return true;
    }

    // Waits until the process cycle numbered Cycle (counted from 1) has ended, or, once the client is
    // gone, until no cycle is running (a gone client's cycles serve nobody, but one may still run
    // until the close has returned). False at Limit.
    bool AwaitCycle(quint64 Cycle, Clock::time_point Limit) const
    {
        for (;;) {
            const quint64 ended = FEnded.load();
            if (ended >= Cycle || (Gone() && ended >= FBegun.load()))
                return true;
            if (Clock::now() >= Limit)
                return false;
            std::this_thread::sleep_for(PollInterval);
        }
    }

    // Connects the port of Work with the port called Peer and waits until JACK has made the
    // connection and a whole cycle has run on the graph that holds it: what is sent earlier is lost.
    // The server refuses a port whose client has not yet activated (a program still starting lists
    // its ports first): the connection is asked for again until ConnectLimit.
    MidiResult Connect(TPortWork& Work, const std::string& Peer, bool Input)
    {
        const Clock::time_point limit = Clock::now() + JackMidiBackend::ConnectLimit;
        const auto request = [&] {
            return WithHandle([&](jack_client_t* Handle) {
                if (!Handle || Gone())
                    return MIDI_ERROR;
                const std::string own = jack_port_name(Work.Port);
                const int failed = Input ? jack_connect(Handle, Peer.c_str(), own.c_str())
                                         : jack_connect(Handle, own.c_str(), Peer.c_str());
                if (failed == 0 || failed == EEXIST)
                    return MIDI_NOERROR;
                return jack_port_by_name(Handle, Peer.c_str()) ? MIDI_ERROR : MIDI_NODEVICE;
            });
        };
        for (;;) {
            const MidiResult requested = request();
            if (requested == MIDI_NOERROR)
                break;
            if (requested != MIDI_ERROR || Gone() || Clock::now() >= limit)
                return requested;
            std::this_thread::sleep_for(RefusedRetryInterval);
        }
        const auto connected = [&] {
            return WithHandle([&](jack_client_t* Handle) {
                return Handle && !Gone() && jack_port_connected_to(Work.Port, Peer.c_str());
            });
        };
        while (!connected()) {
            if (Gone() || Clock::now() >= limit)
                return MIDI_ERROR;
            std::this_thread::sleep_for(PollInterval);
        }
        return AwaitCycle(FBegun.load() + 1, limit) && !Gone() ? MIDI_NOERROR : MIDI_ERROR;
    }

private:
    TClient(jack_client_t* Handle, std::string Server)
        : FHandle(Handle), FProcessHandle(Handle), FServer(std::move(Server))
    {
    }

    // The process thread: no lock, no allocation. The server cycle is told by its frame time: a run
    // that begins in the cycle the last one began in comes again after a late one (see TPortWork).
    static int Process(jack_nframes_t Frames, void* Data)
    {
        auto& self = *static_cast<TClient*>(Data);
        const quint64 cycle = self.FBegun.fetch_add(1) + 1;
        self.FLastCycle.store(Clock::now().time_since_epoch().count());
        const jack_nframes_t began = jack_last_frame_time(self.FProcessHandle);
        const bool again = cycle > 1 && began == self.FBeganFrame;
        self.FBeganFrame = began;
        for (const bool inputs : {false, true}) {
            for (auto& slot : self.FSlots) {
                TPortWork* work = slot.load();
                if (work && work->Input == inputs)
                    work->Process(Frames, cycle, again);
            }
        }
        self.FEnded.store(cycle);
        return 0;
    }

    // libjack's thread, when the server has gone or thrown the client out: the client is closed on
    // a thread of its own once libjack's thread has left the shutdown (it must not close it itself).
    static void ShutDown(jack_status_t, const char*, void* Data)
    {
        auto& self = *static_cast<TClient*>(Data);
        self.FGone.store(true);
        std::thread([client = self.FSelf] {
            std::this_thread::sleep_for(ShutDownSettle);
            if (const std::shared_ptr<TClient> alive = client.lock())
                alive->Close();
        }).detach();
    }

    std::mutex FHandleMutex;
    jack_client_t* FHandle;
    jack_client_t* const FProcessHandle;  // the process thread's, which runs only while the client is open
    jack_nframes_t FBeganFrame = 0;       // process thread: the frame time the last run began in
    std::weak_ptr<TClient> FSelf;
    const std::string FServer;
    std::chrono::microseconds FLatency{};
    std::atomic<bool> FGone{false};
    std::atomic<quint64> FBegun{0};
    std::atomic<quint64> FEnded{0};
    std::atomic<Clock::rep> FLastCycle{0};  // when the last cycle began, or the client was activated
    std::mutex FSlotsMutex;  // changes of the table, and port registrations
    std::array<std::atomic<TPortWork*>, 128> FSlots{};
    int FPortsMade = 0;
};

// The opening of a client, on a thread of its own: closing the client left before it and opening one
// both wait as long as a stopped server does, and the main thread must not. The thread closes the
// client it opened itself when nobody takes it any more.
class JackMidiBackend::TOpening {
public:
    static std::shared_ptr<TOpening> Start(const std::string& Server, std::shared_ptr<TClient> Leaving)
    {
        std::shared_ptr<TOpening> opening(new TOpening(Server));
        std::thread([opening, leaving = std::move(Leaving)]() mutable {
            if (leaving) {
                leaving->Close();
                leaving.reset();
            }
            std::shared_ptr<TClient> opened = TClient::Open(opening->FServer);
            std::unique_lock lock(opening->FMutex);
            if (!opening->FAbandoned)
                opening->FClient = std::move(opened);
            opening->FDone = true;
            opening->FFinished.notify_all();
            lock.unlock();
            opened.reset();  // abandoned: closed here
        }).detach();
        return opening;
    }

    const std::string& Server() const { return FServer; }
    // Waits until the opening has ended, at most until Limit; false when it goes on.
    bool Wait(Clock::time_point Limit)
    {
        std::unique_lock lock(FMutex);
        return FFinished.wait_until(lock, Limit, [&] { return FDone; });
    }
    // The client opened, once Wait said the opening has ended; null when no server answered.
    std::shared_ptr<TClient> Take()
    {
        std::lock_guard lock(FMutex);
        return std::move(FClient);
    }
    // Nobody takes the client: it is closed as soon as it is open (also when it already is).
    void Abandon()
    {
        std::shared_ptr<TClient> opened;
        {
            std::lock_guard lock(FMutex);
            FAbandoned = true;
            opened = std::move(FClient);
        }
        if (opened) {
            opened->Abandon();
            std::thread([opened] { opened->Close(); }).detach();
        }
    }

private:
    explicit TOpening(std::string Server)
        : FServer(std::move(Server))
    {
    }

    const std::string FServer;
    std::mutex FMutex;
    std::condition_variable FFinished;
    bool FDone = false;
    bool FAbandoned = false;
    std::shared_ptr<TClient> FClient;
};

namespace {

using TClient = JackMidiBackend::TClient;

// Takes Work off the client; a Work the process thread may still hold is left alone for good.
template <class Work>
void Release(TClient& Client, std::unique_ptr<Work>& Owned, Clock::time_point Limit)
{
    if (!Client.Detach(*Owned, Limit))
        (void)Owned.release();
    Owned.reset();
}

class TJackInput final : public MidiInputConnection {
public:
    TJackInput(std::shared_ptr<TClient> Client, MidiInputSink& Sink)
        : FClient(std::move(Client)), FWork(std::make_unique<TInputWork>(Sink))
    {
    }
    ~TJackInput() override { Release(*FClient, FWork, Clock::now() + JackMidiBackend::DrainLimit); }

    MidiResult Open(const std::string& Peer)
    {
        const MidiResult attached = FClient->Attach(*FWork, true);
        return attached != MIDI_NOERROR ? attached : FClient->Connect(*FWork, Peer, true);
    }

    bool AnswerThrough(MidiOutputConnection* Output) override;

private:
    std::shared_ptr<TClient> FClient;
    std::unique_ptr<TInputWork> FWork;
};

class TJackOutput final : public MidiOutputConnection {
public:
    explicit TJackOutput(std::shared_ptr<TClient> Client)
        : FClient(std::move(Client)), FWork(std::make_unique<TOutputWork>())
    {
    }

    // What was queued leaves the port first: every message taken by a cycle, and one more cycle run
    // after the one that took the last (a peer that runs before us in the graph reads it then).
    ~TJackOutput() override
    {
        const Clock::time_point limit = Clock::now() + JackMidiBackend::DrainLimit;
        TOutputWork& work = *FWork;
        while (work.Taken.load(std::memory_order_acquire) < work.Queued.load() && !FClient->Gone()
               && Clock::now() < limit)
            std::this_thread::sleep_for(PollInterval);
        if (work.Queued.load() > 0 && !FClient->Gone())
            FClient->AwaitCycle(work.TakenCycle.load() + 1, limit);
        Release(*FClient, FWork, limit);
    }

    MidiResult Open(const std::string& Peer)
    {
        const MidiResult attached = FClient->Attach(*FWork, false);
        return attached != MIDI_NOERROR ? attached : FClient->Connect(*FWork, Peer, false);
    }

    MidiResult Send(const quint8* Bytes, std::size_t Length) override
    {
        TOutputWork& work = *FWork;
        const quint32 length = quint32(Length);
        const std::size_t needed = sizeof length + Length;
        const std::size_t longest = work.MaxEvent.load(std::memory_order_relaxed);
        if (Length == 0)
            return MIDI_NOERROR;
        if (FClient->Gone() || needed >= JackMidiBackend::OutputRingBytes || (longest > 0 && Length > longest))
            return MIDI_ERROR;
        const Clock::time_point limit = Clock::now() + JackMidiBackend::SendWaitLimit;
        while (jack_ringbuffer_write_space(work.Ring) < needed) {
            if (FClient->Gone() || Clock::now() >= limit)
                return MIDI_ERROR;
            std::this_thread::sleep_for(PollInterval);
        }
        jack_ringbuffer_write(work.Ring, reinterpret_cast<const char*>(&length), sizeof length);
        jack_ringbuffer_write(work.Ring, reinterpret_cast<const char*>(Bytes), Length);
        work.Queued.fetch_add(1);
        return MIDI_NOERROR;
    }

    std::chrono::microseconds Latency() const override { return FClient->Latency(); }

    const TClient* Client() const { return FClient.get(); }
    TOutputWork& Work() { return *FWork; }

private:
    std::shared_ptr<TClient> FClient;
    std::unique_ptr<TOutputWork> FWork;
};

// Answers go only through an output on the same client: its cycles are the input's.
bool TJackInput::AnswerThrough(MidiOutputConnection* Output)
{
    if (!Output)
        return FClient->AnswerThrough(*FWork, nullptr);
    auto* output = dynamic_cast<TJackOutput*>(Output);
    return output && output->Client() == FClient.get() && FClient->AnswerThrough(*FWork, &output->Work());
}

template <class Connection, class... Args>
MidiResult OpenConnection(std::shared_ptr<TClient> Client, const QString& Name, std::unique_ptr<Connection>& Opened,
                          Args&... More)
{
    if (!Client)
        return MIDI_NODRIVER;
    try {
        auto connection = std::make_unique<Connection>(std::move(Client), More...);
        const MidiResult result = connection->Open(Name.toStdString());
        if (result == MIDI_NOERROR)
            Opened = std::move(connection);
        return result;
    } catch (const std::bad_alloc&) {
        return MIDI_NOMEM;
    }
}

}  // namespace

JackMidiBackend::JackMidiBackend() = default;

JackMidiBackend::~JackMidiBackend() = default;

std::shared_ptr<JackMidiBackend::TClient> JackMidiBackend::Client()
{
    std::lock_guard lock(FMutex);
    const std::string server = NamedServer();
    std::shared_ptr<TClient> leaving;
    if (FClient && (FClient->Gone() || FClient->Stalled() || FClient->Server() != server)) {
        // Gone for the connections that still hold it from now on, and closed before another opens.
        FClient->Abandon();
        leaving = std::move(FClient);
    }
    if (FClient)
        return FClient;
    if (FOpening && FOpening->Server() != server) {
        FOpening->Abandon();
        FOpening.reset();
    }
    if (!FOpening)
        FOpening = TOpening::Start(server, std::move(leaving));
    if (FOpening->Wait(Clock::now() + OpenLimit)) {
        FClient = FOpening->Take();
        FOpening.reset();
    }
    return FClient;
}

QStringList JackMidiBackend::Names(bool Inputs)
{
    const std::shared_ptr<TClient> client = Client();
    if (!client)
        return {};
    QStringList names;
    client->WithHandle([&](jack_client_t* Handle) {
        const char** ports = Handle ? jack_get_ports(Handle, nullptr, JACK_DEFAULT_MIDI_TYPE,
                                                     Inputs ? JackPortIsOutput : JackPortIsInput)
                                    : nullptr;
        if (!ports)
            return;
        for (const char** port = ports; *port; ++port) {
            if (!IsOwnMidiPort(*port))
                names.push_back(QString::fromUtf8(*port));
        }
        jack_free(ports);
    });
    SortMidiPortNames(names);
    return names;
}

QStringList JackMidiBackend::InputNames()
{
    return Names(true);
}

QStringList JackMidiBackend::OutputNames()
{
    return Names(false);
}

MidiResult JackMidiBackend::OpenInput(const QString& Name, MidiInputSink& Sink,
                                      std::unique_ptr<MidiInputConnection>& Opened)
{
    std::unique_ptr<TJackInput> connection;
    const MidiResult result = OpenConnection(Client(), Name, connection, Sink);
    if (result == MIDI_NOERROR)
        Opened = std::move(connection);
    return result;
}

MidiResult JackMidiBackend::OpenOutput(const QString& Name, std::unique_ptr<MidiOutputConnection>& Opened)
{
    std::unique_ptr<TJackOutput> connection;
    const MidiResult result = OpenConnection(Client(), Name, connection);
    if (result == MIDI_NOERROR)
        Opened = std::move(connection);
    return result;
}

bool JackMidiBackend::Present()
{
    return Client() != nullptr;
}

}  // namespace plat
