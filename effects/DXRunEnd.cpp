#include "effects/DXRunEnd.h"

#include "effects/DirectXLibrary.h"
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

void EndDXRunDocument(bool WroteBack)
{
    FreeRunStore(PluginOutputStream);
    TDLib* Library = PlugInRun.Library;
    if (WroteBack && Library) {
        const qint32 Rate = Library->GetOutRate();
        if (Rate > 0)
            SampleRate = quint32(Rate);
    }
    BytesPerSecond = quint32(ChannelCount) * (BitsPerSample / 8) * SampleRate;
    if (Library)
        Library->KillFilter();
    if (DocWindow && !DocWindow->EnableUndo)
        FreeRunStore(EditScratchStream);
}
