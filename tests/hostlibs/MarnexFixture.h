#pragma once
// Loads libMarnex.so for one test, as the programs do (by path, binding its exports by name), with
// the test filter server registered in the test's own registry and no LADSPA plug-ins unless a test
// names a folder. The library is unloaded (and must really go) when the test ends, so every test
// starts from the library's empty state.

#include "hostlibs/marnex/MarnexInterface.h"
#include "tests/peers/dshow/TestFilters.h"
#include "tests/support/TestFilterServer.h"

#include "platform/dshow/ComBase.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <gtest/gtest.h>

#include <mutex>

struct TMarnexExports {
#define MARNEX_EXPORT(Name) decltype(&::Name) Name = nullptr;
    MARNEX_EXPORT(Connect)
    MARNEX_EXPORT(Deliver)
    MARNEX_EXPORT(Disconnect)
    MARNEX_EXPORT(GetBlockAlign)
    MARNEX_EXPORT(GetBufferSize)
    MARNEX_EXPORT(GetCLSID)
    MARNEX_EXPORT(GetDevBuf)
    MARNEX_EXPORT(GetHelpFile)
    MARNEX_EXPORT(GetInternalPresetName)
    MARNEX_EXPORT(GetNextPlugInName)
    MARNEX_EXPORT(GetNumInternalPresets)
    MARNEX_EXPORT(GetNumOutChans)
    MARNEX_EXPORT(GetNumPages)
    MARNEX_EXPORT(GetNumPlugs)
    MARNEX_EXPORT(GetOutRate)
    MARNEX_EXPORT(GetSheetSizeX)
    MARNEX_EXPORT(GetSheetSizeY)
    MARNEX_EXPORT(GetTabName)
    MARNEX_EXPORT(InitPlugins)
    MARNEX_EXPORT(KillFilter)
    MARNEX_EXPORT(KillPage)
    MARNEX_EXPORT(LoadPersistData)
    MARNEX_EXPORT(ReConnectSink)
    MARNEX_EXPORT(Repaint)
    MARNEX_EXPORT(SavePersistData)
    MARNEX_EXPORT(SetCallback)
    MARNEX_EXPORT(SetInternalPreset)
    MARNEX_EXPORT(SetOrig)
    MARNEX_EXPORT(SetPath)
    MARNEX_EXPORT(SetSampleParams)
    MARNEX_EXPORT(SetupFilter)
    MARNEX_EXPORT(ShowPage)
    MARNEX_EXPORT(StartGraph)
    MARNEX_EXPORT(StopGraph)
#undef MARNEX_EXPORT
};

class MarnexTest : public testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // Lists these LADSPA libraries and no others (before the library lists its effects); a name
    // without a '/' is a file of Debian's LADSPA folder. False (and the test failed) when one is missing.
    static bool UseLadspaLibraries(const QStringList& Libraries);
    // An extra registration of Class as an audio effect named Name, served by the test filter server.
    static void RegisterEffect(const plat::CLSID& Class, const QString& Name, plat::DWORD Merit = 0x600000);
    // The class id text of a test filter kind.
    static QString ClassText(std::uint8_t Kind);

    // InitPlugins (expected to answer 0) and the names listed.
    QStringList ListEffects();
    QString NameAt(int Index) const;
    // The list index of the first effect named Name; fails the test when there is none.
    int IndexOf(const QString& Name) const;
    // SetCallback, SetSampleParams(16, Rate, Channels), SetupFilter of the effect named Name.
    std::int32_t SetUpEffect(const QString& Name, std::uint16_t Channels, std::uint32_t Rate = 44100, void* Parent = nullptr);
    // Connect, StartGraph, Pcm in blocks of at most BlockBytes, StopGraph, Disconnect; what the callback
    // received. A failure fails the test.
    QByteArray Process(const QByteArray& Pcm, int BlockBytes = 4096);

    // What the data callback has received so far; cleared by TakeReceived.
    static QByteArray TakeReceived();
    static int CallbackCount();

    TMarnexExports Mx;
    // TestFiltersLog of the test filter server.
    ::TestFiltersLogProc FiltersLog = nullptr;

private:
    static std::int16_t Collect(void* Data, std::int32_t Count);

    void* FLibrary = nullptr;
    TTestFilterServer FServer;
};

// 16-bit little-endian samples.
QByteArray Pcm16(const std::vector<int>& Samples);
std::vector<int> Samples16(const QByteArray& Pcm);
