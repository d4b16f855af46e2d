#pragma once
// Shared pieces of the tests that load and save files.

#include "tests/support/TestSupport.h"

#include <QString>

// A file of the current test's folder.
inline QString TestPath(const QString& Name)
{
    return TestDir() + QLatin1Char('/') + Name;
}

// Starts Thread (not freeing itself) and waits on the main thread until its completion has run; the
// main-thread steps it asks for run meanwhile.
template <class TWorker>
void RunToEnd(TWorker& Thread)
{
    Thread.Start();
    Thread.WaitFor();
}
