#pragma once
// An effect of libMarnex.so over the whole document, run as the program runs it when the user answers Yes
// to processing the whole sound with an effect without pages (undo off), for the benchmarks.

#include <QString>

class TDLib;

// The index of the effect called Name in Library's list; -1 when there is none.
int EffectIndex(TDLib& Library, const QString& Name);

// Sets up effect Index of Library (its default controls) for the document, runs the DirectX worker over
// the whole sound with its stores in Folder and ends the run; whether the result was written back.
// Library is the run's library (PlugInRun.Library) while it runs.
bool RunWholeSoundEffect(TDLib& Library, int Index, const QString& Folder);
