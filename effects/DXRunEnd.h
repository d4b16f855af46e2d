#pragma once
// The document's side of the end of a DirectX processing run, for the main window's completion of
// TDXProcThread (main thread, after the thread has ended): PluginOutputStream and its file go; when the
// thread wrote the output back, the document's rate becomes the effect's output rate; the effect is
// torn down (also after a failed run, so the next run starts from a fresh graph); without undo the
// run's scratch store and its file go. The sound's length and format are those the thread left: it
// changes them only when its write-back ran.

// WroteBack: TDXProcThread::WroteBack() of the run.
void EndDXRunDocument(bool WroteBack);

// Frees a run's temporary file store and its file, and clears the pointer.
class TFileAndMemoryStream;
void FreeRunStore(TFileAndMemoryStream*& Store);
