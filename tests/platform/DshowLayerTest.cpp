// The DirectShow layer's own pieces: GUID texts, the memory allocator, the registration byte layout,
// the filter mapper with its property bags, and the memory streams of presets.

#include "platform/dshow/ComRuntime.h"
#include "platform/dshow/FilterMapper.h"
#include "platform/dshow/FilterRegistration.h"
#include "platform/dshow/Guid.h"
#include "platform/dshow/HGlobalStream.h"
#include "platform/dshow/MemAllocator.h"
#include "platform/registry/Registry.h"
#include "tests/support/TestSupport.h"

#include <QFile>

#include <gtest/gtest.h>

#include <chrono>
#include <future>

using namespace plat;

namespace {

TEST(DshowGuid, RegistryFormRoundTripsAndRejectsEverythingElse)
{
    const GUID Audio = MEDIATYPE_Audio;
    // GuidToString writes upper-case hex inside braces, the registry form.
    EXPECT_EQ(GuidToString(Audio), QStringLiteral("{73647561-0000-0010-8000-00AA00389B71}"));
    GUID Parsed;
    // Parsing accepts lower-case hex as well.
    ASSERT_TRUE(StringToGuid(QStringLiteral("{73647561-0000-0010-8000-00aa00389b71}"), Parsed));
    EXPECT_TRUE(IsEqualGUID(Parsed, Audio));

    // Rejected forms: no braces, one digit short, a '+' in place of a '-', a digit that is not
    // hex, one digit too many, and the empty string.
    for (const char* Bad : {"73647561-0000-0010-8000-00AA00389B71", "{73647561-0000-0010-8000-00AA00389B7}",
                            "{73647561-0000-0010-8000+00AA00389B71}", "{73647561-0000-0010-8000-00AA00389B7G}",
                            "{73647561-0000-0010-8000-00AA00389B711}", ""}) {
        EXPECT_FALSE(StringToGuid(QString::fromLatin1(Bad), Parsed)) << Bad;
        // A failed parse also sets Parsed to GUID_NULL, so no value from the earlier successful
        // parse is left behind.
        EXPECT_TRUE(IsEqualGUID(Parsed, GUID_NULL)) << Bad;
    }
}

TEST(DshowGuid, NameBasedGuidsFollowTheStandard)
{
    // The DNS name space and the example of RFC 4122's version 5.
    const GUID Dns = {0x6BA7B810, 0x9DAD, 0x11D1, {0x80, 0xB4, 0x00, 0xC0, 0x4F, 0xD4, 0x30, 0xC8}};
    // Hashing the name under the name-space GUID must give exactly this version 5 value.
    EXPECT_EQ(GuidToString(NameBasedGuid(Dns, "www.example.com")), QStringLiteral("{2ED6657D-E927-568B-95E1-2665A8AEA6A2}"));
}

TEST(DshowAllocator, AWaitForABufferEndsWhenTheAllocatorIsDecommitted)
{
    ComPtr<IMemAllocator> Allocator;
    ASSERT_EQ(CreateMemAllocator(IID_IMemAllocator, Allocator.ReceiveVoid()), S_OK);
    // The fields are buffer count, buffer size, alignment and prefix, so this asks for one 64-byte
    // buffer with alignment 1 and no prefix.
    ALLOCATOR_PROPERTIES Request{1, 64, 1, 0}, Actual;
    ASSERT_EQ(Allocator->SetProperties(&Request, &Actual), S_OK);
    IMediaSample* Sample = nullptr;
    // Buffers are handed out only after Commit.
    EXPECT_EQ(Allocator->GetBuffer(&Sample, nullptr, nullptr, 0), VFW_E_NOT_COMMITTED);
    ASSERT_EQ(Allocator->Commit(), S_OK);
    ASSERT_EQ(Allocator->GetBuffer(&Sample, nullptr, nullptr, 0), S_OK);
    EXPECT_EQ(Sample->GetSize(), 64);
    // The data length may not exceed the buffer's 64 bytes.
    EXPECT_EQ(Sample->SetActualDataLength(65), VFW_E_BUFFER_OVERFLOW);

    // The pool of one is out: a second request waits until the decommit wakes it.
    auto Waiter = std::async(std::launch::async, [&] {
        IMediaSample* Second = nullptr;
        return Allocator->GetBuffer(&Second, nullptr, nullptr, 0);
    });
    // Timing out after 100 ms shows that the second request is waiting, not failed.
    EXPECT_EQ(Waiter.wait_for(std::chrono::milliseconds(100)), std::future_status::timeout);
    Allocator->Decommit();
    // The wait has a limit, so a wake that never comes fails the test instead of hanging it.
    ASSERT_EQ(Waiter.wait_for(std::chrono::seconds(5)), std::future_status::ready);
    EXPECT_EQ(Waiter.get(), VFW_E_NOT_COMMITTED);
    // The outstanding buffer comes back after the decommit and is freed (the sanitizer sees a leak
    // or a use after free otherwise).
    Sample->Release();
}

TEST(DshowRegistration, FilterDataRoundTripsAndTruncationsAreRefused)
{
    TFilterRegistration Registration;
    Registration.Merit = 0x600001;
    TRegisteredPin In;
    In.Instances = 1;
    In.Types = {{MEDIATYPE_Audio, MEDIASUBTYPE_PCM}, {MEDIATYPE_Audio, GUID_NULL}};
    TRegisteredPin Out;
    Out.Flags = REG_PINFLAG_B_OUTPUT;
    Out.Category = CLSID_LegacyAmFilterCategory;
    Registration.Pins = {In, Out};

    const QByteArray Bytes = EncodeFilterData(Registration);
    TFilterRegistration Decoded;
    ASSERT_TRUE(DecodeFilterData(Bytes, Decoded));
    // Re-encoding the decoded registration must give the same bytes, so nothing is lost or
    // reordered in either direction.
    EXPECT_EQ(EncodeFilterData(Decoded), Bytes);
    EXPECT_EQ(Decoded.Merit, 0x600001u);
    ASSERT_EQ(Decoded.Pins.size(), 2u);
    EXPECT_TRUE(IsEqualGUID(Decoded.Pins[0].Types[0].Minor, MEDIASUBTYPE_PCM));
    EXPECT_TRUE(Decoded.Pins[1].Category.has_value());

    // Every prefix shorter than the full data is refused, from empty up to one byte short, and so
    // is the data with one extra trailing byte.
    for (qsizetype Cut = 0; Cut < Bytes.size(); ++Cut)
        EXPECT_FALSE(DecodeFilterData(Bytes.left(Cut), Decoded)) << Cut;
    EXPECT_FALSE(DecodeFilterData(Bytes + '\0', Decoded));
    QByteArray HugeCount = Bytes;
    // With bytes 8 and 9 set to 0xFF, the data must be refused as well.
    HugeCount[8] = char(0xFF);
    HugeCount[9] = char(0xFF);
    EXPECT_FALSE(DecodeFilterData(HugeCount, Decoded));
}

class DshowMapper : public testing::Test {
protected:
    void SetUp() override
    {
        // No LADSPA plug-ins: only the registrations made here.
        qputenv("LADSPA_PATH", QFile::encodeName(TestDir() + QStringLiteral("/none")));
        ASSERT_EQ(CreateFilterMapper(IID_IFilterMapper2, Mapper.ReceiveVoid()), S_OK);
    }

    void Register(std::uint8_t Id, const char16_t* Name, DWORD Merit, const GUID& Major, bool WithOutput = true)
    {
        // Both pins take the same single type: the given major type with the PCM subtype.
        const REGPINTYPES Types{&Major, &MEDIASUBTYPE_PCM};
        const REGFILTERPINS2 Pins[2] = {{0, 1, 1, &Types, 0, nullptr, nullptr}, {REG_PINFLAG_B_OUTPUT, 1, 1, &Types, 0, nullptr, nullptr}};
        // Uses the version 2 layout; with WithOutput false the pin count is 1, so only the first
        // pin, the input, is registered.
        const REGFILTER2 Registration{2, Merit, WithOutput ? 2u : 1u, Pins};
        ASSERT_EQ(Mapper->RegisterFilter(ClassOf(Id), Name, nullptr, nullptr, nullptr, &Registration), S_OK);
    }

    // The class ids differ only in their last byte, so the same Id finds a filter again for
    // unregistering and for its registry key.
    static CLSID ClassOf(std::uint8_t Id) { return {0x11111111, 0, 0, {0, 0, 0, 0, 0, 0, 0, Id}}; }

    // Friendly names of the audio effects the mapper finds, in its order; a name that cannot be read
    // is left out.
    QStringList AudioEffects()
    {
        const GUID Types[2] = {MEDIATYPE_Audio, GUID_NULL};
        ComPtr<IEnumMoniker> Found;
        // Asks for filters with merit of at least MERIT_DO_NOT_USE that have an input and an
        // output pin, each matching the audio major type with GUID_NULL as the subtype, which
        // matches any subtype.
        EXPECT_EQ(Mapper->EnumMatchingFilters(Found.Receive(), 0, 0, MERIT_DO_NOT_USE, 1, 1, Types, nullptr, &GUID_NULL, 0, 1, 1,
                                              Types, nullptr, &GUID_NULL),
                  S_OK);
        QStringList Names;
        for (;;) {
            ComPtr<IMoniker> Moniker;
            // Next returns something other than S_OK once no moniker is left, and that ends the
            // loop.
            if (Found->Next(1, Moniker.Receive(), nullptr) != S_OK)
                break;
            ComPtr<IPropertyBag> Bag;
            EXPECT_EQ(Moniker->BindToStorage(nullptr, nullptr, IID_IPropertyBag, Bag.ReceiveVoid()), S_OK);
            VARIANT Name;
            VariantInit(&Name);
            // Setting vt to VT_BSTR asks the bag for a string, which VariantClear frees
            // afterwards.
            Name.vt = VT_BSTR;
            if (Bag->Read(u"FriendlyName", &Name, nullptr) == S_OK)
                Names << QString::fromUtf16(Name.bstrVal);
            VariantClear(&Name);
        }
        return Names;
    }

    ComPtr<IFilterMapper2> Mapper;
};

TEST_F(DshowMapper, MatchesMeritAndPinsAndOrdersByMerit)
{
    const GUID Video = {0x73646976, 0x0000, 0x0010, {0x80, 0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71}};
    Register(1, u"Normal", MERIT_NORMAL, MEDIATYPE_Audio);
    Register(2, u"Preferred", MERIT_PREFERRED, MEDIATYPE_Audio);
    Register(3, u"Just enough", MERIT_DO_NOT_USE, MEDIATYPE_Audio);
    Register(4, u"Too little", MERIT_DO_NOT_USE - 1, MEDIATYPE_Audio);
    Register(5, u"Video", MERIT_PREFERRED, Video);
    Register(6, u"No output", MERIT_PREFERRED, MEDIATYPE_Audio, false);
    // "Too little" is below the minimum merit, "Video" has the wrong major type and "No output"
    // has no output pin; the filters that remain come highest merit first.
    EXPECT_EQ(AudioEffects(), (QStringList{QStringLiteral("Preferred"), QStringLiteral("Normal"), QStringLiteral("Just enough")}));

    // Unregistering by class id removes the filter from the next enumeration.
    ASSERT_EQ(Mapper->UnregisterFilter(nullptr, nullptr, ClassOf(2)), S_OK);
    EXPECT_EQ(AudioEffects(), (QStringList{QStringLiteral("Normal"), QStringLiteral("Just enough")}));
}

TEST_F(DshowMapper, DamagedRegistrationsMatchNothingOrRaiseWhenRead)
{
    Register(1, u"Good", MERIT_NORMAL, MEDIATYPE_Audio);
    Register(2, u"Bad data", MERIT_NORMAL, MEDIATYPE_Audio);
    Register(3, u"Bad name", MERIT_NORMAL, MEDIATYPE_Audio);
    TRegistry Registry(HKEY_LOCAL_MACHINE);
    ASSERT_TRUE(Registry.OpenKey(QLatin1Char('\\') + FilterInstanceKey(CLSID_LegacyAmFilterCategory, GuidToString(ClassOf(2))), false));
    // Three bytes replace the second filter's FilterData, and that filter then matches nothing.
    Registry.WriteBinaryData(QStringLiteral("FilterData"), QByteArray("\x02\x00\x00", 3));
    ASSERT_TRUE(Registry.OpenKey(QLatin1Char('\\') + FilterInstanceKey(CLSID_LegacyAmFilterCategory, GuidToString(ClassOf(3))), false));
    // The third filter's FriendlyName is written as binary data, and reading it as a name then
    // raises.
    Registry.WriteBinaryData(QStringLiteral("FriendlyName"), QByteArray("xyz"));

    EXPECT_THROW(AudioEffects(), ERegistryException);
    ASSERT_TRUE(Registry.DeleteValue(QStringLiteral("FriendlyName")));
    EXPECT_EQ(AudioEffects(), QStringList{QStringLiteral("Good")}) << "a missing value fails the read without raising";
}

TEST(DshowStreams, AMemoryStreamGrowsItsBlockToExactlyWhatWasWritten)
{
    ComPtr<IStream> Stream;
    // The null handle lets the stream allocate its own block, and the 1 makes it free that block
    // when the stream is released.
    ASSERT_EQ(CreateStreamOnHGlobal(nullptr, 1, Stream.Receive()), S_OK);
    // 254 + 4 = 258 bytes, so the block must be exactly 258 bytes long, with no rounding up.
    const QByteArray Data = QByteArray(254, 'x') + "tail";
    ULONG Done = 0;
    ASSERT_EQ(Stream->Write(Data.constData(), ULONG(Data.size()), &Done), S_OK);
    HGLOBAL Block = nullptr;
    ASSERT_EQ(GetHGlobalFromStream(Stream.Get(), &Block), S_OK);
    EXPECT_EQ(GlobalSize(Block), std::size_t(Data.size()));
    EXPECT_EQ(QByteArray(static_cast<const char*>(GlobalLock(Block)), Data.size()), Data);
    GlobalUnlock(Block);

    char Back[300];
    ASSERT_EQ(Stream->Seek(250, STREAM_SEEK_SET, nullptr), S_OK);
    // Only 8 bytes remain after offset 250, fewer than the 300 asked for, so Read returns S_FALSE
    // and sets Done to 8.
    EXPECT_EQ(Stream->Read(Back, sizeof Back, &Done), S_FALSE);
    EXPECT_EQ(QByteArray(Back, int(Done)), Data.mid(250));
    // A negative position counted from the start is refused.
    EXPECT_NE(Stream->Seek(-1, STREAM_SEEK_SET, nullptr), S_OK);
}

}  // namespace
