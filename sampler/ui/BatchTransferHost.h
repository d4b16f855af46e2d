#pragma once
// What the "Batch sample transfer" dialog needs of the main window besides the sampler links
// (SamplerHost.h): its open dialog, its save question and load, the audition of a file through its
// sound device and the reopening of the document's output. The shell installs one into
// BatchTransferHost when the main window has been made; tests install a fake. Main thread only.

#include <QString>
#include <QStringList>

#include <functional>

class TBatchTransferHost {
public:
    virtual ~TBatchTransferHost() = default;

    // The open dialog titled "Select Waveforms" with "&Add" as its OK button and several files
    // allowed, offering the main window's recent folders (and keeping the folder chosen among them);
    // afterwards the dialog is the plain open dialog again. The chosen files, empty after Cancel.
    virtual QStringList ChooseWaveforms() = 0;
    // TMainForm.QuerySaveThen: offers to save a modified document, then runs Continuation (nothing
    // after Cancel).
    virtual void QuerySaveThen(std::function<void()> Continuation) = 0;
    // Starts loading File (probed by the caller) as the new document; the open dialog then starts in
    // the file's folder.
    virtual void LoadDocument(const QString& File) = 0;
    // Plays File through the sound device (whose output SamplerHost's ReleaseWaveOutput freed);
    // Finished runs on the main thread when the file has played out, not after StopAudition. False
    // when it cannot play.
    virtual bool AuditionFile(const QString& File, std::function<void()> Finished) = 0;
    virtual void StopAudition() = 0;
    // Opens the document's output again after the dialog closes.
    virtual void ReopenDocumentOutput() = 0;
};

extern TBatchTransferHost* BatchTransferHost;
