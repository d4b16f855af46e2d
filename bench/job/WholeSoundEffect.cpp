/*
 * Finds an effect of the library by name and runs it over the whole document through the DirectX
 * worker. The shared PlugInRun record and the document's globals carry the run's state. They are
 * set before the worker starts and cleared after it ends.
 */
#include "bench/job/WholeSoundEffect.h"

#include "effects/DXProcThread.h"
#include "effects/DXRunEnd.h"
#include "effects/DirectXLibrary.h"
#include "effects/PlugInDataCallback.h"
#include "effects/PlugInRun.h"
#include "engine/DocumentState.h"

#include <cstdio>

int EffectIndex(TDLib& Library, const QString& Name)
{
    // A linear scan over the library's names; with duplicate names the first index wins.
    for (int I = 0; I < Library.GetNumPlugs(); ++I)
        if (QString::fromUtf16(Library.GetNextPlugInName(quint16(I))) == Name)
            return I;
    return -1;
}

bool RunWholeSoundEffect(TDLib& Library, int Index, const QString& Folder)
{
    PlugInRun.Library = &Library;
    PlugInRun.PlugInChannels = quint8(ChannelCount);
    Library.SetCallback(PlugInDataCallback);
    Library.SetSampleParams(16, SampleRate, quint16(ChannelCount));
    bool WroteBack = false;
    // Only the low 16 bits of SetupFilter's result decide success; when they are not zero the
    // filter is killed and nothing runs.
    if ((Library.SetupFilter(quint16(Index), nullptr) & 0xFFFF) == 0) {
        DocWindow->NewChannels = 3;
        DocWindow->EditStart = 0;
        // The whole sound is the range, and the read position starts at 0 with every byte still to
        // go.
        DocWindow->EditEnd = SampleDataLength;
        PlugInRun.PlugInReadPos = 0;
        PlugInRun.PlugInRemaining = SampleDataLength;
        PlugInRun.PlugInTotal = SampleDataLength;
        PlugInRun.PlugInBlockBusy = false;
        EditScratchStream = MakeTempStore(Folder, QStringLiteral("CVDX"));
        PluginOutputStream = MakeTempStore(Folder, QStringLiteral("CVDX"));
        PlugInRun.BeginRun(TPlugInHost::DirectX);
        TDXProcThread Worker;
        Worker.Start();
        Worker.WaitFor();
        // The run is ended before the document is finished with the worker's outcome.
        PlugInRun.EndRun();
        WroteBack = Worker.WroteBack();
        EndDXRunDocument(WroteBack);
        if (!WroteBack)
            std::fprintf(stderr, "the processing run did not complete\n");
    } else {
        std::fprintf(stderr, "the effect could not be set up\n");
        Library.KillFilter();
    }
    // Library belongs to the caller, so the run stops pointing at it before returning.
    PlugInRun.Library = nullptr;
    return WroteBack;
}
