#pragma once
// A sound made in memory (a recording, an imported CD track) becoming the document. Main thread only;
// the caller has set the sound's format (NewRate, NewChannels, NewLength and the document's values).

#include <QString>

class TFileAndMemoryStream;
class TMainForm;

// Store becomes the sample store and the wave device's source; the old store and its file go.
void AdoptSampleStore(TMainForm& F, TFileAndMemoryStream* Store);
// Builds the peak cache of the sound in the sample store on a worker under a progress window, then
// NewDocumentReady makes it the document, named Name when no document was loaded. The undo data of the
// document it replaces do not belong to it.
void StartMemoryDocument(TMainForm& F, const QString& Name);
