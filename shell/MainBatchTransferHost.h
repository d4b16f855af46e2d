#pragma once
// The main window's side of the batch transfer's file commands (sampler/ui/BatchTransferHost.h): the
// open dialog, the save question and load through MainForm, and a wave device of its own on the
// main window's output device for auditions. Made by the main window's creation as its child and
// installed as BatchTransferHost until it goes. Main thread only.

class TMainForm;

// Makes the host for Window, owned by Window, and installs it.
void InstallMainBatchTransferHost(TMainForm& Window);
