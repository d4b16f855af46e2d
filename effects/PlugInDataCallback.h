#pragma once
// The DirectX library's data callback and the dry-block player of the preview.
//
// PlugInDataCallback runs on the delivering thread or on the effect's streaming thread, one call at a
// time. During a preview (PlugInRun.PreviewRunning) it plays the processed block on the dialog's
// streaming output (or, with Bypass ticked, the dry copy of the block); otherwise it appends the block
// to PluginOutputStream and moves the gauge (0..90). It does either while it holds the run the data
// belong to (PlugInRun.DataRun, the preview's or the processing run's): every block of a preview or
// run that was given up or is over goes nowhere, and so does a block whose channel count differs from
// the count the run expects. Every exception is swallowed; the result is always 0.

#include <cstdint>

int16_t PlugInDataCallback(void* Data, int32_t Count);

// Plays Count bytes of Data on the preview output, doubling each sample into a stereo frame when the
// document is mono. Same threads as the callback.
int16_t HandlePlugInData(const void* Data, int32_t Count);
