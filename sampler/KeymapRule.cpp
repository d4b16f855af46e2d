#include "sampler/KeymapRule.h"

#include <algorithm>
#include <array>

namespace {

const std::array<const char*, KeymapNoteCount> NoteNames = {"C",  "C#", "D",  "D#", "E",  "F",
                                                            "F#", "G",  "G#", "A",  "A#", "B"};

// Semitones above the run's C of the white key for Sample mod 7 (Sample counted from 1, so 0 is the B
// that ends each octave).
constexpr std::array<int, 7> WhiteKeyOffsets = {0, 1, 3, 5, 6, 8, 10};

}  // namespace

QString KeymapNoteName(int NoteIndex)
{
    if (NoteIndex < 1 || NoteIndex > KeymapNoteCount)
        return {};
    return QString::fromLatin1(NoteNames[NoteIndex - 1]);
}

int KeymapBaseNote(int NoteIndex, int Octave)
{
    return (Octave + 2) * KeymapNoteCount + NoteIndex - 1;
}

TKeymapKeys KeymapKeys(int Sample, int BaseNote, int NoteStep, bool WhiteKeysOnly)
{
    if (WhiteKeysOnly) {
        // Floor division keeps the table index in range for a sample number below 0.
        const int Octaves = Sample >= 0 ? Sample / 7 : -((6 - Sample) / 7);
        const int Key = Octaves * 12 + BaseNote + WhiteKeyOffsets[Sample - Octaves * 7] - 1;
        return {Key, Key, Key};
    }
    const int Root = BaseNote + (Sample - 1) * (NoteStep + 1);
    return {Root, Root - NoteStep / 2, Root + NoteStep / 2};
}

bool KeymapInRange(int SampleCount, int BaseNote, int NoteStep, bool WhiteKeysOnly)
{
    // Every sample moves the run up at least one key, so a run longer than the MIDI range cannot fit
    // whatever its base; capping the count keeps the arithmetic small.
    const int Count = std::clamp(SampleCount, 1, HighestMidiKey + 2);
    const TKeymapKeys First = KeymapKeys(1, BaseNote, NoteStep, WhiteKeysOnly);
    const TKeymapKeys Last = KeymapKeys(Count, BaseNote, NoteStep, WhiteKeysOnly);
    return First.Low >= 0 && Last.High <= HighestMidiKey;
}
