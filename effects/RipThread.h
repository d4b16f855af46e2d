#pragma once
// TRipThread: reads CD digital audio (44,100 Hz, stereo, 16-bit little-endian, 2,352 bytes a CD frame)
// through the CD extraction layer and writes it out on a worker thread, for the CD extractor dialog.
//
// Jobs: 0 rips each of the tracks to "<folder>/<name>.wav"; 1 reads entry 0's range into the store
// given as Output; 2 rips the ranges of all the entries, one after the other, into the one WAV or AIFF
// file entry 0's name gives, with OutputBits bits (the audio of a disc whose data tracks are left out).
// A range is read in blocks in the reading mode DeJitter (0 always verified, 1 never, 2 verified when a
// plain read fails) and written block by block, exactly the range's frames; after each block the gauge
// (ProcessProgress) is set and the job stops when DocWindow->CancelRequested is set.
//
// Order of use (main thread): construct (suspended); set Drive, OutputBits and OnShowStatus; set
// OnTerminate and FreeOnTerminate; Start. The worker reaches the main thread only through Synchronize:
// OnShowStatus with the status text, and the read-error box. A read failure shows that box and sets
// DocWindow->CancelRequested; any other failure (a file or the store that cannot be made or written)
// sets DocWindow->PlugInError and CancelRequested, shows nothing and is for the completion to report.
// The completion clears both flags. A job that stops early leaves what it wrote: finished files, and
// the current file with a header that counts exactly the samples it holds. Output files are written
// beside their final name and renamed over it when they are closed, so a failed file never replaces
// an earlier one.

#include "platform/cdrom/CdExtraction.h"
#include "platform/streams/Streams.h"
#include "platform/threads/Thread.h"

#include <QString>
#include <QtGlobal>

#include <array>
#include <functional>
#include <span>

class TFileAndMemoryStream;

// One track or range of the disc.
struct TCDTrackInfo {
    qint32 StartFrame = 0;    // block of the first frame
    qint32 EndFrame = 0;      // block one past the last frame
    qint32 PreviewStart = 0;  // packed minute/second/frame positions of the dialog's preview
    qint32 PreviewEnd = 0;
    QString Name;             // job 0: the file name without folder and extension; job 2: the output path
};

class TRipThread : public plat::TThread {
public:
    static constexpr int MaxTracks = 100;

    // Copies Count records from Tracks (at most MaxTracks). Output is the store of job 1 (not owned).
    TRipThread(const TCDTrackInfo* Tracks, quint8 Count, quint8 Job, const QString& Path,
               TFileAndMemoryStream* Output, quint8 DeJitter);

    std::array<TCDTrackInfo, MaxTracks> Tracks;
    quint8 TrackCount = 0;
    quint8 Job = 0;
    QString Path;            // job 0: the rip folder
    plat::TStream* Output = nullptr;  // job 1: the store; jobs 0 and 2: the file being written
    quint8 DeJitter = 0;     // 0 "Always", 1 "Never", 2 "On Error"
    QString StatusText;

    // Set before Start.
    plat::HCDROM Drive = 0;
    quint8 OutputBits = 16;  // job 2: 8 or 16
    std::function<void(const QString& Text)> OnShowStatus;  // main thread

    // Main thread, through Synchronize.
    void ShowStatus();
    void ShowReadError();

protected:
    void Execute() override;

private:
    using TBlockSink = std::function<void(std::span<const quint8> Audio)>;

    void RipTracksToFiles();
    void RipToStream();
    void RipDiscToFile();
    // Reads Start..End in the reading mode, handing each block's audio to Sink, until the end, a read
    // failure (after its box) or a cancel.
    void ReadRange(qint32 Start, qint32 End, const TBlockSink& Sink);
    void ReadAlways(qint32 Start, qint32 End, const TBlockSink& Sink);
    void ReadNever(qint32 Start, qint32 End, const TBlockSink& Sink);
    void ReadOnError(qint32 Start, qint32 End, const TBlockSink& Sink);
    // After a block: the gauge, then false when the job is to stop.
    bool BlockDone(int Percent);
    // A final failure of a read: the box, then the stop.
    void ReadFailed();

    TFileAndMemoryStream* FStore = nullptr;
};

// The folder the tracks of job 0 go to: Path, ending in '/'.
QString RipFolder(const QString& Path);
