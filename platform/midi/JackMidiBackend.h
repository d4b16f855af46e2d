#pragma once
// The JACK MIDI back end, on libjack.
//
// One JACK client per process and server, named MidiClientName(), opened on first use and kept open:
// opening a port registers a port on it and connects it, closing unregisters it. The client follows
// the server $JACK_DEFAULT_SERVER names at each call ("default" unset): when it names another server,
// the server the client was on has gone, or the client's process cycles have stopped for StallLimit
// (the server is stopped, or no longer runs this client), the next call leaves that client
// (connections still open on it fail from then on) and opens one on the server named now. Closing
// the old client and opening the new one run on a thread of their own, as both wait for as long as
// a stopped server does: a call waits for them at most OpenLimit, and finds no server while they
// go on.
//
// The process thread moves each output's messages from a ring into the port's buffer, one JACK event
// each, in order; what does not fit a cycle's buffer goes in the next cycle. When the server runs the
// process callback once more in the cycle a late run began in, that run writes again what the late
// one wrote: a reader may get it twice, but does not lose it. It hands each input's
// events to the sink as whole messages: a system-exclusive block split across events is gathered in
// a buffer made when the port opened (a block longer than MaxSysexBytes is dropped), and realtime
// bytes inside it are passed on alone as they come. An input may answer what arrives through an
// output on the same client (MidiInputConnection::AnswerThrough): each cycle runs the outputs first
// and then the inputs, so an answer goes into the output's buffer of the cycle the message arrived
// in, after what its queue put there. The process thread neither locks nor allocates.

#include "platform/midi/MidiBackend.h"

#include <mutex>

namespace plat {

class JackMidiBackend final : public MidiBackend {
public:
    // Longest system-exclusive block an input gathers.
    static constexpr std::size_t MaxSysexBytes = 1 << 18;
    // Bytes an output queues for the process thread. Send waits while they are taken; a message that
    // cannot be queued within SendWaitLimit (the server stalls) or whose server has gone is refused
    // with MIDI_ERROR.
    static constexpr std::size_t OutputRingBytes = 1 << 18;
    static constexpr std::chrono::milliseconds SendWaitLimit{2000};
    // How long an open waits for JACK to make the connection (also while the server refuses it
    // because the peer's client has not yet activated), and a close for the process cycles to take
    // what was queued.
    static constexpr std::chrono::milliseconds ConnectLimit{2000};
    static constexpr std::chrono::milliseconds DrainLimit{2000};
    static constexpr std::chrono::milliseconds StallLimit{5000};
    static constexpr std::chrono::milliseconds OpenLimit{2000};

    JackMidiBackend();
    ~JackMidiBackend() override;

    QStringList InputNames() override;
    QStringList OutputNames() override;
    // MIDI_NODRIVER when no server answers, MIDI_NODEVICE when there is no port Name, MIDI_ERROR when
    // the server refuses the port or the connection.
    MidiResult OpenInput(const QString& Name, MidiInputSink& Sink,
                         std::unique_ptr<MidiInputConnection>& Opened) override;
    MidiResult OpenOutput(const QString& Name, std::unique_ptr<MidiOutputConnection>& Opened) override;
    bool Present() override;

    class TClient;
    class TOpening;

private:
    // The client on the server named now (opened when needed); null when none answers.
    std::shared_ptr<TClient> Client();
    QStringList Names(bool Inputs);

    std::mutex FMutex;
    std::shared_ptr<TClient> FClient;
    std::shared_ptr<TOpening> FOpening;  // while no client is open: the opening of one
};

}  // namespace plat
