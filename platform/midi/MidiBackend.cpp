/*
 * Selects the MIDI back end from QUORVEL_MIDI or, when it is unset, by probing. One instance of
 * each kind is kept in function-local statics made on first use, and the missing-system notice is
 * derived from whichever back end is active.
 */
#include "platform/midi/MidiBackend.h"

#include "platform/midi/JackMidiBackend.h"
#include "platform/midi/LoopbackMidiBackend.h"
#include "platform/midi/RtMidiBackend.h"

#include <QByteArray>

#include <atomic>

namespace plat {

namespace {

// No MIDI system: no ports, and nothing opens.
class NoMidiBackend final : public MidiBackend {
public:
    QStringList InputNames() override { return {}; }
    QStringList OutputNames() override { return {}; }
    MidiResult OpenInput(const QString&, MidiInputSink&, std::unique_ptr<MidiInputConnection>&) override
    {
        return MIDI_NODRIVER;
    }
    MidiResult OpenOutput(const QString&, std::unique_ptr<MidiOutputConnection>&) override { return MIDI_NODRIVER; }
    bool Present() override { return false; }
};

MidiBackend& Jack()
{
    static JackMidiBackend backend;
    return backend;
}

MidiBackend& Alsa()
{
    static RtMidiBackend backend(RtMidi::LINUX_ALSA);
    return backend;
}

MidiBackend& None()
{
    static NoMidiBackend backend;
    return backend;
}

}  // namespace

MidiBackend& ActiveMidiBackend()
{
    const QByteArray chosen = qgetenv("QUORVEL_MIDI");
    if (chosen == "loopback")
        return LoopbackMidiBackend::Instance();
    if (chosen == "jack")
        return Jack();
    if (chosen == "alsa")
        return Alsa();
    // A value that is set but unknown never falls through to probing.
    if (!chosen.isEmpty())
        return None();
    // JACK is probed first; its instance is made even when no server runs, because Present is
    // asked of it.
    if (Jack().Present())
        return Jack();
    if (RtMidiBackend::Available(RtMidi::LINUX_ALSA))
        return Alsa();
    return None();
}

QString TakeMissingMidiSystemNotice()
{
    static std::atomic<bool> told{false};
    // Because of the short-circuit, the flag is spent only when no system answers; exchange lets
    // exactly one caller across threads receive the text.
    if (ActiveMidiBackend().Present() || told.exchange(true))
        return {};
    return QStringLiteral("No MIDI system found: neither a JACK server nor the ALSA sequencer answers.");
}

}  // namespace plat
