#pragma once
// What the DirectX and VST commands share while one of them runs (one runs at a time). Main thread.

#include <QtGlobal>

struct TPlugInCommandState {
    // The progress window is up and the window locked.
    bool Running = false;
    // The run made a scratch store of its own (undo off).
    bool MadeScratch = false;
    // The completion asks for the undo of the run, to run once the window is idle again.
    bool UndoWanted = false;
    // The document's channel count when the run started.
    quint16 ChannelsBefore = 0;
};

extern TPlugInCommandState PlugInCommand;

// The main thread's floating-point state for the length of a command: every exception masked, then
// the state from before the command back.
void MaskForPlugIn();
void RestoreFloatingPoint();

// The undo kind of a plug-in run.
constexpr quint8 UndoKindPlugIn = 11;
