#pragma once
// The check every open path runs on a sound file before it loads it. Main thread.

#include <QString>

// The probed file has no write permission for this process (set by ProbeWaveFile).
extern bool FileReadOnly;

enum TProbeResult {
    prAcceptable = 0,   // 8- or 16-bit PCM, mono or stereo
    prUnsupported = 1,  // missing, or not 8- or 16-bit PCM
    prUnreadable = 2,   // cannot be parsed: a name ending in ".wav" as RIFF "WAVE", any other as AIFF
};

// Probes Name. While the Open Waveform dialog is showing, its "Format:" and "Size:" read-outs get the
// file's rate, bits, channels and data size (also for a file the program cannot load).
TProbeResult ProbeWaveFile(const QString& Name);
