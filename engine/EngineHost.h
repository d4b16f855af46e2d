#pragma once
// The narrow interface through which the engine reaches the main window. The shell's main window
// implements it; tests implement it with a fake. Every method runs on the main thread only: a worker
// calls them through plat::RunOnMainThread.

#include <QString>

class TEngineHost {
public:
    virtual ~TEngineHost() = default;

    // Text of one panel of the main window's status bar (0 = leftmost).
    virtual void SetStatusText(int Panel, const QString& Text) = 0;
    // Whether the window caption carries the modified mark "*", and setting or removing it.
    virtual bool CaptionModified() = 0;
    virtual void SetCaptionModified(bool Modified) = 0;
    // The Edit menu's Undo item.
    virtual void EnableUndoItem(bool Enabled) = 0;
    virtual void SetUndoItemCaption(const QString& Caption) = 0;
    // Stops playback on the wave device; returns when it has stopped.
    virtual void StopPlayback() = 0;
    // Asks the wave view to paint again (it renders anew when WaveNeedsRedraw is set).
    virtual void RequestRepaint() = 0;
};
