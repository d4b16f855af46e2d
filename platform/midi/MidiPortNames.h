#pragma once
// The name under which this process appears in a MIDI system (a JACK client, a sequencer client),
// how its own ports are told from the others', and the order in which port lists are given.

#include <QStringList>

#include <string>

namespace plat {

// "<program>-<process id>"; "quorvel" when the program has no name.
const std::string& MidiClientName();

// Whether Port ("<client>:<port>", JACK; "<client>:<port> c:p", ALSA) belongs to a client of this
// process: one named MidiClientName(), or that name with "-NN" appended by a system that already had
// a client of that name.
bool IsOwnMidiPort(const std::string& Port);

// Sorts port names without regard to case (names equal but for case in code order).
void SortMidiPortNames(QStringList& Names);

}  // namespace plat
