/*
 * A fixture that loads the DirectShow test filter server and libMarnex.so for every test, then
 * binds each export into Mx by name. It provides helpers to register effects through
 * IFilterMapper2, list them, set one up and push PCM through it. Output from the library arrives
 * through Collect into a file-local byte buffer guarded by a mutex, and TakeReceived drains that
 * buffer. Process follows a fixed order: Connect, StartGraph, then GetDevBuf and Deliver per
 * block, then StopGraph and Disconnect. TearDown kills the page and the filter before unloading,
 * and Pcm16 and Samples16 convert between ints and little-endian 16-bit samples.
 */
#include "tests/hostlibs/MarnexFixture.h"

#include "platform/dshow/ComRuntime.h"
#include "platform/dshow/FilterMapper.h"
#include "platform/dshow/Guid.h"
#include "tests/support/LadspaPlugIns.h"
#include "tests/support/TestSupport.h"

#include <QDir>
#include <QFile>

#include <dlfcn.h>

using namespace plat;

namespace {

// All access to Received and Callbacks from Collect, TakeReceived, CallbackCount and SetUp goes
// through this lock.
std::mutex ReceivedLock;
QByteArray Received;
int Callbacks = 0;

}  // namespace

void MarnexTest::SetUp()
{
    // Each test starts from an empty set of LADSPA libraries, so a previous test's choice does not
    // carry over.
    UseLadspaLibraries({});
    {
        const std::lock_guard<std::mutex> Guard(ReceivedLock);
        Received.clear();
        Callbacks = 0;
    }
    // Load answers an error text, which is empty on success.
    const QString ServerError = FServer.Load(DSHOW_TEST_FILTERS);
    ASSERT_TRUE(ServerError.isEmpty()) << ServerError.toStdString();
    FiltersLog = FServer.FiltersLog();
    ASSERT_TRUE(FiltersLog);
    // The server stays loaded from one test to the next: each test counts only its own samples.
    ASSERT_TRUE(FServer.ClearLog());

    // The library is opened afresh for each test and must be fully unloaded in TearDown, so its
    // state does not leak between tests.
    FLibrary = dlopen(MARNEX_LIBRARY, RTLD_NOW | RTLD_LOCAL);
    ASSERT_TRUE(FLibrary) << dlerror();
// ASSERT_TRUE leaves SetUp at the first missing export, so later members may stay null; TearDown
// checks for this.
#define MARNEX_BIND(Name)                                                                         \
    Mx.Name = reinterpret_cast<decltype(Mx.Name)>(dlsym(FLibrary, #Name));                        \
    ASSERT_TRUE(Mx.Name) << #Name;
    MARNEX_BIND(Connect)
    MARNEX_BIND(Deliver)
    MARNEX_BIND(Disconnect)
    MARNEX_BIND(GetBlockAlign)
    MARNEX_BIND(GetBufferSize)
    MARNEX_BIND(GetCLSID)
    MARNEX_BIND(GetDevBuf)
    MARNEX_BIND(GetHelpFile)
    MARNEX_BIND(GetInternalPresetName)
    MARNEX_BIND(GetNextPlugInName)
    MARNEX_BIND(GetNumInternalPresets)
    MARNEX_BIND(GetNumOutChans)
    MARNEX_BIND(GetNumPages)
    MARNEX_BIND(GetNumPlugs)
    MARNEX_BIND(GetOutRate)
    MARNEX_BIND(GetSheetSizeX)
    MARNEX_BIND(GetSheetSizeY)
    MARNEX_BIND(GetTabName)
    MARNEX_BIND(InitPlugins)
    MARNEX_BIND(KillFilter)
    MARNEX_BIND(KillPage)
    MARNEX_BIND(LoadPersistData)
    MARNEX_BIND(ReConnectSink)
    MARNEX_BIND(Repaint)
    MARNEX_BIND(SavePersistData)
    MARNEX_BIND(SetCallback)
    MARNEX_BIND(SetInternalPreset)
    MARNEX_BIND(SetOrig)
    MARNEX_BIND(SetPath)
    MARNEX_BIND(SetSampleParams)
    MARNEX_BIND(SetupFilter)
    MARNEX_BIND(ShowPage)
    MARNEX_BIND(StartGraph)
    MARNEX_BIND(StopGraph)
#undef MARNEX_BIND
}

void MarnexTest::TearDown()
{
    // TearDown also runs after a failed SetUp, hence the null checks before each call.
    if (FLibrary) {
        if (Mx.KillPage)
            Mx.KillPage();
        if (Mx.KillFilter)
            Mx.KillFilter();
        dlclose(FLibrary);
        // RTLD_NOLOAD only answers a handle for a library that is already loaded, so nullptr shows
        // that dlclose really unloaded it.
        EXPECT_EQ(dlopen(MARNEX_LIBRARY, RTLD_NOW | RTLD_NOLOAD), nullptr) << "the library stays loaded";
    }
    FServer.Unload();
}

bool MarnexTest::UseLadspaLibraries(const QStringList& Libraries)
{
    return UseLadspaPlugIns(TestDir() + QStringLiteral("/ladspa"), Libraries);
}

void MarnexTest::RegisterEffect(const CLSID& Class, const QString& Name, DWORD Merit)
{
    ASSERT_TRUE(RegisterInprocServer(Class, QStringLiteral(DSHOW_TEST_FILTERS), Name));
    ComPtr<IFilterMapper2> Mapper;
    ASSERT_EQ(CreateFilterMapper(IID_IFilterMapper2, Mapper.ReceiveVoid()), S_OK);
    static const GUID Major = MEDIATYPE_Audio;
    static const GUID Minor = MEDIASUBTYPE_PCM;
    const REGPINTYPES Types{&Major, &Minor};
    // Two pins, an input with flags 0 and an output, each accepting audio of PCM subtype; the
    // mapper entry carries the given merit.
    const REGFILTERPINS2 Pins[2] = {{0, 1, 1, &Types, 0, nullptr, nullptr}, {REG_PINFLAG_B_OUTPUT, 1, 1, &Types, 0, nullptr, nullptr}};
    const REGFILTER2 Registration{2, Merit, 2, Pins};
    ASSERT_EQ(Mapper->RegisterFilter(Class, reinterpret_cast<LPCOLESTR>(Name.utf16()), nullptr, nullptr, nullptr, &Registration), S_OK);
}

QString MarnexTest::ClassText(std::uint8_t Kind)
{
    return GuidToString(testfilters::FilterClass(Kind));
}

QStringList MarnexTest::ListEffects()
{
    // InitPlugins is called again on every listing, so registrations made since the last call are
    // picked up.
    EXPECT_EQ(Mx.InitPlugins(), 0);
    QStringList Names;
    for (int I = 0; I < Mx.GetNumPlugs(); ++I)
        Names << NameAt(I);
    return Names;
}

QString MarnexTest::NameAt(int Index) const
{
    return QString::fromUtf16(Mx.GetNextPlugInName(std::uint16_t(Index)));
}

// Answers the first index carrying the name; when the name is absent it records a failure and
// falls back to 0 so the test can go on.
int MarnexTest::IndexOf(const QString& Name) const
{
    for (int I = 0; I < Mx.GetNumPlugs(); ++I) {
        if (NameAt(I) == Name)
            return I;
    }
    ADD_FAILURE() << "no effect named " << Name.toStdString();
    return 0;
}

std::int32_t MarnexTest::SetUpEffect(const QString& Name, std::uint16_t Channels, std::uint32_t Rate, void* Parent)
{
    // The callback and sample format are set before SetupFilter, with the depth fixed at 16 bits.
    Mx.SetCallback(Collect);
    Mx.SetSampleParams(16, Rate, Channels);
    return Mx.SetupFilter(std::uint16_t(IndexOf(Name)), Parent);
}

QByteArray MarnexTest::Process(const QByteArray& Pcm, int BlockBytes)
{
    // Discards anything collected earlier, so only this run's output is returned.
    TakeReceived();
    EXPECT_GE(Mx.Connect(), 0);
    EXPECT_GE(Mx.StartGraph(), 0);
    for (int Offset = 0; Offset < Pcm.size();) {
        auto* Buffer = static_cast<char*>(Mx.GetDevBuf());
        if (!Buffer) {
            ADD_FAILURE() << "no delivery buffer";
            break;
        }
        // For 10000 bytes, blocks of 4096 and an 8192-byte buffer, this delivers 4096, 4096 and
        // then 1808; the buffer size caps each block.
        const int Bytes = std::min({BlockBytes, int(Mx.GetBufferSize()), int(Pcm.size()) - Offset});
        std::memcpy(Buffer, Pcm.constData() + Offset, std::size_t(Bytes));
        EXPECT_EQ(Mx.Deliver(std::uint16_t(Bytes)), 0);
        Offset += Bytes;
    }
    EXPECT_GE(Mx.StopGraph(), 0);
    EXPECT_GE(Mx.Disconnect(), 0);
    return TakeReceived();
}

QByteArray MarnexTest::TakeReceived()
{
    const std::lock_guard<std::mutex> Guard(ReceivedLock);
    // Hands over the bytes and leaves an empty buffer in a single step under the lock.
    return std::exchange(Received, QByteArray());
}

int MarnexTest::CallbackCount()
{
    const std::lock_guard<std::mutex> Guard(ReceivedLock);
    return Callbacks;
}

std::int16_t MarnexTest::Collect(void* Data, std::int32_t Count)
{
    const std::lock_guard<std::mutex> Guard(ReceivedLock);
    Received.append(static_cast<const char*>(Data), Count);
    ++Callbacks;
    return 0;
}

QByteArray Pcm16(const std::vector<int>& Samples)
{
    QByteArray Bytes;
    for (int Sample : Samples) {
        // The value is cut to int16 and written low byte first: -2 becomes 0xFFFE, giving the
        // bytes FE FF.
        const auto V = std::uint16_t(std::int16_t(Sample));
        Bytes += char(V & 0xFF);
        Bytes += char(V >> 8);
    }
    return Bytes;
}

std::vector<int> Samples16(const QByteArray& Pcm)
{
    std::vector<int> Samples;
    // Reassembles pairs low byte first and sign-extends through int16, so FE FF gives -2; an odd
    // trailing byte is ignored.
    for (qsizetype I = 0; I + 1 < Pcm.size(); I += 2)
        Samples.push_back(std::int16_t(std::uint16_t(std::uint8_t(Pcm[I]) | (std::uint8_t(Pcm[I + 1]) << 8))));
    return Samples;
}
