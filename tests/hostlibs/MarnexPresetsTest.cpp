// libMarnex.so's presets: the effect's own, and those stored for the user in the registry or, when
// large, in a preset file.

#include "tests/hostlibs/MarnexFixture.h"

#include "platform/registry/Registry.h"
#include "tests/support/TestSupport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cstring>

using namespace plat;
using namespace testfilters;

namespace {

// The test filters' state: the gain as a little-endian single, then (index x 7 + kind) & 0xFF.
QByteArray StateImage(std::uint8_t Kind, float Gain)
{
    QByteArray Bytes(StateBytes(Kind), '\0');
    std::uint32_t Bits;
    std::memcpy(&Bits, &Gain, 4);
    for (int I = 0; I < Bytes.size(); ++I)
        Bytes[I] = I < 4 ? char(Bits >> (8 * I)) : char((I * 7 + Kind) & 0xFF);
    return Bytes;
}

class MarnexPresets : public MarnexTest {
protected:
    void SetUp() override
    {
        MarnexTest::SetUp();
        // The trailing '/' matters: expected preset file paths are built by appending directly to
        // Folder.
        Folder = TestDir() + QStringLiteral("/Presets/");
        ListEffects();
        // SetPath must follow ListEffects in the base SetUp, and takes the folder in the local
        // file name encoding.
        Mx.SetPath(QFile::encodeName(Folder).constData());
    }

    void SetUpKind(std::uint8_t Kind) { ASSERT_EQ(SetUpEffect(QString::fromUtf16(FilterName(Kind)), 1), 0); }

    // The preset values of the current effect.
    TRegistry& PresetKey()
    {
        // Opened without creating it; a missing key fails the test through EXPECT but still
        // returns the shared TRegistry.
        EXPECT_TRUE(Registry.OpenKey(QStringLiteral("\\Software\\DirectShow\\Presets\\") + QString::fromLatin1(Mx.GetCLSID()), false));
        return Registry;
    }

    QString Folder;
    TRegistry Registry{HKEY_CURRENT_USER};
};

TEST_F(MarnexPresets, TheEffectsOwnPresetsAreListedAndSelected)
{
    SetUpKind(Gain);
    ASSERT_EQ(Mx.GetNumInternalPresets(), 2);
    EXPECT_EQ(QString::fromUtf16(Mx.GetInternalPresetName(0)), QStringLiteral("Unity"));
    EXPECT_EQ(QString::fromUtf16(Mx.GetInternalPresetName(1)), QStringLiteral("Half"));
    EXPECT_EQ(QString::fromUtf16(Mx.GetInternalPresetName(2)), QString());
    // Index 2 is past the two presets: its name is empty and selecting it answers -1.
    EXPECT_EQ(Mx.SetInternalPreset(2), -1);
    EXPECT_EQ(Mx.SetInternalPreset(1), 0);
    EXPECT_EQ(Samples16(Process(Pcm16({1000}))), std::vector<int>{500});
    Mx.KillFilter();
    // KillFilter also drops the effect's presets, so the count falls to 0.
    EXPECT_EQ(Mx.GetNumInternalPresets(), 0);

    SetUpKind(MonoToStereo);
    EXPECT_EQ(Mx.GetNumInternalPresets(), 0);
    EXPECT_EQ(Mx.SetInternalPreset(0), -1);
}

TEST_F(MarnexPresets, ASmallStateIsOneBinaryValueGivenBackUnchanged)
{
    SetUpKind(Gain);
    EXPECT_EQ(QString::fromLatin1(Mx.GetCLSID()), ClassText(Gain));
    ASSERT_EQ(Mx.SetInternalPreset(1), 0);
    ASSERT_EQ(Mx.SavePersistData("Soft"), 0);
    EXPECT_EQ(PresetKey().GetValueType(QStringLiteral("Soft")), REG_BINARY);
    // The value must equal the Half preset's exact image (gain 0.5), and no preset file may appear
    // in the folder.
    EXPECT_TRUE(Registry.ReadBinaryData(QStringLiteral("Soft")) == StateImage(Gain, 0.5f));
    EXPECT_FALSE(QDir(Folder).exists() && !QDir(Folder).isEmpty()) << "no file for a small state";

    ASSERT_EQ(Mx.SetInternalPreset(0), 0);
    // The filter accepts only its exact state image, so a success shows the bytes came back whole.
    ASSERT_EQ(Mx.LoadPersistData("Soft"), 0);
    EXPECT_EQ(Samples16(Process(Pcm16({1000}))), std::vector<int>{500});
    EXPECT_EQ(Mx.Repaint(), 0);
}

TEST_F(MarnexPresets, LargeStatesGoToFilesNamedAfterTheEffectAndThePreset)
{
    SetUpKind(State255);
    ASSERT_EQ(Mx.SavePersistData("Warm"), 0);
    // A large state is stored in a file, and the registry value becomes a string holding that
    // file's path.
    ASSERT_EQ(PresetKey().GetValueType(QStringLiteral("Warm")), REG_SZ);
    const QString FileA = Registry.ReadString(QStringLiteral("Warm"));
    // The file name is "CV", the effect's class id text, '-', the preset name and ".DXP", placed
    // in the preset folder.
    EXPECT_EQ(FileA, Folder + QStringLiteral("CV") + ClassText(State255) + QStringLiteral("-Warm.DXP"));
    EXPECT_TRUE(ReadFileBytes(FileA) == StateImage(State255, 1.0f));
    EXPECT_EQ(Mx.LoadPersistData("Warm"), 0);
    Mx.KillFilter();

    SetUpKind(State300);
    ASSERT_EQ(Mx.SavePersistData("Warm"), 0);
    const QString FileB = PresetKey().ReadString(QStringLiteral("Warm"));
    Mx.KillFilter();
    SetUpKind(State300B);
    ASSERT_EQ(Mx.SavePersistData("Warm"), 0);
    const QString FileC = PresetKey().ReadString(QStringLiteral("Warm"));
    // The class id in the name keeps two effects' presets called Warm in separate files.
    EXPECT_NE(FileB, FileC) << "two effects with a preset of one name keep two files";
    EXPECT_TRUE(ReadFileBytes(FileB) == StateImage(State300, 1.0f));
    EXPECT_TRUE(ReadFileBytes(FileC) == StateImage(State300B, 1.0f));
    EXPECT_EQ(Mx.LoadPersistData("Warm"), 0);

    // A name with path characters stays a name inside the preset folder.
    ASSERT_EQ(Mx.SavePersistData("../a/b%"), 0);
    const QString Escaped = PresetKey().ReadString(QStringLiteral("../a/b%"));
    EXPECT_EQ(QFileInfo(Escaped).absolutePath() + QLatin1Char('/'), Folder);
    // '/' is written as %2F and '%' as %25, so the name cannot leave the folder and stays one file
    // name.
    EXPECT_TRUE(Escaped.endsWith(QStringLiteral("-..%2Fa%2Fb%25.DXP")));
    EXPECT_EQ(Mx.LoadPersistData("../a/b%"), 0);
}

TEST_F(MarnexPresets, MissingPresetsAndFailedWritesAreFailures)
{
    SetUpKind(State300);
    EXPECT_LT(Mx.LoadPersistData("Nothing"), 0) << "no key yet";
    ASSERT_EQ(Mx.SavePersistData("Warm"), 0);
    EXPECT_LT(Mx.LoadPersistData("Nothing"), 0) << "no value";
    ASSERT_TRUE(QFile::remove(PresetKey().ReadString(QStringLiteral("Warm"))));
    // The registry still names the file, but loading fails once the file is removed.
    EXPECT_LT(Mx.LoadPersistData("Warm"), 0) << "its file is gone";

    // The preset folder cannot be made: a file stands where it would be.
    const QString Blocker = TestDir() + QStringLiteral("/blocker");
    ASSERT_TRUE(WriteFileBytes(Blocker, "x"));
    Mx.SetPath(QFile::encodeName(Blocker + QStringLiteral("/Presets/")).constData());
    // A file named blocker stands where the folder must go, so the save fails and must not leave a
    // registry value behind.
    EXPECT_LT(Mx.SavePersistData("Cold"), 0);
    EXPECT_FALSE(PresetKey().ValueExists(QStringLiteral("Cold")));
}

}  // namespace
