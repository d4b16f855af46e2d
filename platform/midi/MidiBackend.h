#pragma once
// What a MIDI system provides to the port layer: named input and output ports, and connections
// that move whole messages between an open port and a component.
//
// A back end is chosen by the environment variable QUORVEL_MIDI, read at every call of
// ActiveMidiBackend: "jack", "alsa" (the ALSA sequencer) or "loopback" (in-process ports for tests,
// LoopbackMidi.h). Unset, it is JACK when a JACK server runs, else the ALSA sequencer when it can be
// opened, else none; any other value means none. None has no ports, and every open fails with
// MIDI_NODRIVER.

#include "platform/midi/MidiAnswerRule.h"
#include "platform/midi/MidiResult.h"

#include <QString>
#include <QStringList>
#include <QtGlobal>

#include <chrono>
#include <cstddef>
#include <memory>

namespace plat {

// Receives what an open input port delivers. Called on the back end's delivery thread (the JACK
// process thread, the sequencer's reader, a loopback peer's thread), one call at a time, with one
// whole message: a short message of 1 to 3 bytes or a system-exclusive block from F0 to F7. It must
// not block and must not allocate.
class MidiInputSink {
public:
    virtual void MidiReceived(const quint8* Bytes, std::size_t Length) = 0;
    // The same, from an input that answers through Output (MidiInputConnection::AnswerThrough): the
    // sink may answer the message in the cycle it arrived. Unless overridden, it answers nothing.
    virtual void MidiArrived(const quint8* Bytes, std::size_t Length, MidiImmediateOutput& /*Output*/)
    {
        MidiReceived(Bytes, Length);
    }

protected:
    ~MidiInputSink() = default;
};

// An open output. Send hands one whole message to the port; callers take turns (one call at a time,
// from any thread). The destructor lets what was sent leave the port before it closes it.
class MidiOutputConnection {
public:
    virtual ~MidiOutputConnection() = default;
    virtual MidiResult Send(const quint8* Bytes, std::size_t Length) = 0;
    // How long after Send a message may still be on its way out of the port, beyond its time on a
    // MIDI wire (a sound server's process cycles); 0 when it leaves at once.
    virtual std::chrono::microseconds Latency() const { return {}; }
};

// An open input. After the destructor has returned the sink is called no more.
class MidiInputConnection {
public:
    virtual ~MidiInputConnection() = default;
    // From the next cycle on, hands the sink each message with Output to answer it through in the
    // cycle it arrived (MidiInputSink::MidiArrived); null: no more. Output must stay open while
    // paired, or close first (it then unpairs itself). False when the back end cannot (the
    // default): the sink's user answers everything.
    virtual bool AnswerThrough(MidiOutputConnection* /*Output*/) { return false; }
};

class MidiBackend {
public:
    virtual ~MidiBackend() = default;

    // The ports of the system read afresh, sorted by name; ports of this process are left out.
    virtual QStringList InputNames() = 0;
    virtual QStringList OutputNames() = 0;

    // Connects to the port called Name. MIDI_NODEVICE when there is no such port (any more).
    virtual MidiResult OpenInput(const QString& Name, MidiInputSink& Sink,
                                 std::unique_ptr<MidiInputConnection>& Opened) = 0;
    virtual MidiResult OpenOutput(const QString& Name, std::unique_ptr<MidiOutputConnection>& Opened) = 0;
    // Whether the MIDI system behind the back end answers now (a JACK server runs, the sequencer
    // opens). Asked without a word on stderr.
    virtual bool Present() { return true; }
};

// The back end QUORVEL_MIDI selects now (see above). Each kind is made once and kept for the life of
// the process. Any thread.
MidiBackend& ActiveMidiBackend();

// The first time a MIDI function finds no MIDI system (the active back end not Present), the text
// that says so; empty afterwards and whenever a system answers. Any thread.
QString TakeMissingMidiSystemNotice();

}  // namespace plat
