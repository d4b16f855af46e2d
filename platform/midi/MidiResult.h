#pragma once
// Result codes of the MIDI port layer and their texts.

#include <QString>

#include <cstdint>

namespace plat {

using MidiResult = std::uint32_t;

constexpr MidiResult MIDI_NOERROR = 0;
constexpr MidiResult MIDI_ERROR = 1;          // the sound system refused the call
constexpr MidiResult MIDI_BADDEVICEID = 2;    // no port with that number
constexpr MidiResult MIDI_ALLOCATED = 4;      // the port is in use
constexpr MidiResult MIDI_INVALHANDLE = 5;    // the port is not open
constexpr MidiResult MIDI_NODRIVER = 6;       // no MIDI back end on this machine
constexpr MidiResult MIDI_NOMEM = 7;
constexpr MidiResult MIDI_INVALPARAM = 11;
constexpr MidiResult MIDI_STILLPLAYING = 65;  // blocks still waiting to go out
constexpr MidiResult MIDI_NODEVICE = 68;      // the port went away

// The text of Code, as the components raise it; "Specified error number is out of range" for a code
// this layer never returns.
QString MidiGetErrorText(MidiResult Code);

}  // namespace plat
