#pragma once
// Helpers shared by the document file commands of the main window (FileMenuCode, LoadCommands,
// SaveCommands, ReopenMenuCode, SaveSliceCommands). Main thread only; they act on MainForm.

#include "platform/threads/Thread.h"

#include <QString>

#include <functional>

namespace filecmd {

// ---- busy state and the progress window --------------------------------------------------------------

// A main window exists and is busy.
bool WindowBusy();
// Makes the progress window of Operation, keeps it in ProgressForm and shows it.
void ShowProgress(quint8 Operation);
// Frees ProgressForm (when there is one) and forgets it and CurrentThread.
void ReleaseProgress();
// Starts Thread (completion and self-freeing set) at normal priority; it becomes CurrentThread.
void StartRegisteredWorker(plat::TThread* Thread);
// The same with Done as its completion.
template <class TWorker>
void StartWorker(TWorker* Thread, std::function<void(TWorker*)> Done);

// ---- File menu items, by name ------------------------------------------------------------------------

void SetItemEnabled(const QString& Name, bool Enabled);
bool ItemEnabled(const QString& Name);
// The document commands of the File menu: Save only when the file may be written.
void EnableDocumentFileItems(bool Enabled);

// ---- captions and names -------------------------------------------------------------------------------

// "<file name>[*] - <product>", or "Editing Pelmor File[*] - <product>" when HostForm is set.
QString DocumentCaption(const QString& Name, bool Modified, bool HostForm);
// The last path component.
QString FileNameOnly(const QString& Name);
// The name a save dialog is preset with for Name: its file name without the extension.
QString SaveNamePreset(const QString& Name);

// ---- opening ------------------------------------------------------------------------------------------

// A file exists and the probe accepts it; otherwise shows "File not found ...", the probe's
// "Unable to load file ..." error, or UnsupportedText, and returns false.
bool OpenableFile(const QString& Name, const QString& UnsupportedText);
extern const QString UnrecognisedTypeText;  // the Open command's text for probe result 1
// Makes the window hold no document, whatever DocumentName says: the body of Close.
void CloseDocument();

// ---- saving -------------------------------------------------------------------------------------------

// The wave save dialog prepared with the recent folders, OutputBits and SampleRate, and run; on OK
// OutputBits and the recent folders are taken back from it. True on OK.
bool RunWaveSaveDialog();
// The same dialog prepared with PresetBits and Rate; on OK the recent folders are taken back and Bits
// is the chosen depth (8 or 16). The document's own values are left alone.
bool RunWaveSaveDialogWith(quint8 PresetBits, qint32 Rate, quint8& Bits);
// A sound with no samples is not written (no program, this one included, opens a file without
// samples): shows why and returns true when the document is empty.
bool RefuseEmptySound();
// "Error saving file! ... Save under a different name?"; true for Yes.
bool AskSaveUnderDifferentName();

template <class TWorker>
void StartWorker(TWorker* Thread, std::function<void(TWorker*)> Done)
{
    Thread->Priority = plat::tpNormal;
    Thread->OnTerminate = [Done = std::move(Done)](plat::TThread* Finished) { Done(static_cast<TWorker*>(Finished)); };
    Thread->FreeOnTerminate = true;
    StartRegisteredWorker(Thread);
}

}  // namespace filecmd
