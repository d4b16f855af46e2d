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
    // The document's channel count and length when the run started.
    quint16 ChannelsBefore = 0;
    qint32 LengthBefore = 0;
    // The sound output was open when the command closed it.
    bool OutputWasOpen = false;
    // A worker the window gave up on because its effect did not respond to Cancel: its completion,
    // should it ever come, changes nothing.
    void* AbandonedWorker = nullptr;
};

// How long a DirectX run has to end after Cancel before the window gives it up.
constexpr int PlugInResponseMs = 3000;
// What the window says when it gave a run up.
extern const char* const PlugInNoResponseText;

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

// The undo kind of a plug-in run.
constexpr quint8 UndoKindPlugIn = 11;
