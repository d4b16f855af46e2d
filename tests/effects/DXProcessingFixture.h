#pragma once
// A DirectX processing run without the window: libMarnex.so bound through TDLib, the test filter
// server registered, three of Debian's LADSPA plug-ins listed (amplifier, inverter, splitter) and the
// hostile test plug-ins, and the steps of the main window's command and completion that set the run
// up and end it around TDXProcThread.

#include "effects/DirectXLibrary.h"
#include "tests/effects/PlugInDocument.h"
#include "tests/support/TestFilterServer.h"

#include <functional>
#include <memory>

class DXProcessingTest : public PlugInDocumentTest {
protected:
    void SetUp() override;
    void TearDown() override;

    // The list index of the effect Name; fails the test when there is none.
    int IndexOf(const QString& Name);
    // SetCallback, SetSampleParams (the document's rate, PlugInChannels from the channel mode) and
    // SetupFilter of Name; true when the set-up succeeded.
    bool SetUpEffect(const QString& Name);

    struct TRun {
        bool WroteBack = false;
        bool PlugInError = false;
        bool CancelRequested = false;
    };
    // The command's steps before the worker: Start..End (bytes) with NewChannels from the channel
    // mode, undo off, the scratch and output stores made; the run begun.
    void BeginProcess(qint32 Start, qint32 End);
    // Processes Start..End (bytes) of the effect set up last (BeginProcess) and ends the run as the
    // completion does (the document side).
    TRun Process(qint32 Start, qint32 End);
    // SetUpEffect and Process.
    TRun Process(const QString& Name, qint32 Start, qint32 End);

    std::unique_ptr<TDLib> Library;

private:
    TTestFilterServer FServer;
};
