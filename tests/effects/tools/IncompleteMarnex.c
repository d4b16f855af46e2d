// A stand-in for libMarnex.so that lacks the export "SetInternalPreset"; every other name the
// programs bind answers 0.

#define EXPORT __attribute__((visibility("default")))

#define NAME(Name) \
    EXPORT int Name(void) { return 0; }

NAME(InitPlugins)
NAME(GetNextPlugInName)
NAME(GetNumPlugs)
NAME(GetDevBuf)
NAME(GetNumPages)
NAME(SetupFilter)
NAME(KillFilter)
NAME(KillPage)
NAME(ShowPage)
NAME(GetSheetSizeX)
NAME(GetSheetSizeY)
NAME(GetTabName)
NAME(SetSampleParams)
NAME(GetBufferSize)
NAME(Deliver)
NAME(ReConnectSink)
NAME(SetCallback)
NAME(SetOrig)
NAME(SavePersistData)
NAME(LoadPersistData)
NAME(Repaint)
NAME(GetCLSID)
NAME(SetPath)
NAME(GetOutRate)
NAME(StartGraph)
NAME(GetNumOutChans)
NAME(StopGraph)
NAME(Connect)
NAME(Disconnect)
NAME(GetNumInternalPresets)
NAME(GetInternalPresetName)
