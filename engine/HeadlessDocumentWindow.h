#pragma once
// A document window without a window, for headless runs (benchmarks and tests): it holds the
// document's fields like the main window and answers every call the engine makes of the main window
// by doing nothing. The caption never carries the modified mark. A test that needs to see the calls
// overrides the ones it records.

#include "engine/DocumentState.h"

#include <QString>

class THeadlessDocumentWindow : public TDocumentWindow {
public:
    void SetStatusText(int, const QString&) override {}
    bool CaptionModified() override { return false; }
    void SetCaptionModified(bool) override {}
    void EnableUndoItem(bool) override {}
    void SetUndoItemCaption(const QString&) override {}
    void StopPlayback() override {}
    void RequestRepaint() override {}
};
