/*
 * Checks that a benchmark's temporary folder exists, reporting on standard error otherwise.
 */
#include "bench/support/BenchFolder.h"

#include <cstdio>

namespace bench {

bool FolderReady(const QTemporaryDir& Folder)
{
    if (!Folder.isValid())
        std::fprintf(stderr, "cannot make a temporary folder\n");
    return Folder.isValid();
}

}  // namespace bench
