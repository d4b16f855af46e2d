#pragma once
// What the sampler dialogs need of the main window and the program around them: the status panel the
// drivers write to, the busy flag, the document's output, the keymap settings, the segment reader, the
// context of a profile choice and the open dialog. The shell installs one into SamplerDialogHost when
// the main window has been made; tests install a fake. A dialog shown while none is installed does
// nothing that needs one. Main thread only.

#include "sampler/KeymapRule.h"
#include "sampler/ProfileChoice.h"

#include <QString>
#include <QStringList>

#include <functional>

class TStatusPanel;
class TWaveSmoother;

class TSamplerDialogHost {
public:
    virtual ~TSamplerDialogHost() = default;

    // Status panel 1 of the main window ("Inactive" while no transfer runs).
    virtual TStatusPanel& SamplerStatusPanel() = 0;
    // Everything a profile choice needs besides the profile's name (key of the edition, device
    // counts, ports, receive store, status panel).
    virtual TProfileChoice ProfileChoiceContext() = 0;
    // The SCSI layer is bound.
    virtual bool ScsiLayerBound() = 0;
    // TMainForm.SetBusy.
    virtual void SetBusy(bool Busy) = 0;
    // A document is loaded.
    virtual bool DocumentLoaded() = 0;
    // Stops the document's playback and closes its output, so a dialog can audition files through
    // the sound device; ReopenDocumentOutput opens it again for the document.
    virtual void ReleaseDocumentOutput() = 0;
    virtual void ReopenDocumentOutput() = 0;
    // The main window's keymap settings.
    virtual TKeymapSettings& Keymap() = 0;
    // The segment reader the drivers read through; null while none is wired.
    virtual TWaveSmoother* SegmentReader() = 0;
    // The open dialog titled "Select Waveforms" with "&Add" as its OK button and several files
    // allowed, offering the main window's recent folders; the chosen files, empty after Cancel.
    virtual QStringList ChooseWaveforms() = 0;
    // TMainForm.QuerySaveThen: offers to save a modified document, then runs Continuation (nothing
    // after Cancel).
    virtual void QuerySaveThen(std::function<void()> Continuation) = 0;
    // Starts loading File (probed by the caller) as the new document; the open dialog then starts in
    // the file's folder.
    virtual void LoadDocument(const QString& File) = 0;
    // Shows the profile manager with a copy of the profile index.
    virtual void EditProfiles(int ProfileIndex) = 0;
};

extern TSamplerDialogHost* SamplerDialogHost;
