// TDLib: loading libMarnex.so, binding its exports, and what a missing library or export does.

#include "effects/DirectXLibrary.h"

#include "tests/support/ScriptedMessages.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <dlfcn.h>

namespace {

// The fixture only clears the library path after each test, so one test's path never carries over
// into the next.
class DirectXLibrary : public testing::Test {
protected:
    void TearDown() override { TDLib::SetLibraryPath(QString()); }
};

TEST_F(DirectXLibrary, BindsTheThirtyTwoExports)
{
    // With the complete library, construction binds every export and leaves Disabled false.
    TDLib::SetLibraryPath(QStringLiteral(MARNEX_LIBRARY));
    TDLib Library(nullptr);
    EXPECT_FALSE(Library.Disabled);
    ASSERT_TRUE(Library.ModuleHandle);
    // Each entry is a bound function pointer. A null entry fails with its index, and the size
    // check below keeps the list at 32 entries.
    const void* Entries[] = {
        reinterpret_cast<void*>(Library.Connect), reinterpret_cast<void*>(Library.Disconnect),
        reinterpret_cast<void*>(Library.StartGraph), reinterpret_cast<void*>(Library.StopGraph),
        reinterpret_cast<void*>(Library.GetOutRate), reinterpret_cast<void*>(Library.GetNumOutChans),
        reinterpret_cast<void*>(Library.SetPath), reinterpret_cast<void*>(Library.GetCLSID),
        reinterpret_cast<void*>(Library.SetCallback), reinterpret_cast<void*>(Library.KillPage),
        reinterpret_cast<void*>(Library.LoadPersistData), reinterpret_cast<void*>(Library.SavePersistData),
        reinterpret_cast<void*>(Library.Repaint), reinterpret_cast<void*>(Library.SetOrig),
        reinterpret_cast<void*>(Library.Deliver), reinterpret_cast<void*>(Library.ReConnectSink),
        reinterpret_cast<void*>(Library.GetBufferSize), reinterpret_cast<void*>(Library.GetTabName),
        reinterpret_cast<void*>(Library.GetSheetSizeX), reinterpret_cast<void*>(Library.GetSheetSizeY),
        reinterpret_cast<void*>(Library.SetupFilter), reinterpret_cast<void*>(Library.GetDevBuf),
        reinterpret_cast<void*>(Library.KillFilter), reinterpret_cast<void*>(Library.GetNumPages),
        reinterpret_cast<void*>(Library.ShowPage), reinterpret_cast<void*>(Library.SetSampleParams),
        reinterpret_cast<void*>(Library.InitPlugins), reinterpret_cast<void*>(Library.GetNextPlugInName),
        reinterpret_cast<void*>(Library.GetNumPlugs), reinterpret_cast<void*>(Library.GetNumInternalPresets),
        reinterpret_cast<void*>(Library.GetInternalPresetName), reinterpret_cast<void*>(Library.SetInternalPreset),
    };
    for (std::size_t I = 0; I < std::size(Entries); ++I)
        EXPECT_TRUE(Entries[I]) << "entry " << I;
    EXPECT_EQ(std::size(Entries), 32u);
    // InitPlugins has not been called at this point; the test expects an empty effect list and a
    // zero result from Repaint.
    EXPECT_EQ(Library.GetNumPlugs(), 0);
    EXPECT_EQ(Library.Repaint(), 0);
}

TEST_F(DirectXLibrary, AMissingLibraryIsReportedOnceAndDisablesTheEffects)
{
    // This path lies in the test folder, where no library exists.
    TDLib::SetLibraryPath(TestDir() + QStringLiteral("/libMarnex.so"));
    ScriptedMessages Boxes;
    // The box is scripted before construction because the constructor is what shows it. Its text
    // names a fixed file, not the path set above.
    Boxes.Expect(QStringLiteral("The DirectX support dll (Marnex.dll) could not be found.\r\n\r\nDirectX plugins will be unavailable."),
                 plat::mtError, plat::mbOK, plat::mrOk);
    TDLib Library(nullptr);
    EXPECT_TRUE(Library.Disabled);
    // With no module loaded, nothing is bound; InitPlugins stays null as well.
    EXPECT_EQ(Library.ModuleHandle, nullptr);
    EXPECT_EQ(Library.InitPlugins, nullptr);
}

TEST_F(DirectXLibrary, AMissingExportEndsTheBindingAndKeepsTheLibraryLoaded)
{
    TDLib::SetLibraryPath(QStringLiteral(INCOMPLETE_MARNEX));
    ScriptedMessages Boxes;
    Boxes.Expect(QStringLiteral("An error occurred while loading the Marnex.dll library.\r\n\r\nDirectX plugins will be unavailable."),
                 plat::mtError, plat::mbOK, plat::mrOk);
    TDLib Library(nullptr);
    Boxes.VerifyAllShown();
    EXPECT_TRUE(Library.Disabled);
    ASSERT_TRUE(Library.ModuleHandle);
    // Binding stops at the first missing export. The exports bound before it keep their pointers,
    // SetInternalPreset stays null, and the module is not closed.
    EXPECT_TRUE(Library.InitPlugins) << "names bound before the missing one stay bound";
    EXPECT_TRUE(Library.GetInternalPresetName);
    EXPECT_EQ(Library.SetInternalPreset, nullptr);
    // dlopen with RTLD_NOLOAD returns a handle only if the library is already loaded, which shows
    // the failed binding kept it. The call adds a reference, which the dlclose below releases.
    EXPECT_TRUE(dlopen(INCOMPLETE_MARNEX, RTLD_NOW | RTLD_NOLOAD));
    dlclose(Library.ModuleHandle);  // the RTLD_NOLOAD reference

    try {
        // BindExport throws EHandInvalid for a name that the library does not export. Unlike the
        // box, the exception's message names the missing export.
        Library.BindExport("NoSuchExport");
        ADD_FAILURE() << "no exception";
    } catch (const EHandInvalid& Error) {
        EXPECT_EQ(Error.Message(),
                  QStringLiteral("An error occured while loading the Marnex.dll library.\r\n\r\nThe exported function NoSuchExport could not be found."));
    }
}

}  // namespace
