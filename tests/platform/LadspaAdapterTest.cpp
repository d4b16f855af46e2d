// The LADSPA adapter: which plug-ins become registered effects, the channel rules, the controls and
// their page, the persistent state, and the stored listing of libraries (an unchanged library is
// listed without being loaded and loaded when a filter is made from it).

#include "platform/dshow/ComRuntime.h"
#include "platform/dshow/Guid.h"
#include "platform/dshow/HGlobalStream.h"
#include "platform/dshow/LadspaCatalogue.h"
#include "platform/dshow/LadspaFilter.h"
#include "platform/dshow/LadspaListing.h"
#include "platform/ui/LadspaPropertyPage.h"
#include "tests/support/LadspaPlugIns.h"
#include "tests/support/TestSupport.h"

#include <QCheckBox>
#include <QDir>
#include <QDoubleSpinBox>
#include <QFile>
#include <QFileInfo>
#include <QSlider>
#include <QWidget>

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include <fcntl.h>
#include <sys/stat.h>

using namespace plat;

namespace {

QStringList RegisteredNames()
{
    QStringList Names;
    for (const TFilterRegistration& Registration : LadspaCatalogue::Instance().Registrations())
        Names << Registration.FriendlyName;
    return Names;
}

// A filter of the descriptor with this unique id and label, held by Holder.
CLadspaFilter* MakeFilter(unsigned long UniqueId, const char* Label, ComPtr<IBaseFilter>& Holder)
{
    const auto Plugin = LadspaCatalogue::Instance().Find(LadspaCatalogue::LadspaClassId(UniqueId, Label));
    if (!Plugin)
        return nullptr;
    auto* Filter = new CLadspaFilter(Plugin);
    Filter->NonDelegatingQueryInterface(IID_IBaseFilter, Holder.ReceiveVoid());
    return Filter;
}

// The catalogue reads its folders again only when $LADSPA_PATH changes: each reading names Folder
// and a missing folder of its own beside it.
void ReadFolders(const QString& Folder, int Reading)
{
    qputenv("LADSPA_PATH", QFile::encodeName(Folder + QStringLiteral(":") + TestDir() + QStringLiteral("/none") + QString::number(Reading)));
}

// A folder on LADSPA_PATH holding the test plug-ins and a file that is not a library.
void UsePeerFolder()
{
    const QString Folder = TestDir() + QStringLiteral("/ladspa");
    QDir().mkpath(Folder);
    ASSERT_TRUE(QFile::copy(QStringLiteral(LADSPA_TEST_PLUGINS), Folder + QStringLiteral("/peer.so")));
    ASSERT_TRUE(WriteFileBytes(Folder + QStringLiteral("/broken.so"), QByteArray("not a shared object")));
    qputenv("LADSPA_PATH", QFile::encodeName(Folder));
}

TEST(LadspaCatalogue, RegistersPlugInsWithAudioInAndOutOnly)
{
    ASSERT_TRUE(UseLadspaPlugIns(TestDir() + QStringLiteral("/ladspa"), {QStringLiteral("inv_1429.so"), QStringLiteral("split_1406.so"), QStringLiteral("noise.so")}));
    const QStringList Names = RegisteredNames();
    EXPECT_TRUE(Names.contains(QStringLiteral("Inverter")));
    EXPECT_TRUE(Names.contains(QStringLiteral("Mono to Stereo splitter")));
    EXPECT_FALSE(Names.contains(QStringLiteral("White Noise Source"))) << "no audio input";
    // The class id of a plug-in is derived from its unique id and label and never changes (presets
    // are stored under it).
    EXPECT_EQ(GuidToString(LadspaCatalogue::LadspaClassId(1429, "inv")), QStringLiteral("{B97D389C-2FB2-5DBA-A36E-EEA80C796B9E}"));
    EXPECT_TRUE(LadspaCatalogue::Instance().Find(LadspaCatalogue::LadspaClassId(1429, "inv")));
}

TEST(LadspaCatalogue, LeavesOutMalformedDescriptorsAndLibrariesThatDoNotLoad)
{
    UsePeerFolder();
    EXPECT_EQ(RegisteredNames(), QStringList{QStringLiteral("Peer Half Gain")});
}

TEST(LadspaListing, UnchangedLibrariesAreListedWithoutLoadingThemAndChangedOnesAreReadAgain)
{
    const QString Folder = TestDir() + QStringLiteral("/ladspa");
    const QString Library = Folder + QStringLiteral("/peer.so");
    QDir().mkpath(Folder);
    ASSERT_TRUE(QFile::copy(QStringLiteral(LADSPA_TEST_PLUGINS), Library));
    ReadFolders(Folder, 1);
    EXPECT_EQ(RegisteredNames(), QStringList{QStringLiteral("Peer Half Gain")});
    TLadspaListing Listing = ReadLadspaListing();
    ASSERT_EQ(Listing.count(Library), 1u);
    EXPECT_EQ(Listing[Library].Id, LadspaFileId(Library));
    ASSERT_EQ(Listing[Library].Plugins.size(), 1u);
    EXPECT_EQ(Listing[Library].Plugins[0].Label, QByteArray("peer_half"));

    // What the listing says is what is listed: the library is not opened to list it...
    Listing[Library].Plugins[0].Name = QStringLiteral("Listed\tName");
    Listing[Library].Plugins.push_back({0, 424242, "not_there", QStringLiteral("Stale Entry")});
    ASSERT_TRUE(WriteLadspaListing(Listing));
    ReadFolders(Folder, 2);
    EXPECT_EQ(RegisteredNames(), (QStringList{QStringLiteral("Listed\tName"), QStringLiteral("Stale Entry")}));
    // ...but is, when a filter is made, and then what it holds counts.
    const auto Plugin = LadspaCatalogue::Instance().Find(LadspaCatalogue::LadspaClassId(9901, "peer_half"));
    ASSERT_TRUE(Plugin);
    ASSERT_TRUE(Plugin->Descriptor);
    EXPECT_EQ(Plugin->Name, QStringLiteral("Peer Half Gain"));
    EXPECT_EQ(Plugin->AudioIns.size(), 1u);
    EXPECT_FALSE(LadspaCatalogue::Instance().Find(LadspaCatalogue::LadspaClassId(424242, "not_there")))
        << "the descriptor at the listed index is of another class";

    // A library whose file changed is read again.
    struct timespec Times[2] = {{0, UTIME_OMIT}, {1234567890, 5}};
    ASSERT_EQ(utimensat(AT_FDCWD, QFile::encodeName(Library).constData(), Times, 0), 0);
    ReadFolders(Folder, 3);
    EXPECT_EQ(RegisteredNames(), QStringList{QStringLiteral("Peer Half Gain")});
    EXPECT_EQ(ReadLadspaListing()[Library].Id, LadspaFileId(Library));
}

// A library file rewritten in place (same inode and size) with its times set back as "touch -r"
// does: only its change time tells, and the listing must follow it.
TEST(LadspaListing, ALibraryReplacedInPlaceWithItsSizeAndModificationTimeIsReadAgain)
{
    const QString Folder = TestDir() + QStringLiteral("/ladspa");
    const QString Library = Folder + QStringLiteral("/peer.so");
    QDir().mkpath(Folder);
    ASSERT_TRUE(QFile::copy(QStringLiteral(LADSPA_TEST_PLUGINS), Library));
    ReadFolders(Folder, 11);
    EXPECT_EQ(RegisteredNames(), QStringList{QStringLiteral("Peer Half Gain")});
    // Listed again from the listing, so the process no longer has the library loaded.
    ReadFolders(Folder, 12);
    EXPECT_EQ(RegisteredNames(), QStringList{QStringLiteral("Peer Half Gain")});

    // Another plug-in in the same bytes: a new label and name of the same lengths.
    QFile File(Library);
    ASSERT_TRUE(File.open(QIODevice::ReadOnly));
    QByteArray Bytes = File.readAll();
    File.close();
    ASSERT_EQ(Bytes.count("peer_half"), 1);
    ASSERT_EQ(Bytes.count("Peer Half Gain"), 1);
    Bytes.replace("peer_half", "peer_twin").replace("Peer Half Gain", "Peer Twin Gain");
    struct stat Listed;
    ASSERT_EQ(stat(QFile::encodeName(Library).constData(), &Listed), 0);
    ASSERT_TRUE(File.open(QIODevice::ReadWrite));
    ASSERT_EQ(File.write(Bytes), Bytes.size());
    File.close();
    // The times back as they were; the change time moves on with the clock's next tick at the latest.
    const struct timespec Times[2] = {Listed.st_atim, Listed.st_mtim};
    struct stat Now;
    ASSERT_TRUE(WaitUntil([&] {
        return utimensat(AT_FDCWD, QFile::encodeName(Library).constData(), Times, 0) == 0
            && stat(QFile::encodeName(Library).constData(), &Now) == 0
            && (Now.st_ctim.tv_sec != Listed.st_ctim.tv_sec || Now.st_ctim.tv_nsec != Listed.st_ctim.tv_nsec);
    }));
    ASSERT_EQ(Now.st_ino, Listed.st_ino);
    ASSERT_EQ(Now.st_size, Listed.st_size);
    ASSERT_EQ(Now.st_mtim.tv_sec, Listed.st_mtim.tv_sec);
    ASSERT_EQ(Now.st_mtim.tv_nsec, Listed.st_mtim.tv_nsec);

    ReadFolders(Folder, 13);
    EXPECT_EQ(RegisteredNames(), QStringList{QStringLiteral("Peer Twin Gain")});
    EXPECT_TRUE(LadspaCatalogue::Instance().Find(LadspaCatalogue::LadspaClassId(9901, "peer_twin")));
}

// The listing can be wrong in ways no file time shows: an effect it lists that the library does not
// hold where it says is looked for in the library read again, and the listing is put right.
TEST(LadspaListing, AListedEffectNotFoundInItsLibraryHasTheLibraryReadAgain)
{
    const QString Folder = TestDir() + QStringLiteral("/ladspa");
    const QString Library = Folder + QStringLiteral("/peer.so");
    QDir().mkpath(Folder);
    ASSERT_TRUE(QFile::copy(QStringLiteral(LADSPA_TEST_PLUGINS), Library));
    ReadFolders(Folder, 21);
    EXPECT_EQ(RegisteredNames(), QStringList{QStringLiteral("Peer Half Gain")});
    TLadspaListing Listing = ReadLadspaListing();
    ASSERT_EQ(Listing[Library].Plugins.size(), 1u);
    // The effect listed at an index where the library has a malformed descriptor, and one it lacks.
    Listing[Library].Plugins[0].Index = 3;
    Listing[Library].Plugins[0].Name = QStringLiteral("Listed Name");
    Listing[Library].Plugins.push_back({0, 424242, "not_there", QStringLiteral("Stale Entry")});
    ASSERT_TRUE(WriteLadspaListing(Listing));
    ReadFolders(Folder, 22);
    EXPECT_EQ(RegisteredNames(), (QStringList{QStringLiteral("Listed Name"), QStringLiteral("Stale Entry")}));

    const auto Plugin = LadspaCatalogue::Instance().Find(LadspaCatalogue::LadspaClassId(9901, "peer_half"));
    ASSERT_TRUE(Plugin);
    EXPECT_TRUE(Plugin->Descriptor);
    EXPECT_EQ(Plugin->Index, 0u);
    EXPECT_EQ(RegisteredNames(), QStringList{QStringLiteral("Peer Half Gain")});
    Listing = ReadLadspaListing();
    ASSERT_EQ(Listing[Library].Plugins.size(), 1u);
    EXPECT_EQ(Listing[Library].Plugins[0].Index, 0u);
    EXPECT_EQ(Listing[Library].Plugins[0].Name, QStringLiteral("Peer Half Gain"));
    EXPECT_FALSE(LadspaCatalogue::Instance().Find(LadspaCatalogue::LadspaClassId(424242, "not_there")));
}

TEST(LadspaListing, ADamagedListingListsNothingAndIsWrittenAnew)
{
    const QString Library = TestDir() + QStringLiteral("/peer.so");
    ASSERT_TRUE(QFile::copy(QStringLiteral(LADSPA_TEST_PLUGINS), Library));
    const QByteArray LibraryLine = "lib 1 2 3 4 5 " + QFile::encodeName(Library).toPercentEncoding() + "\n";
    const QByteArray Line = LibraryLine + "plug 0 9901 peer_half Peer\n";
    // A library that lists more plug-ins than one library may.
    QByteArray Crowded = "LADSPA-LISTING 2\n" + LibraryLine;
    for (int I = 0; I <= 4096; ++I)
        Crowded += "plug " + QByteArray::number(I) + " " + QByteArray::number(100000 + I) + " l" + QByteArray::number(I) + " N\n";
    Crowded += "end\n";
    const QByteArray Damaged[] = {
        "",
        "LADSPA-LISTING 1\nlib 1 2 3 4 " + QFile::encodeName(Library).toPercentEncoding()
            + "\nplug 0 9901 peer_half Peer\nend\n",  // another version
        "LADSPA-LISTING 2\n" + Line,            // cut short
        "LADSPA-LISTING 2\nplug 0 9901 peer_half Peer\nend\n",  // a plug-in of no library
        "LADSPA-LISTING 2\nlib 1 x 3 4 5 %2Fa.so\nend\n",
        "LADSPA-LISTING 2\nlib 1 2 3 4 %2Fa.so\nend\n",  // no change time
        "LADSPA-LISTING 2\nlib 1 2 3 4 5 %2Fa.so\nlib 1 2 3 4 5 %2Fa.so\nend\n",
        "LADSPA-LISTING 2\n" + Line + "end\nlib 1 2 3 4 5 %2Fb.so\n",
        Crowded,
    };
    QDir().mkpath(QFileInfo(LadspaListingFile()).path());
    for (const QByteArray& Text : Damaged) {
        ASSERT_TRUE(WriteFileBytes(LadspaListingFile(), Text));
        EXPECT_TRUE(ReadLadspaListing().empty()) << Text.constData();
    }
    ReadFolders(TestDir(), 4);
    EXPECT_EQ(RegisteredNames(), QStringList{QStringLiteral("Peer Half Gain")});
    EXPECT_EQ(ReadLadspaListing().count(Library), 1u);
}

TEST(LadspaFilter, TakesTheChannelCountsItsAudioPortsAllow)
{
    ASSERT_TRUE(UseLadspaPlugIns(TestDir() + QStringLiteral("/ladspa"), {QStringLiteral("inv_1429.so"), QStringLiteral("split_1406.so"), QStringLiteral("amp.so"), QStringLiteral("cmt.so")}));
    struct TCase {
        unsigned long Id;
        const char* Label;
        int MonoOut;    // output channels for a mono input, 0 = refused
        int StereoOut;  // the same for stereo
    };
    const TCase Cases[] = {
        {1429, "inv", 1, 2},        // 1 in, 1 out: one instance per channel
        {1406, "split", 2, 0},      // 1 in, 2 out
        {1049, "amp_stereo", 0, 2}, // 2 in, 2 out
        {1071, "mixer", 0, 1},      // 2 in, 1 out
    };
    for (const TCase& Case : Cases) {
        ComPtr<IBaseFilter> Holder;
        CLadspaFilter* Filter = MakeFilter(Case.Id, Case.Label, Holder);
        ASSERT_TRUE(Filter) << Case.Label;
        for (int Channels : {1, 2}) {
            const int Expected = Channels == 1 ? Case.MonoOut : Case.StereoOut;
            const CMediaType Type = PcmMediaType(std::uint16_t(Channels), 44100, 16);
            EXPECT_EQ(Filter->InputPin()->QueryAccept(&Type), Expected ? S_OK : S_FALSE) << Case.Label << " " << Channels;
            EXPECT_EQ(Filter->OutputChannelsFor(Channels), Expected) << Case.Label << " " << Channels;
        }
        const CMediaType EightBit = PcmMediaType(1, 44100, 8);
        EXPECT_EQ(Filter->InputPin()->QueryAccept(&EightBit), S_FALSE) << Case.Label;
    }
}

TEST(LadspaFilter, ControlsStartAtTheirDefaultsWithinTheirHints)
{
    UsePeerFolder();
    ComPtr<IBaseFilter> Holder;
    CLadspaFilter* Filter = MakeFilter(9901, "peer_half", Holder);
    ASSERT_TRUE(Filter);
    ASSERT_EQ(Filter->GetControlCount(), 3);
    struct TExpected {
        const char* Name;
        float Value, Lower, Upper;
        bool Toggled, Integer, Logarithmic;
    };
    const TExpected Expected[] = {
        {"Toggle", 0, 0, 1, true, false, false},
        {"Steps", 4, 0, 8, false, true, false},
        {"Level", 1, 0.01f, 100, false, false, true},
    };
    for (LONG I = 0; I < 3; ++I) {
        TLadspaControlInfo Info;
        float Value = -1;
        ASSERT_EQ(Filter->GetControlInfo(I, &Info), S_OK);
        ASSERT_EQ(Filter->GetControlValue(I, &Value), S_OK);
        EXPECT_STREQ(Info.Name, Expected[I].Name);
        EXPECT_FLOAT_EQ(Value, Expected[I].Value) << Info.Name;
        EXPECT_FLOAT_EQ(Info.Lower, Expected[I].Lower) << Info.Name;
        EXPECT_FLOAT_EQ(Info.Upper, Expected[I].Upper) << Info.Name;
        EXPECT_EQ(Info.Toggled, Expected[I].Toggled) << Info.Name;
        EXPECT_EQ(Info.Integer, Expected[I].Integer) << Info.Name;
        EXPECT_EQ(Info.Logarithmic, Expected[I].Logarithmic) << Info.Name;
    }
    EXPECT_EQ(Filter->SetControlValue(3, 1.0f), E_INVALIDARG);
    EXPECT_EQ(Filter->SetControlValue(0, NAN), E_INVALIDARG);
}

TEST(LadspaFilter, StateIsWrittenFieldByFieldAndRefusedWhenItIsNotThisPlugInsOwn)
{
    ASSERT_TRUE(UseLadspaPlugIns(TestDir() + QStringLiteral("/ladspa"), {QStringLiteral("amp.so")}));
    ComPtr<IBaseFilter> Holder;
    CLadspaFilter* Amp = MakeFilter(1048, "amp_mono", Holder);
    ASSERT_TRUE(Amp);
    ASSERT_EQ(Amp->SetControlValue(0, 0.5f), S_OK);

    ComPtr<IStream> Stream;
    ASSERT_EQ(CreateStreamOnHGlobal(nullptr, 1, Stream.Receive()), S_OK);
    ASSERT_EQ(Amp->Save(Stream.Get(), 1), S_OK);
    HGLOBAL Block = nullptr;
    ASSERT_EQ(GetHGlobalFromStream(Stream.Get(), &Block), S_OK);
    const QByteArray Saved(static_cast<const char*>(GlobalLock(Block)), int(GlobalSize(Block)));
    GlobalUnlock(Block);
    // "LDSP", unique id 1048, one entry: port 0 (Gain), 0.5f.
    EXPECT_EQ(Saved, QByteArray::fromHex("4c445350" "18040000" "01000000" "00000000" "0000003f"));

    auto LoadBytes = [&](const QByteArray& Bytes) {
        ComPtr<IStream> In;
        EXPECT_EQ(CreateStreamOnHGlobal(nullptr, 1, In.Receive()), S_OK);
        In->Write(Bytes.constData(), ULONG(Bytes.size()), nullptr);
        In->Seek(0, STREAM_SEEK_SET, nullptr);
        return Amp->Load(In.Get());
    };
    ASSERT_EQ(Amp->SetControlValue(0, 2.0f), S_OK);
    EXPECT_EQ(LoadBytes(Saved), S_OK);
    float Gain = 0;
    Amp->GetControlValue(0, &Gain);
    EXPECT_FLOAT_EQ(Gain, 0.5f);

    const QByteArray Refused[] = {
        Saved.left(Saved.size() - 1),                                                      // short
        QByteArray::fromHex("4c445350" "19040000" "01000000" "00000000" "0000803f"),       // another unique id
        QByteArray::fromHex("4c445350" "18040000" "01000000" "01000000" "0000803f"),       // an audio port
        QByteArray::fromHex("4c445350" "18040000" "01000000" "00000000" "0000c07f"),       // NaN
        QByteArray::fromHex("4c445350" "18040000" "02000000" "00000000" "0000803f"),       // more entries than ports
        QByteArray::fromHex("58445350" "18040000" "01000000" "00000000" "0000803f"),       // another tag
    };
    for (const QByteArray& Bytes : Refused) {
        EXPECT_EQ(LoadBytes(Bytes), E_FAIL) << Bytes.toHex().constData();
        Amp->GetControlValue(0, &Gain);
        EXPECT_FLOAT_EQ(Gain, 0.5f) << "a refused state changes nothing";
    }
}

TEST(LadspaPropertyPage, ShowsOneRowPerControlAndSendsChangesAtOnce)
{
    UsePeerFolder();
    CoInitialize(nullptr);
    RegisterLadspaPropertyPage();
    {
        ComPtr<IBaseFilter> Holder;
        CLadspaFilter* Filter = MakeFilter(9901, "peer_half", Holder);
        ASSERT_TRUE(Filter);
        ComPtr<IPropertyPage> Page;
        ASSERT_EQ(CoCreateInstance(CLSID_LadspaPropertyPage, nullptr, CLSCTX_INPROC_SERVER, IID_IPropertyPage, Page.ReceiveVoid()), S_OK);
        IUnknown* Objects[1] = {Holder.Get()};
        ASSERT_EQ(Page->SetObjects(1, Objects), S_OK);
        PROPPAGEINFO Info{};
        ASSERT_EQ(Page->GetPageInfo(&Info), S_OK);
        EXPECT_EQ(Info.size.cx, LadspaPageSize(3).cx);
        EXPECT_EQ(Info.size.cy, LadspaPageSize(3).cy);
        CoTaskMemFree(Info.pszTitle);

        QWidget Parent;
        const RECT Rect{5, 7, 5 + Info.size.cx, 7 + Info.size.cy};
        ASSERT_EQ(Page->Activate(&Parent, &Rect, 1), S_OK);
        ASSERT_EQ(Page->Show(SW_SHOW), S_OK);
        auto* Toggle = Parent.findChild<QCheckBox*>(QStringLiteral("Control0"));
        auto* Steps = Parent.findChild<QSlider*>(QStringLiteral("Control1"));
        auto* Level = Parent.findChild<QSlider*>(QStringLiteral("Control2"));
        auto* LevelValue = Parent.findChild<QDoubleSpinBox*>(QStringLiteral("Value2"));
        ASSERT_TRUE(Toggle && Steps && Level && LevelValue);
        EXPECT_EQ(Steps->maximum(), 8) << "an integer port moves in whole steps";
        EXPECT_EQ(Steps->value(), 4);
        // 1 lies in the middle of 0.01..100 on a logarithmic scale.
        EXPECT_EQ(Level->value(), Level->maximum() / 2);

        float Value = 0;
        Toggle->setChecked(true);
        Filter->GetControlValue(0, &Value);
        EXPECT_EQ(Value, 1.0f);
        Steps->setValue(7);
        Filter->GetControlValue(1, &Value);
        EXPECT_EQ(Value, 7.0f);
        Level->setValue(Level->maximum());
        Filter->GetControlValue(2, &Value);
        EXPECT_NEAR(Value, 100.0f, 0.01f);
        EXPECT_NEAR(LevelValue->value(), 100.0, 0.01);
        LevelValue->setValue(0.1);
        Filter->GetControlValue(2, &Value);
        EXPECT_NEAR(Value, 0.1f, 1e-6f);
        EXPECT_EQ(Level->value(), Level->maximum() / 4);

        ASSERT_EQ(Page->Deactivate(), S_OK);
        EXPECT_FALSE(Parent.findChild<QSlider*>());
    }
    CoUninitialize();
}

}  // namespace
