#pragma once
// Writing a byte range of the sample store as a WAV or AIFF file with 8- or 16-bit samples, the end
// optionally lengthened with the segment reader's smoothed tail.
//
// Runs on the calling save thread while the main window is busy; reads SampleStore and the document
// format unlocked. A file is written beside its final name and renamed over it only when complete, so a
// failed save leaves any earlier file of that name as it was.

#include <QString>
#include <QtGlobal>

// Store bytes a segment of Length bytes gets when written: Length when EndPointSmoothing is 0, else the
// segment reader's smoothed output length with percentage EndPointSmoothing. The commands set
// EndPointSmoothing to 0 when the user turned smoothing off, so it alone decides.
quint32 SmoothedSegmentLength(quint32 Length);

// Writes Length store bytes from Start to FileName: AIFF when the name ends in ".aif" or ".aiff"
// (case-blind), WAV otherwise; DocWindow->OutputBits bits. ChannelSel 3 writes stereo frames; any other
// value one channel (for a stereo sound, linked or not, Start is that channel's first sample and Length
// counts its bytes alone). Kind is unused (0). Clears WriteFailed, and sets it when anything
// fails; never throws. Updates ProcessProgress while DocWindow->ProgressForm is set.
void WriteSplit(const QString& FileName, qint32 Start, qint32 Length, int ChannelSel, int Kind);

// Stored 16-bit samples (little-endian) as 8-bit bytes: round(s x 128 / 32767), clamped, the exact
// inverse of the reader's widening, so an 8-bit file survives a load and a save byte for byte;
// unsigned (+128) for WAV, two's complement (SignedBytes) for AIFF. Out receives Bytes / 2 bytes.
void NarrowSamples(const char* Samples, quint32 Bytes, bool SignedBytes, char* Out);
// The same layouts from each sample's high byte (s div 256, toward zero): 8-bit CD rips.
void HighBytesOfSamples(const char* Samples, quint32 Bytes, bool SignedBytes, char* Out);
