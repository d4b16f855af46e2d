#pragma once
// The ALSA sequencer back end over RtMidi (JACK has a back end of its own, JackMidiBackend.h). Each
// RtMidi object is a sequencer client named MidiClientName(), which is how our own ports are told from
// the others.

#include "platform/midi/MidiBackend.h"

#include <rtmidi/RtMidi.h>

namespace plat {

class RtMidiBackend : public MidiBackend {
public:
    explicit RtMidiBackend(RtMidi::Api Api);

    QStringList InputNames() override;
    QStringList OutputNames() override;
    MidiResult OpenInput(const QString& Name, MidiInputSink& Sink,
                         std::unique_ptr<MidiInputConnection>& Opened) override;
    MidiResult OpenOutput(const QString& Name, std::unique_ptr<MidiOutputConnection>& Opened) override;
    bool Present() override;

    // True when a client of Api can be made now (Api is LINUX_ALSA and the sequencer opens). Asked
    // before any RtMidi object is made, and silently: without a system the lists are empty and
    // every open answers MIDI_NODRIVER, and nothing is printed.
    static bool Available(RtMidi::Api Api);

private:
    RtMidi::Api FApi;
};

}  // namespace plat
