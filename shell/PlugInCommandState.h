#pragma once
// What the DirectX and VST commands share while one of them runs (one runs at a time). Main thread.

#include "effects/PlugInGiveUp.h"

#include <QtGlobal>

#include <memory>

struct TPlugInCommandState {
    // The progress window is up and the window locked.
    bool Running = false;
    // The run made a scratch store of its own (undo off).
    bool MadeScratch = false;
    // The completion asks for the undo of the run, to run once the window is idle again.
    bool UndoWanted = false;
    // The document's channel count and length when the run started.
    quint16 ChannelsBefore = 0;
    qint32 LengthBefore = 0;
    // The host of the running command's effect.
    TPlugInHost Host = TPlugInHost::DirectX;
    // Counts the runs, so that a give-up meant for one run never reaches a later one.
    quint32 RunSerial = 0;
    // Cancel has started the wait after which the run is given up.
    bool GiveUpArmed = false;
    // The completion gave the effect up when it did not return from its end (switch-off or clean-up).
    bool GaveUpAtEnd = false;
    // The sound output was open when the command closed it.
    bool OutputWasOpen = false;
};

extern TPlugInCommandState PlugInCommand;

// The main thread's floating-point state for the length of a command: every exception masked, then
// the state from before the command back.
void MaskForPlugIn();
void RestoreFloatingPoint();

class TMainForm;
class TWaveDevice;
// The sound output for the length of a command: TakeSoundOutput stops and closes it when the command
// starts; a command that ends without processing calls GiveBackSoundOutput, which opens it again only
// when it was open before, so that a device the command never asked for anything is not reported on.
void TakeSoundOutput(TWaveDevice* Audio);
void GiveBackSoundOutput(TWaveDevice* Audio);

// At the end of a run: when it changed the document's channel count or length, the locators follow
// the sound (each to the segment boundary nearest its button); otherwise they, and so the loop
// region, stay where they were.
void FollowReshapedSound(TMainForm& Window);

// Cancel of the running plug-in command's worker (the progress window's Cancel, Esc and close).
void CancelPlugInRun(TMainForm& Window);

// The VST command's library and dialog are kept for good and forgotten: a call into the effect was
// given up and may still use them (a dialog may hold the effect's editor).
void KeepVSTCommandForGivenUpCall();

// The undo kind of a plug-in run.
constexpr quint8 UndoKindPlugIn = 11;
