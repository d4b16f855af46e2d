/*
 * Hands a new sample store to the wave device, then starts a worker whose completion callback
 * makes the in-memory sound the document.
 */
#include "shell/MemoryDocument.h"

#include "engine/DocumentState.h"
#include "engine/FileAndMemoryStream.h"
#include "engine/PeakCache.h"
#include "engine/ProgressState.h"
#include "engine/WaveDevice.h"
#include "shell/FileCommandSupport.h"
#include "shell/MainWindow.h"

void AdoptSampleStore(TMainForm& F, TFileAndMemoryStream* Store)
{
    if (SampleStore != nullptr) {
        // The old store's temporary file is released before the store object itself is deleted.
        FreeTempStore(SampleStore);
        delete SampleStore;
    }
    SampleStore = Store;
    F.waveAudio1->Store = SampleStore;
}

void StartMemoryDocument(TMainForm& F, const QString& Name)
{
    // The replaced document's undo data are marked invalid before the new sound's scan begins.
    F.UndoDataValid = false;
    UndoKind = 0;
    F.NewDocumentName = Name;
    filecmd::ShowProgress(ProgressOperation::CreatingPeakFile);
    F.SetBusy(true);
    filecmd::StartWorker<TScanWaveThread>(new TScanWaveThread, [](TScanWaveThread*) { MainForm->NewDocumentReady(); });
}
