#pragma once
// An independent MIDI peer on a JACK server, written directly on libjack: one client with a MIDI
// input port "in" and a MIDI output port "out". Messages given to Send go out of "out" one JACK event
// each, in order; every event arriving at "in" is kept whole, with the frame time of the cycle it
// arrived in. The process callback exchanges them with the other threads through lock-free JACK
// ring buffers.

#include <QString>
#include <QtGlobal>

#include <jack/jack.h>
#include <jack/ringbuffer.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

class TJackMidiClient {
public:
    // Opens the client on the server $JACK_DEFAULT_SERVER names (never starting one) as
    // "<Name>-<process id>", registers its ports and activates it, at once or ActivateAfter later (from a thread of its own, as a program
    // that is still starting does). Ok() tells whether the ports were registered. (libjack names a
    // client's socket after the client alone, whatever its server: two test programs whose clients
    // had one name would take each other's notices, each on its own private server.)
    explicit TJackMidiClient(const QString& Name, std::chrono::milliseconds ActivateAfter = {});
    ~TJackMidiClient();
    TJackMidiClient(const TJackMidiClient&) = delete;
    TJackMidiClient& operator=(const TJackMidiClient&) = delete;

    bool Ok() const { return FClient != nullptr; }
    // Full port names, "<client>:in" and "<client>:out".
    QString InputPort() const;
    QString OutputPort() const;

    // Connects "out" to the port called Port: false while the server refuses (Port is not there, or
    // its client has not activated yet).
    bool ConnectOutput(const QString& Port);
    // Any thread but the process thread: queues one whole message for "out". False when it does
    // not fit the ring now.
    bool Send(const std::vector<quint8>& Message);
    // Every message queued by Send has been written to a process cycle.
    bool AllSent() const;
    // Takes the messages that arrived at "in" since the last call, oldest first.
    std::vector<std::vector<quint8>> TakeReceived();
    struct TArrival {
        jack_nframes_t Cycle = 0;  // the frame time at the start of the cycle it arrived in
        std::vector<quint8> Bytes;
    };
    std::vector<TArrival> TakeArrivals();
    // The frame time of the cycle that wrote the last message queued by Send (once AllSent), and of
    // the cycle running now; the frames of a cycle.
    jack_nframes_t LastSentCycle() const { return FLastSentCycle.load(); }
    jack_nframes_t CycleNow() const { return jack_frame_time(FClient); }
    jack_nframes_t Period() const { return jack_get_buffer_size(FClient); }
    // Cycles the server reported as missed (xruns) since the client was opened.
    int Xruns() const { return FXruns.load(); }

    // The next process run (the one after the run held now, if any) waits until Until holds (at most
    // HoldLimit, so that a test that fails does not stop the server for good) before it reads "in"
    // and writes "out", as a client the machine keeps waiting does. Until must live until the run has
    // gone on.
    static constexpr std::chrono::seconds HoldLimit{10};
    void HoldNextRun(const std::atomic<bool>& Until)
    {
        FHeldCycle.store(0);
        FHold.store(&Until);
    }
    // A run is held now.
    bool Holding() const { return FHolding.load(); }
    // The frame time of the cycle the last held run went on in; 0 until it has.
    jack_nframes_t HeldCycle() const { return FHeldCycle.load(); }

private:
    static int Process(jack_nframes_t Frames, void* Data);

    jack_client_t* FClient = nullptr;
    std::thread FLateActivation;
    jack_port_t* FIn = nullptr;
    jack_port_t* FOut = nullptr;
    // Each message as a 16-bit length and its bytes (those received after the frame time of their
    // cycle).
    jack_ringbuffer_t* FToSend = nullptr;
    jack_ringbuffer_t* FReceived = nullptr;
    std::atomic<int> FQueued{0};
    std::atomic<int> FWritten{0};
    std::atomic<int> FXruns{0};
    std::atomic<jack_nframes_t> FLastSentCycle{0};
    std::atomic<const std::atomic<bool>*> FHold{nullptr};
    std::atomic<bool> FHolding{false};
    std::atomic<jack_nframes_t> FHeldCycle{0};
};
