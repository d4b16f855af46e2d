#pragma once
// What the save threads share: the base class that writes files through WriteSplit and keeps one
// failure flag over all of them, the names derived from the name the user chose, and the whole-document
// save.
//
// Order of use (main thread): construct; set FileName and SaveExtension (and any field of the derived
// class); set OnTerminate and FreeOnTerminate; Start. Execute runs on the worker while the main window
// is busy and reads the document unlocked; it shows nothing and checks neither Terminated nor
// CancelRequested: a save runs to its end. Progress goes to ProcessProgress (passes and, while
// DocWindow->ProgressForm is set, the bytes of each file). The completion (OnTerminate, main thread)
// reads SaveFailed and WrittenNames; when Execute ends WriteFailed holds the same failure, for
// completions that test and clear that flag.

#include "platform/threads/Thread.h"

#include <QString>
#include <QStringList>
#include <QtGlobal>

#include <atomic>

// The extension of the last path component of Name, with its dot ("" when it has none). The extension
// starts at the component's last "." unless that "." is its first character.
QString ExtensionOf(const QString& Name);
// Name without that extension.
QString WithoutExtension(const QString& Name);

// Sets the channel byte and the positions of SegmentList's start entry (entry 0) and end entry (entry
// SegmentListCount + 1). Worker of a save, or main thread.
void SetSegmentListEnds(quint8 Channel, qint32 StartPosition, qint32 EndPosition);

class TSaveThread : public plat::TThread {
public:
    // Set by the command before Start.
    QString FileName;       // the name the user confirmed
    QString SaveExtension;  // the chosen name's extension (".wav", ".aif"); empty: FileName's own

    // Read by the completion, once Execute has ended.
    bool SaveFailed() const { return FFailed.load(); }
    const QStringList& WrittenNames() const { return FWritten; }  // files written completely, in order

protected:
    void Execute() final;
    // The thread's own work, on the worker.
    virtual void Save() = 0;

    // The extension every written name ends in: SaveExtension, or FileName's own when it is empty.
    QString TargetExtension() const;
    // FileName with its extension replaced by TargetExtension().
    QString DerivedName() const;
    // Writes one file; a failure is kept for the whole thread (WriteSplit clears WriteFailed per file).
    void WriteFile(const QString& Name, qint32 Start, qint32 Length, int ChannelSel);
    // Progress: Count files, the first under way.
    static void BeginPasses(quint32 Count);

private:
    std::atomic<bool> FFailed{false};
    QStringList FWritten;
};

// The whole document as one file; a stereo document always as interleaved frames.
class TDocumentSaveThread : public TSaveThread {
public:
    // LinkedChannels as it was when the save began. The save links a stereo document's channels while it
    // writes and puts the value back itself before Execute ends.
    bool SavedLinkedChannels = false;

protected:
    void SaveDocument(const QString& Name);
};
