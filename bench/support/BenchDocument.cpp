/*
 * Puts the benchmark sound into the engine's document: file-backed stores in a temporary folder,
 * and a WAV file's samples copied into the sample store with the document values a load would set.
 */
#include "bench/support/BenchDocument.h"

#include "bench/support/BenchSound.h"
#include "engine/DocumentState.h"
#include "platform/streams/Streams.h"

namespace bench {

std::unique_ptr<TFileAndMemoryStream> MakeFileStore(const QTemporaryDir& Folder, const char* Name)
{
    return std::make_unique<TFileAndMemoryStream>(false, plat::fmCreate, Folder.filePath(QLatin1String(Name)));
}

void SetSoundFormat()
{
    SampleDataLength = DataBytes;
    ChannelCount = Channels;
    SampleRate = Rate;
    BitsPerSample = 16;
}

void LoadStore(const QString& Name)
{
    plat::TFileStream In(Name, plat::fmOpenRead);
    // Skips the 44-byte header, so Name must hold exactly the layout WriteWaveFile writes.
    In.SetPosition(HeaderBytes);
    SampleStore->SetSize(0);
    SampleStore->SetPosition(0);
    CopyBytes(In, *SampleStore, DataBytes);
    SetSoundFormat();
    LinkedChannels = true;
}

}  // namespace bench
