#pragma once
// Copies between two open files in large pieces through one buffer of the calling thread: a store
// filled from a sound file, a store copied into another, a store written out as a sound file. Large
// writes let the page cache keep the bytes in large pieces, which later reads, copies and the writing
// to the disk take much faster than the page-sized pieces an in-kernel copy leaves.

#include "platform/streams/Streams.h"

#include <QtGlobal>

// The descriptor of Stream's file when it is a file stream or a file-backed store (of those classes
// themselves, not of a class derived from them); -1 otherwise.
int FileHandleOf(plat::TStream* Stream);

// Copies Count bytes of the file In from InOffset to the file Out at OutOffset; neither descriptor's
// position moves, and the target grows as needed. Returns the bytes copied: fewer than Count when a
// read or write stopped short (the end of In, an error), or 0 when the copy would take Out past the
// 2 GiB that its stream holds. The caller copies the rest its own way, and meets any real error of the
// files there.
qint64 CopyFileRange(int In, qint64 InOffset, int Out, qint64 OutOffset, qint64 Count);

// The same between the positions of two streams, moving each position past the bytes copied; 0 when
// either is not a file.
qint64 CopyStreamRange(plat::TStream& Source, plat::TStream& Target, qint64 Count);
