#pragma once
// The main window's side of the sampler dialogs (sampler/ui/SamplerHost.h): it holds the links the
// drivers use (the drivers, MidiInput1, MidiOutput1, status panel 1 and the segment reader) and answers
// the dialogs through MainForm. Made by the main window's creation as its child and installed as
// SamplerHost until it goes. Main thread only.

#include "sampler/ui/SamplerHost.h"

#include <QObject>

class TMainForm;

// Makes the host for Window, owned by Window, and installs it.
void InstallMainSamplerHost(TMainForm& Window);
