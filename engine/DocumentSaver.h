#pragma once
// The whole-document Save: the document written over its own file. The file keeps the format its name
// gives (".aif" and ".aiff": AIFF, anything else WAV) in DocWindow->OutputBits bits; SaveExtension is
// not used. The new file is written beside the old one and renamed over it only when complete, so a
// failed save leaves the document's file as it was. Contract of use: engine/SaveThread.h.

#include "engine/SaveThread.h"

class tmainsave : public TDocumentSaveThread {
public:
    // Constructed suspended, as every thread.
    explicit tmainsave(const QString& FileName);

protected:
    void Save() override;
};
