#pragma once
// The notice that this machine has no MIDI system (neither a JACK server nor the ALSA sequencer
// answers), given once per run: by the first MIDI function the user opens on such a machine (a
// transfer dialog choosing a profile whose sampler uses MIDI, the profile manager showing such a
// sampler type, the configuration wizard's MIDI page). The drivers leave it to these: a port that
// fails to open says "Error opening midi devices!". Main thread.

#include <QString>

#include <functional>

// Shows the notice (warning box, OK) when it is due.
void ReportMissingMidiSystem();

// Where the notice comes from: plat::TakeMissingMidiSystemNotice (the text the first time no MIDI
// system answers, empty afterwards and whenever one answers) unless replaced. The platform gives
// its notice once per process, so tests that look for it replace the source. Returns the source it
// replaces; an empty source restores the platform's.
using TMidiSystemNoticeSource = std::function<QString()>;
TMidiSystemNoticeSource SetMidiSystemNoticeSource(TMidiSystemNoticeSource Source);
