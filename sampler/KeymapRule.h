#pragma once
// The keymap settings and the keymap rule: how a run of samples is spread over a sampler's keyboard
// (or over the notes of saved segments). The main window holds one TKeymapSettings, loaded from and
// saved to its settings; the "Keymap settings" dialog edits it; the senders and the keymap writers of
// the drivers turn the base note, the note step and the white-keys flag into keys with KeymapKeys.
// Plain values and pure functions: any thread.

#include <QString>
#include <QtGlobal>

struct TKeymapSettings {
    QString Name = QStringLiteral("Ostrel");  // bank or track name, at most 255 characters
    QString NoteName = QStringLiteral("C");   // base note as shown, at most 2 characters
    quint8 NoteIndex = 1;                     // 1..12, position of NoteName among the twelve names
    qint16 Octave = 2;                        // -2..8
    qint16 Interval = 0;                      // 0..12
    bool WhiteKeysOnly = false;
    bool BaseNoteOnly = false;    // shown and stored; no mapping reads it
    bool ReverseNotes = false;    // shown and stored; no mapping reads it
    bool SmoothEndPoints = true;  // sends from the Sampler Transfer dialog and segment saves
    bool SmoothBatch = false;     // the same for the batch transfer
    qint32 SmoothingLevel = 30;   // 0..60

    friend bool operator==(const TKeymapSettings&, const TKeymapSettings&) = default;
};

constexpr int KeymapNoteCount = 12;
constexpr int HighestMidiKey = 127;

// "C", "C#", "D", ... "B" for NoteIndex 1..12; empty outside.
QString KeymapNoteName(int NoteIndex);

// The MIDI note of the base note: (Octave + 2) * 12 + NoteIndex - 1, so C at octave 2 is 48.
int KeymapBaseNote(int NoteIndex, int Octave);

// The keys of one sample: the root key and the lowest and highest key it plays on.
struct TKeymapKeys {
    int Root = 0;
    int Low = 0;
    int High = 0;

    friend bool operator==(const TKeymapKeys&, const TKeymapKeys&) = default;
};

// The keys of sample Sample (counted from 1) of a run mapped from BaseNote with NoteStep (0..255).
// White keys only: Root = Low = High = (Sample div 7) * 12 + BaseNote + offset(Sample mod 7) - 1 with
// the offsets 0, 1, 3, 5, 6, 8, 10, which walks the white keys up from BaseNote when it is a C;
// NoteStep is not used. Otherwise Root = BaseNote + (Sample - 1) * (NoteStep + 1), and the sample
// spans NoteStep div 2 keys either side of it.
// Keys are not clipped to the MIDI range: KeymapInRange says whether a whole run fits.
TKeymapKeys KeymapKeys(int Sample, int BaseNote, int NoteStep, bool WhiteKeysOnly);

// True when every key of a run of SampleCount samples lies within 0..127: the lowest key of the first
// sample and the highest key of the last. A count below 1 checks the base note's own sample.
bool KeymapInRange(int SampleCount, int BaseNote, int NoteStep, bool WhiteKeysOnly);
