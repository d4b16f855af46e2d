#pragma once
// The engine's document as the benchmarks set it up: the benchmark sound in file-backed stores, with the
// document values a load of it leaves.

#include "engine/FileAndMemoryStream.h"

#include <QString>
#include <QTemporaryDir>

#include <memory>

namespace bench {

// A file-backed store, the file Name in Folder, as the program makes its stores.
std::unique_ptr<TFileAndMemoryStream> MakeFileStore(const QTemporaryDir& Folder, const char* Name);

// The document's length, channels, rate and width set to those of the whole sound.
void SetSoundFormat();

// The samples of the WAV file Name (the whole sound, as WriteWaveFile writes it) into the sample store,
// as a load leaves them: the document values of SetSoundFormat, the channels linked.
void LoadStore(const QString& Name);

}  // namespace bench
