#pragma once
// The steps the DirectX and VST commands share; the state of the running command is the plug-in run
// record (effects/PlugInRun.h). Main thread.

#include "effects/PlugInGiveUp.h"

#include <QString>
#include <QtGlobal>

#include <functional>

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

// After BeginPlugInCommand: the run's undo snapshot, then Run, which starts the run's worker. With
// undo on the whole sound is copied by a worker first (TMainForm::StartWholeSoundCopy) while the
// progress window says so; once the copy is whole the snapshot is taken (undo kind 2 over the
// request of kind UndoKindPlugIn), the window shows the run's own message again (Operation, and the
// text it had) and Run follows. A copy that Cancel stopped or a store error ended leaves the sound
// and the undo as they were, and Abandon ends the command with the error's message (empty after
// Cancel); an exception of Run goes to Abandon too. With undo off Run follows at once and its
// exceptions pass on, as do those of the copy's start.
void SnapshotThenRun(TMainForm& Window, quint8 Operation, std::function<void()> Run,
                     std::function<void(const QString& Failure)> Abandon);

// The VST command's library and dialog are kept for good and forgotten: a call into the effect was
// given up and may still use them (a dialog may hold the effect's editor).
void KeepVSTCommandForGivenUpCall();

// The undo kind of a plug-in run.
constexpr quint8 UndoKindPlugIn = 11;
