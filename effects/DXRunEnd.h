#pragma once
// The document's side of the end of a DirectX processing run, for the main window's completion of
// TDXProcThread (main thread, after the thread has ended): PluginOutputStream and its file go; when the
// thread wrote the output back, the document's rate becomes the effect's output rate; the effect is
// released and torn down (also after a failed run, so the next run starts from a fresh graph); without
// undo the run's scratch store and its file go. The sound's length and format are those the thread
// left: it changes them only when its write-back ran.

class TDLib;
class TFileAndMemoryStream;

// WroteBack: TDXProcThread::WroteBack() of the run. False when the effect was given up at its release
// (see ReleaseDXEffect); everything else has been done then too.
bool EndDXRunDocument(bool WroteBack);

// The switch-off and clean-up of the effect set up in Library (its graph stopped and its connections
// broken), on a thread of their own where a plug-in that does not return from them can be given up.
// True when they returned; false when the effect was given up (Library is disabled then), and its
// graph must stay as it is.
bool ReleaseDXEffect(TDLib& Library);

// Frees a run's temporary file store and its file, and clears the pointer.
void FreeRunStore(TFileAndMemoryStream*& Store);
