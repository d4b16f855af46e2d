#pragma once
// What the batch transfer learns of a file before it lists, plays or sends it. Any thread.

#include "engine/SoundFileLayout.h"

#include <QString>

enum class TBatchFileKind {
    Missing,     // no such file
    Unreadable,  // not a WAV or AIFF file the parser can follow
    Unsupported, // readable, but not PCM the document can hold (8 or 16 bits, 1 or 2 channels)
    Loadable,    // PCM the document can hold
};

struct TBatchFile {
    TBatchFileKind Kind = TBatchFileKind::Missing;
    TSoundFileLayout Layout;  // valid unless Missing or Unreadable
};

TBatchFile ProbeBatchFile(const QString& Name);

// A file the batch may send: 16-bit PCM of 1 or 2 channels holding at least one whole frame.
bool IsSendableBatchFile(const TBatchFile& File);

// The bytes of one channel of the file's whole frames (the block length a send is given).
quint32 BatchChannelBytes(const TBatchFile& File);
