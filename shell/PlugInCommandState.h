#pragma once
// The steps the DirectX and VST commands share; the state of the running command is the plug-in run
// record (effects/PlugInRun.h). Main thread.

#include "effects/PlugInGiveUp.h"

#include <QtGlobal>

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
