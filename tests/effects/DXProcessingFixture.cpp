/*
 * Builds a DirectX processing fixture on top of the plug-in document. SetUp lists the LADSPA
 * plug-ins, loads the test filter server and the DirectX library, and binds that library into the
 * shared PlugInRun state; TearDown undoes these steps in reverse order. A test first calls
 * SetUpEffect, which sets the library's data callback, sample format and filter. It then calls
 * Process, which fills the window fields and makes the stores through BeginProcess, runs a
 * TDXProcThread to its end, and records the run's outcome in the thread's OnTerminate handler
 * before ending the run. Process without a name uses whichever effect was set up last.
 */
#include "tests/effects/DXProcessingFixture.h"

#include "effects/DXProcThread.h"
#include "effects/DXRunEnd.h"
#include "effects/PlugInDataCallback.h"
#include "effects/PlugInRun.h"
#include "tests/support/LadspaPlugIns.h"
#include "tests/support/TestSupport.h"

void DXProcessingTest::SetUp()
{
    PlugInDocumentTest::SetUp();
    // The plug-ins are listed before InitPlugins below builds the effect list that IndexOf
    // searches by name.
    ASSERT_TRUE(UseLadspaPlugIns(TestDir() + QStringLiteral("/ladspa"), {QStringLiteral("amp.so"), QStringLiteral("inv_1429.so"), QStringLiteral("split_1406.so"),
                                                                 QStringLiteral(LADSPA_HOSTILE_PLUGINS)}));
    const QString ServerError = FServer.Load(DSHOW_TEST_FILTERS);
    ASSERT_TRUE(ServerError.isEmpty()) << ServerError.toStdString();
    TDLib::SetLibraryPath(QStringLiteral(MARNEX_LIBRARY));
    Library = std::make_unique<TDLib>(nullptr);
    ASSERT_FALSE(Library->Disabled);
    ASSERT_EQ(Library->InitPlugins(), 0);
    PlugInRun.Library = Library.get();
    PlugInRun.PreviewRunning = false;
    PlugInRun.Bypass = false;
    PlugInRun.PreviewOutput = nullptr;
    Window->EnableUndo = false;
}

void DXProcessingTest::TearDown()
{
    // PlugInRun.Library is cleared before the filter is killed and the library freed, so the
    // shared state never points at a destroyed library.
    PlugInRun.Library = nullptr;
    if (Library)
        Library->KillFilter();
    Library.reset();
    TDLib::SetLibraryPath(QString());
    FServer.Unload();
    PlugInDocumentTest::TearDown();
}

int DXProcessingTest::IndexOf(const QString& Name)
{
    for (int I = 0; I < Library->GetNumPlugs(); ++I)
        if (QString::fromUtf16(Library->GetNextPlugInName(quint16(I))) == Name)
            return I;
    // When no name matches, the test is marked as failed but index 0 is returned, and the caller
    // goes on with the first effect.
    ADD_FAILURE() << "no effect named " << Name.toStdString();
    return 0;
}

bool DXProcessingTest::SetUpEffect(const QString& Name)
{
    // For example, stereo with mode 2 gives 1 channel and stereo with mode 3 gives 2; a mono
    // document gives 1 in every mode.
    PlugInRun.PlugInChannels = quint8(Window->ChannelMode == 3 || ChannelCount == 1 ? ChannelCount : 1);
    PlugInRun.PlugInBlockDivisor = 1;
    Library->SetCallback(PlugInDataCallback);
    Library->SetSampleParams(16, SampleRate, PlugInRun.PlugInChannels);
    // Only the low 16 bits of SetupFilter's result are checked, and zero there counts as success.
    return (Library->SetupFilter(quint16(IndexOf(Name)), nullptr) & 0xFFFF) == 0;
}

void DXProcessingTest::BeginProcess(qint32 Start, qint32 End)
{
    // A mono document always gets NewChannels 3; a stereo one takes its channel mode.
    Window->NewChannels = ChannelCount == 1 ? 3 : Window->ChannelMode;
    Window->EditStart = Start;
    Window->EditEnd = End;
    Window->CancelRequested = false;
    Window->PlugInError = false;
    PlugInRun.PlugInReadPos = Start;
    PlugInRun.PlugInRemaining = End - Start;
    PlugInRun.PlugInTotal = End - Start;
    PlugInRun.PlugInBlockBusy = false;
    EditScratchStream = MakeTempStore(TestDir(), QStringLiteral("CVDX"));
    PluginOutputStream = MakeTempStore(TestDir(), QStringLiteral("CVDX"));
    PlugInRun.BeginRun(TPlugInHost::DirectX);
}

DXProcessingTest::TRun DXProcessingTest::Process(qint32 Start, qint32 End)
{
    BeginProcess(Start, End);
    TRun Run;
    auto* Worker = new TDXProcThread;
    // The handler reads WroteBack, PlugInError and CancelRequested before EndRun and
    // EndDXRunDocument, so Run holds the values the run ended with.
    Worker->OnTerminate = [&](plat::TThread* Sender) {
        Run.WroteBack = static_cast<TDXProcThread*>(Sender)->WroteBack();
        Run.PlugInError = Window->PlugInError;
        Run.CancelRequested = Window->CancelRequested;
        PlugInRun.EndRun();
        EndDXRunDocument(Run.WroteBack);
    };
    Worker->Start();
    Worker->WaitFor();
    delete Worker;
    return Run;
}

DXProcessingTest::TRun DXProcessingTest::Process(const QString& Name, qint32 Start, qint32 End)
{
    if (!SetUpEffect(Name)) {
        ADD_FAILURE() << "set-up of " << Name.toStdString() << " failed";
        return {};
    }
    return Process(Start, End);
}
