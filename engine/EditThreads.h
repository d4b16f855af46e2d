#pragma once
// The edit threads: cut, copy, crop, paste, paste into a segment and paste to a new document. Each is
// created suspended by its command on the main thread, which first puts in place everything listed
// under the thread (and, with undo on, takes the snapshot with SetupUndoData, which makes UndoStore the
// scratch store; with undo off it makes a scratch store itself), then sets OnTerminate and
// FreeOnTerminate, keeps the thread in DocWindow->CurrentThread and starts it. The thread reads and
// writes the stores and the document state directly and reports progress through ProcessProgress; it
// never calls the main window. Its completion reads Result() (EditWorker.h) and the fields listed.
//
// Cancel: a terminate request or DocWindow->CancelRequested stops the undo copy (the sound stays as it
// was) and the writing of pasted data; once the undo copy is complete, the moving of the sound runs to
// its end, so a cut, crop or paste is never left half-moved.
//
// Every edit thread but copy reads: SampleStore, SampleDataLength, DocWindow->EditStart, EditEnd,
// EnableUndo, and with undo on EditScratchStream. It writes: UndoDataValid (set once the undo copy is
// complete, undo on), NewLength (the sample store's size at the end), the peak cache.

#include "engine/EditWorker.h"

// Cut of EditStart..EditEnd. Writes LastEditPos := EditStart. Progress: 13 "Creating undo file..."
// switched to 6 "Cutting...".
class TEditThread : public TEditWorker {
protected:
    void Work() override;
};

// Copy of EditStart..EditEnd into Buffer, which the command allocated for EditEnd - EditStart bytes
// (the image's data part) and which must stay valid until the completion. Reads DocWindow->NewChannels:
// 1 whole frames, 2 one channel of a stereo sound (EditStart is then on that channel's first sample, and
// the store range read is twice the image). Changes nothing in the document. Outcome: Done, Partial
// (stopped; the image is incomplete) or Unchanged (a store error; no usable image).
class TCopyThread : public TEditWorker {
public:
    explicit TCopyThread(char* Buffer)
        : FBuffer(Buffer)
    {
    }

protected:
    void Work() override;
    void Finish() override {}

private:
    char* FBuffer;
};

// Keeps only EditStart..EditEnd. The undo copy is the head followed by the tail. Progress: 13 switched
// to 5 "Cropping...". The completion takes the length from NewLength (EditEnd - EditStart when Done).
class TCropThread : public TEditWorker {
protected:
    void Work() override;
};

// Replaces EditStart..EditEnd by the clipboard image's data, converting channels. Reads ClipboardStream
// (positioned at the image's first data byte), NewLength (its data size, limited to the bytes present),
// NewChannels (the image's channel count), ChannelCount and PasteConversion (0 left, 1 right, 2 mix or
// both). Writes UndoInsertLength := the bytes the paste occupies (undo on) and LastEditPos := EditStart
// + that length, once the sound has its new layout; the pasted bytes are then written, and a cancel
// there ends the paste as Partial. Progress: 13 switched to 2 "Pasting data...".
class TPasteThread : public TEditWorker {
protected:
    void Work() override;
};

// Pastes the image into the segment EditStart..EditEnd, fitted to its length; what the image leaves of
// the segment is silenced in the channels the paste writes. Reads as TPasteThread, and LinkedChannels.
// Writes LastEditPos := the end of the pasted data. The sound's length does not change. Progress: 13
// switched to 2.
class TPasteSegmentThread : public TEditWorker {
protected:
    void Work() override;
};

// The image's data becomes the whole sound, as it is. Reads ClipboardStream, NewLength, NewChannels and
// FileLoaded (the undo copy of EditStart..EditEnd, the whole previous sound, is made only for an open
// document). Writes LastEditPos := EditStart + the bytes written. A cancel while the data is written
// leaves the part written as the new sound (Partial). The peak cache it leaves is the new sound's, for
// NewChannels channels, which the completion makes the document's. Progress: 13 switched to 2.
class TPasteToNewThread : public TEditWorker {
protected:
    void Work() override;
};
