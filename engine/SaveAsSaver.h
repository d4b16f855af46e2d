#pragma once
// Save As: the whole document written under a new name, FileName with its extension replaced by
// SaveExtension (the format follows that extension). Contract of use: engine/SaveThread.h.

#include "engine/SaveThread.h"

class tsaveas : public TDocumentSaveThread {
public:
    // Constructed suspended, as every thread.
    explicit tsaveas(const QString& FileName);

protected:
    void Save() override;
};
