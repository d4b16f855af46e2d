#pragma once
// The temporary folder that holds a benchmark's files while it runs.

#include <QTemporaryDir>

namespace bench {

// True when Folder was made; otherwise says so on standard error, and the benchmark gives up.
bool FolderReady(const QTemporaryDir& Folder);

}  // namespace bench
