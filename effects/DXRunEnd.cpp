/*
 * Ends a DirectX processing run for the document. It frees the output store and takes the effect's
 * rate after a write-back, then recomputes the byte rate. It then releases the effect on a thread
 * that can be given up and kills its filter only if that release returned.
 */
#include "effects/DXRunEnd.h"

#include "effects/DirectXLibrary.h"
#include "effects/PlugInGiveUp.h"
#include "effects/PlugInRun.h"
#include "engine/DocumentState.h"

void FreeRunStore(TFileAndMemoryStream*& Store)
{
    if (!Store)
        return;
    FreeTempStore(Store);
    delete Store;
    Store = nullptr;
}

bool ReleaseDXEffect(TDLib& Library)
{
    // The entry points, not the binding: a call given up may outlive the binding.
    return CallPlugIns(TPlugInHost::DirectX, [StopGraph = Library.StopGraph, Disconnect = Library.Disconnect] {
        StopGraph();
        Disconnect();
    });
}

bool EndDXRunDocument(bool WroteBack)
{
    FreeRunStore(PluginOutputStream);
    TDLib* Library = PlugInRun.Library;
    if (WroteBack && Library) {
        const qint32 Rate = Library->GetOutRate();
        if (Rate > 0)
            SampleRate = quint32(Rate);
    }
    // Recomputed at every end: 2 channels, 16 bits and 44100 Hz give 176400.
    BytesPerSecond = quint32(ChannelCount) * (BitsPerSample / 8) * SampleRate;
    const bool Released = !Library || ReleaseDXEffect(*Library);
    // A given-up effect keeps its graph untouched, so KillFilter is skipped.
    if (Library && Released)
        Library->KillFilter();
    if (DocWindow && !DocWindow->EnableUndo)
        FreeRunStore(EditScratchStream);
    return Released;
}
