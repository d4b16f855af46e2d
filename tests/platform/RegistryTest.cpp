// The registry: types, names without case, order, persistence, atomic writes, faults, corrupt files.

#include "platform/registry/Registry.h"
#include "tests/support/ChildTest.h"
#include "tests/support/TestSupport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>

#include <gtest/gtest.h>

#include <thread>

namespace {

// Spelled without a leading backslash. On an object with no key open it resolves from the root, so
// CurrentPath() gives it back as written.
const QString ConfigKey = QStringLiteral("SOFTWARE\\Quorvel Software\\Ostrel\\1\\Config");
// A path without a leading backslash is relative to the open key, as in Delphi; this one is not.
const QString AbsConfigKey = QStringLiteral("\\") + ConfigKey;

// The file behind the HKEY_LOCAL_MACHINE root, <folder>/HKEY_LOCAL_MACHINE.reg, as the first test
// checks.
QString MachineFile()
{
    return plat::TRegistry::StorageFile(plat::HKEY_LOCAL_MACHINE);
}

// The files of the configuration folder, sorted.
QStringList ConfigFiles()
{
    // Hidden is included so that a temporary file named with a leading dot would also be counted.
    return QDir(plat::TRegistry::StorageFolder()).entryList(QDir::Files | QDir::Hidden, QDir::Name);
}

// Replaces the machine file by Content through a new file, as another program would.
void ReplaceMachineFile(const QByteArray& Content)
{
    // Writing a sibling and renaming it over the target hands the registry a whole file under a
    // new identity, never a half-written one.
    const QString Temp = MachineFile() + QStringLiteral(".other");
    ASSERT_TRUE(WriteFileBytes(Temp, Content));
    ASSERT_TRUE(::rename(QFile::encodeName(Temp).constData(), QFile::encodeName(MachineFile()).constData()) == 0);
}

TEST(Registry, FilesLiveInTheFolderTheEnvironmentNames)
{
    EXPECT_EQ(plat::TRegistry::StorageFolder(), TestDir() + QStringLiteral("/config"));
    EXPECT_EQ(MachineFile(), TestDir() + QStringLiteral("/config/HKEY_LOCAL_MACHINE.reg"));
    EXPECT_EQ(plat::TRegistry::StorageFile(plat::HKEY_CURRENT_USER), TestDir() + QStringLiteral("/config/HKEY_CURRENT_USER.reg"));

    // QUORVEL_CONFIG_DIR comes first. It is saved and put back so later tests keep their own
    // folder. StorageFolder reads the environment at each call, which is why changing a variable
    // between calls changes the answer.
    const QByteArray Saved = qgetenv("QUORVEL_CONFIG_DIR");
    qunsetenv("QUORVEL_CONFIG_DIR");
    qputenv("XDG_CONFIG_HOME", "/somewhere/else");
    // Without QUORVEL_CONFIG_DIR the folder is $XDG_CONFIG_HOME/quorvel, and without that as well
    // it is ~/.config/quorvel.
    EXPECT_EQ(plat::TRegistry::StorageFolder(), QStringLiteral("/somewhere/else/quorvel"));
    qunsetenv("XDG_CONFIG_HOME");
    EXPECT_EQ(plat::TRegistry::StorageFolder(), QDir::homePath() + QStringLiteral("/.config/quorvel"));
    qputenv("QUORVEL_CONFIG_DIR", Saved);
}

TEST(Registry, StringAndBinaryValuesKeepTheirTypes)
{
    plat::TRegistry Reg(plat::HKEY_LOCAL_MACHINE);
    ASSERT_TRUE(Reg.OpenKey(ConfigKey, true));
    Reg.WriteString(QStringLiteral("OpenDir"), QStringLiteral("c:\\windows\\desktop"));
    const QByteArray Profile = QByteArray::fromHex("0001020301050001050000000a000000");
    Reg.WriteBinaryData(QStringLiteral("My Sampler"), Profile);

    EXPECT_EQ(Reg.ReadString(QStringLiteral("OpenDir")), QStringLiteral("c:\\windows\\desktop"));
    EXPECT_EQ(Reg.GetValueType(QStringLiteral("OpenDir")), plat::REG_SZ);
    EXPECT_EQ(Reg.GetDataType(QStringLiteral("OpenDir")), plat::TRegDataType::rdString);
    EXPECT_EQ(Reg.GetDataSize(QStringLiteral("OpenDir")), 19);  // 18 characters and the terminating zero

    EXPECT_EQ(Reg.ReadBinaryData(QStringLiteral("My Sampler")), Profile);
    EXPECT_EQ(Reg.GetValueType(QStringLiteral("My Sampler")), plat::REG_BINARY);
    EXPECT_EQ(Reg.GetDataType(QStringLiteral("My Sampler")), plat::TRegDataType::rdBinary);
    EXPECT_EQ(Reg.GetDataSize(QStringLiteral("My Sampler")), 16);
    char Buffer[16] = {};
    // The buffer form returns the count of bytes copied, here all 16.
    EXPECT_EQ(Reg.ReadBinaryData(QStringLiteral("My Sampler"), Buffer, 16), 16);
    EXPECT_EQ(QByteArray(Buffer, 16), Profile);

    // A missing value is not an error: REG_NONE, size -1, empty results and 0 bytes copied, with
    // no exception.
    EXPECT_FALSE(Reg.ValueExists(QStringLiteral("Missing")));
    EXPECT_EQ(Reg.GetValueType(QStringLiteral("Missing")), plat::REG_NONE);
    EXPECT_EQ(Reg.GetDataSize(QStringLiteral("Missing")), -1);
    EXPECT_EQ(Reg.ReadString(QStringLiteral("Missing")), QString());
    EXPECT_EQ(Reg.ReadBinaryData(QStringLiteral("Missing")), QByteArray());
    EXPECT_EQ(Reg.ReadBinaryData(QStringLiteral("Missing"), Buffer, 16), 0);
}

TEST(Registry, ReadingTheWrongTypeOrTooMuchThrows)
{
    plat::TRegistry Reg(plat::HKEY_CURRENT_USER);
    ASSERT_TRUE(Reg.OpenKey(QStringLiteral("Software\\Quorvel Software\\Ostrel\\VSTPresets\\delay.so"), true));
    // The value is 256 bytes and the buffer below only 255, so that read cannot fit and throws.
    Reg.WriteBinaryData(QStringLiteral("Preset"), QByteArray(256, '\x7f'));
    Reg.WriteString(QStringLiteral("Text"), QStringLiteral("abc"));
    char Buffer[255];
    // try and FAIL are used instead of EXPECT_THROW so that the message text can be checked.
    try {
        Reg.ReadBinaryData(QStringLiteral("Preset"), Buffer, 255);
        FAIL() << "no exception";
    } catch (const plat::ERegistryException& E) {
        EXPECT_EQ(E.Message(), QStringLiteral("Invalid data type for 'Preset'"));
    }
    // A wrong type throws both ways: a string read of a binary value and a binary read of a
    // string.
    EXPECT_THROW(Reg.ReadString(QStringLiteral("Preset")), plat::ERegistryException);
    EXPECT_THROW(Reg.ReadBinaryData(QStringLiteral("Text")), plat::ERegistryException);
    // A value changes type when written with the other type.
    Reg.WriteString(QStringLiteral("Preset"), QStringLiteral("C:/presets/CVEcho.DXP"));
    EXPECT_EQ(Reg.GetValueType(QStringLiteral("Preset")), plat::REG_SZ);
}

TEST(Registry, NamesAreComparedWithoutCaseAndKeepTheirCase)
{
    plat::TRegistry Reg(plat::HKEY_LOCAL_MACHINE);
    ASSERT_TRUE(Reg.OpenKey(ConfigKey, true));
    Reg.WriteString(QStringLiteral("ShowWizardOnStartup"), QStringLiteral("true"));
    // The same name in another case overwrites the value but keeps the first spelling, so only one
    // name is listed.
    Reg.WriteString(QStringLiteral("SHOWWIZARDONSTARTUP"), QStringLiteral("false"));
    EXPECT_EQ(Reg.GetValueNames(), QStringList{QStringLiteral("ShowWizardOnStartup")});
    EXPECT_EQ(Reg.ReadString(QStringLiteral("showwizardonstartup")), QStringLiteral("false"));
    EXPECT_TRUE(Reg.ValueExists(QStringLiteral("SHOWwizardONstartup")));

    plat::TRegistry Other(plat::HKEY_LOCAL_MACHINE);
    // With no key open, the whole path is matched from the root without case.
    EXPECT_TRUE(Other.KeyExists(QStringLiteral("software\\QUORVEL SOFTWARE\\ostrel\\1\\config")));
    // The leading backslash makes it absolute, so it does not depend on what Other had open.
    ASSERT_TRUE(Other.OpenKey(QStringLiteral("\\software\\quorvel software"), false));
    EXPECT_EQ(Other.GetKeyNames(), QStringList{QStringLiteral("Ostrel")});
    // Creating a key under another case opens the existing one.
    ASSERT_TRUE(Other.OpenKey(QStringLiteral("OSTREL\\1\\CONFIG"), true));
    EXPECT_EQ(Other.ReadString(QStringLiteral("ShowWizardOnStartup")), QStringLiteral("false"));
    // Listings keep the stored spelling Ostrel although the path used OSTREL.
    ASSERT_TRUE(Other.OpenKey(QStringLiteral("\\SOFTWARE\\Quorvel Software"), false));
    EXPECT_EQ(Other.GetKeyNames(), QStringList{QStringLiteral("Ostrel")});
}

// Letters whose lower case is not one letter's: a final sigma and a sigma, a long s and an s. Names
// that differ only so are one name, as QString compares them without case.
TEST(Registry, NamesDifferingOnlyInTheCaseOfOtherLettersAreOneName)
{
    const struct {
        const char* Name;
        QString First;
        QString Second;
    } Cases[] = {
        {"final sigma", QStringLiteral("Λόγος"), QStringLiteral("ΛΌΓΟΣ")},
        {"final sigma and sigma", QStringLiteral("λόγος"), QStringLiteral("λόγοσ")},
        {"long s", QStringLiteral("Maſs"), QStringLiteral("MASS")},
    };
    for (const auto& Case : Cases) {
        SCOPED_TRACE(Case.Name);
        // Guards the premise: if QString stopped folding these pairs, the rest would test nothing
        // of the registry.
        ASSERT_EQ(Case.First.compare(Case.Second, Qt::CaseInsensitive), 0);
        // Each case gets its own parent key, so names from one case cannot collide with another's.
        const QString Key = QStringLiteral("\\SOFTWARE\\Names\\") + Case.Name;
        {
            // The inner scope ends Reg before Other reads, so what Other sees comes back through
            // the file.
            plat::TRegistry Reg(plat::HKEY_LOCAL_MACHINE);
            ASSERT_TRUE(Reg.OpenKey(Key + QStringLiteral("\\") + Case.First, true));
            Reg.WriteString(Case.First, QStringLiteral("1"));
            Reg.WriteString(Case.Second, QStringLiteral("2"));
            EXPECT_EQ(Reg.GetValueNames(), QStringList{Case.First});
            // Opening with the other spelling must land on the same key, where the second write
            // went.
            ASSERT_TRUE(Reg.OpenKey(Key + QStringLiteral("\\") + Case.Second, true));
            EXPECT_EQ(Reg.ReadString(Case.First), QStringLiteral("2")) << "the other spelling opened another key";
        }
        // The file written holds one name of each and reads back so.
        plat::TRegistry Other(plat::HKEY_LOCAL_MACHINE);
        ASSERT_TRUE(Other.OpenKey(Key, false));
        // Only the first spelling was stored, for the key and the value alike.
        EXPECT_EQ(Other.GetKeyNames(), QStringList{Case.First});
        ASSERT_TRUE(Other.OpenKey(Case.Second, false));
        EXPECT_EQ(Other.GetValueNames(), QStringList{Case.First});
        EXPECT_EQ(Other.ReadString(Case.Second), QStringLiteral("2"));
    }
}

TEST(Registry, ValuesAreListedInInsertionOrderAndKeysSorted)
{
    plat::TRegistry Reg(plat::HKEY_LOCAL_MACHINE);
    ASSERT_TRUE(Reg.OpenKey(QStringLiteral("SOFTWARE\\Quorvel Software\\Ostrel\\Samplers"), true));
    for (const char* Name : {"Zeta", "alpha", "Mid", "beta"})
        Reg.WriteBinaryData(QString::fromLatin1(Name), QByteArray(16, '\0'));
    // Values come back in the order they were first written, not sorted.
    EXPECT_EQ(Reg.GetValueNames(), (QStringList{"Zeta", "alpha", "Mid", "beta"}));
    // Overwriting alpha as ALPHA keeps its place and its spelling. Deleting Zeta and writing it
    // again moves it to the end, so Zeta, alpha, Mid, beta becomes alpha, Mid, beta, Zeta.
    Reg.WriteBinaryData(QStringLiteral("ALPHA"), QByteArray(16, '\1'));
    EXPECT_TRUE(Reg.DeleteValue(QStringLiteral("zeta")));
    // A second delete of the same name finds nothing and returns false.
    EXPECT_FALSE(Reg.DeleteValue(QStringLiteral("zeta")));
    Reg.WriteBinaryData(QStringLiteral("Zeta"), QByteArray(16, '\2'));
    EXPECT_EQ(Reg.GetValueNames(), (QStringList{"alpha", "Mid", "beta", "Zeta"}));
    // Each name still finds its own value after one before it went.
    EXPECT_TRUE(Reg.DeleteValue(QStringLiteral("MID")));
    Reg.WriteBinaryData(QStringLiteral("beta"), QByteArray(16, '\3'));
    EXPECT_EQ(Reg.GetValueNames(), (QStringList{"alpha", "beta", "Zeta"}));
    EXPECT_EQ(Reg.ReadBinaryData(QStringLiteral("Alpha")), QByteArray(16, '\1'));
    EXPECT_EQ(Reg.ReadBinaryData(QStringLiteral("BETA")), QByteArray(16, '\3'));
    EXPECT_EQ(Reg.ReadBinaryData(QStringLiteral("zeta")), QByteArray(16, '\2'));

    // The leading backslash makes this a top-level key beside SOFTWARE.
    ASSERT_TRUE(Reg.OpenKey(QStringLiteral("\\Toolbars"), true));
    for (const char* Name : {"Toolbar2", "MenuBar", "toolbar1", "Toolbar4"})
        ASSERT_TRUE(Reg.CreateKey(QString::fromLatin1(Name)));
    // Subkeys sort by name without case: MenuBar first, then toolbar1 before Toolbar2.
    EXPECT_EQ(Reg.GetKeyNames(), (QStringList{"MenuBar", "toolbar1", "Toolbar2", "Toolbar4"}));
    EXPECT_TRUE(Reg.HasSubKeys());
    // DeleteKey takes a name relative to the open key, matched without case.
    EXPECT_TRUE(Reg.DeleteKey(QStringLiteral("menubar")));
    ASSERT_TRUE(Reg.OpenKey(QStringLiteral("TOOLBAR1"), true));
    Reg.WriteString(QStringLiteral("Rev"), QStringLiteral("1"));
    ASSERT_TRUE(Reg.OpenKey(QStringLiteral("\\Toolbars"), false));
    EXPECT_EQ(Reg.GetKeyNames(), (QStringList{"toolbar1", "Toolbar2", "Toolbar4"}));
    // Rev was written under toolbar1 only, so Toolbar4 must not see it.
    EXPECT_TRUE(Reg.OpenKey(QStringLiteral("Toolbar4"), false));
    EXPECT_FALSE(Reg.ValueExists(QStringLiteral("Rev")));
}

TEST(Registry, ValuesPersistAcrossObjectsAndRootsAreSeparate)
{
    {
        plat::TRegistry Reg(plat::HKEY_LOCAL_MACHINE);
        ASSERT_TRUE(Reg.OpenKey(ConfigKey, true));
        Reg.WriteString(QStringLiteral("Width"), QStringLiteral("640"));
    }
    // The default root is HKEY_CURRENT_USER, whose tree does not hold the key written under the
    // machine root.
    plat::TRegistry Reg;
    EXPECT_EQ(Reg.RootKey, plat::HKEY_CURRENT_USER);
    EXPECT_FALSE(Reg.KeyExists(ConfigKey));
    // Assigning RootKey directly retargets the next OpenKey.
    Reg.RootKey = plat::HKEY_LOCAL_MACHINE;
    ASSERT_TRUE(Reg.OpenKey(ConfigKey, false));
    EXPECT_EQ(Reg.CurrentPath(), ConfigKey);
    EXPECT_EQ(Reg.ReadString(QStringLiteral("Width")), QStringLiteral("640"));
    // Each root keeps its own file.
    EXPECT_TRUE(QFile::exists(MachineFile()));
    EXPECT_FALSE(QFile::exists(plat::TRegistry::StorageFile(plat::HKEY_CURRENT_USER)));

    // Changing the root closes the key.
    Reg.RootKey = plat::HKEY_CURRENT_USER;
    // After the root changes no key is open: reads give empty results and writes throw.
    EXPECT_FALSE(Reg.HasCurrentKey());
    EXPECT_EQ(Reg.ReadString(QStringLiteral("Width")), QString());
    EXPECT_THROW(Reg.WriteString(QStringLiteral("Width"), QStringLiteral("1")), plat::ERegistryException);
}

TEST(Registry, AChangeByAnotherProgramIsSeen)
{
    plat::TRegistry Reg(plat::HKEY_LOCAL_MACHINE);
    ASSERT_TRUE(Reg.OpenKey(ConfigKey, true));
    Reg.WriteString(QStringLiteral("Units"), QStringLiteral("2"));
    // The edit replaces the stored line "Units" sz "2" in place, so the test depends on that
    // on-disk spelling. If the format changes, replace does nothing and the expectation fails.
    QByteArray Content = ReadFileBytes(MachineFile());
    Content.replace("\"Units\" sz \"2\"", "\"Units\" sz \"8\"");
    ReplaceMachineFile(Content);
    // The read returns the other program's value, so the registry looks at the file again before
    // reading rather than serving its earlier copy.
    EXPECT_EQ(Reg.ReadString(QStringLiteral("Units")), QStringLiteral("8"));
}

TEST(Registry, AwkwardTextsAndAllBytesSurviveTheFile)
{
    // Carriage return, line feed, tab, quotes, percent, backslash and non-ASCII letters, all of
    // which the text format has to escape or encode.
    const QString Awkward = QStringLiteral("Line 1\r\nLine 2\t\"quoted\" 100% \\ caf\u00e9 \u266b");
    QByteArray AllBytes;
    for (int B = 0; B < 256; ++B)
        AllBytes += static_cast<char>(B);
    {
        plat::TRegistry Reg(plat::HKEY_CURRENT_USER);
        ASSERT_TRUE(Reg.OpenKey(QStringLiteral("Software\\DirectShow\\Presets\\{1B6A2F7C-0000-4D5E-9A3B-00AA00BBCCDD}"), true));
        // The empty name is the key's default value. It is stored and listed like any other name.
        Reg.WriteString(QString(), QStringLiteral("default value"));
        Reg.WriteString(QStringLiteral("name with \"quotes\" and \\ and %"), Awkward);
        Reg.WriteString(QStringLiteral("Empty"), QString());
        Reg.WriteBinaryData(QStringLiteral("Bytes"), AllBytes);
        Reg.WriteBinaryData(QStringLiteral("NoBytes"), QByteArray());
    }
    // Force a fresh parse of the file: the same bytes under a new identity.
    const QString File = plat::TRegistry::StorageFile(plat::HKEY_CURRENT_USER);
    const QByteArray Content = ReadFileBytes(File);
    // No raw CR or tab reaches the file. The hand-written file below shows CR LF escaped as
    // %0D%0A.
    EXPECT_FALSE(Content.contains('\r'));
    EXPECT_FALSE(Content.contains('\t'));
    ASSERT_TRUE(WriteFileBytes(File + QStringLiteral(".copy"), Content));
    ASSERT_EQ(::rename(QFile::encodeName(File + QStringLiteral(".copy")).constData(), QFile::encodeName(File).constData()), 0);

    plat::TRegistry Reg(plat::HKEY_CURRENT_USER);
    ASSERT_TRUE(Reg.OpenKey(QStringLiteral("Software\\DirectShow\\Presets\\{1B6A2F7C-0000-4D5E-9A3B-00AA00BBCCDD}"), false));
    // The empty name comes first because it was written first.
    EXPECT_EQ(Reg.GetValueNames(), (QStringList{QString(), "name with \"quotes\" and \\ and %", "Empty", "Bytes", "NoBytes"}));
    EXPECT_EQ(Reg.ReadString(QString()), QStringLiteral("default value"));
    EXPECT_EQ(Reg.ReadString(QStringLiteral("NAME WITH \"QUOTES\" AND \\ AND %")), Awkward);
    EXPECT_TRUE(Reg.ValueExists(QStringLiteral("Empty")));
    // An empty string still counts its terminating zero, so its size is 1. The empty binary value
    // NoBytes has size 0 and stays REG_BINARY.
    EXPECT_EQ(Reg.GetDataSize(QStringLiteral("Empty")), 1);
    EXPECT_EQ(Reg.ReadBinaryData(QStringLiteral("Bytes")), AllBytes);
    EXPECT_EQ(Reg.GetValueType(QStringLiteral("NoBytes")), plat::REG_BINARY);
    EXPECT_EQ(Reg.GetDataSize(QStringLiteral("NoBytes")), 0);
}

TEST(Registry, AHandWrittenFileInTheDocumentedFormatReads)
{
    // The format: a QUORVEL-REGISTRY 1 header, skipped # comments and blank lines, one key line
    // per key giving the full path and starting with the root "", that key's values after it, sz
    // text with %XX escapes, binary as hex, and a closing end line.
    ReplaceMachineFile(
        "QUORVEL-REGISTRY 1\n"
        "# a comment\n"
        "key \"\"\n"
        "\n"
        "key \"SOFTWARE\"\n"
        "key \"SOFTWARE\\Quorvel Software\"\n"
        "value \"Two lines\" sz \"a%0D%0Ab\"\n"
        "value \"Bin\" binary \"00ff10\"\n"
        "end\n");
    plat::TRegistry Reg(plat::HKEY_LOCAL_MACHINE);
    ASSERT_TRUE(Reg.OpenKey(QStringLiteral("software\\quorvel software"), false));
    EXPECT_EQ(Reg.ReadString(QStringLiteral("Two lines")), QStringLiteral("a\r\nb"));
    // The name matches without case. The file's hex is lower case while fromHex here is given
    // upper case, and both give the same bytes.
    EXPECT_EQ(Reg.ReadBinaryData(QStringLiteral("bin")), QByteArray::fromHex("00FF10"));
}

TEST(Registry, AFileSavedByAnEditorWithBomAndCrlfReads)
{
    // A UTF-8 byte order mark before the header and CR LF line ends are accepted.
    ReplaceMachineFile(
        "\xEF\xBB\xBFQUORVEL-REGISTRY 1\r\n"
        "key \"\"\r\n"
        "key \"SOFTWARE\"\r\n"
        "value \"Two lines\" sz \"a%0D%0Ab\"\r\n"
        "end\r\n");
    plat::TRegistry Reg(plat::HKEY_LOCAL_MACHINE);
    ASSERT_TRUE(Reg.OpenKey(QStringLiteral("software"), false));
    EXPECT_EQ(Reg.ReadString(QStringLiteral("Two lines")), QStringLiteral("a\r\nb"));
}

TEST(Registry, KeysAreOpenedRelativeCreatedAndDeleted)
{
    plat::TRegistry Reg(plat::HKEY_LOCAL_MACHINE);
    // Without create, a missing key is not opened.
    EXPECT_FALSE(Reg.OpenKey(QStringLiteral("SOFTWARE\\Quorvel Software"), false));
    ASSERT_TRUE(Reg.OpenKey(QStringLiteral("SOFTWARE\\Quorvel Software"), true));
    // With create true, any missing levels are made.
    ASSERT_TRUE(Reg.OpenKey(QStringLiteral("Ostrel\\1\\Config"), true));  // relative to the open key
    EXPECT_EQ(Reg.CurrentPath(), ConfigKey);
    Reg.WriteString(QStringLiteral("Top"), QStringLiteral("104"));
    ASSERT_TRUE(Reg.OpenKey(QStringLiteral("\\SOFTWARE\\Quorvel Software\\Ostrel"), false));
    ASSERT_TRUE(Reg.CreateKey(QStringLiteral("Samplers")));
    // CreateKey adds a subkey under the open key without opening it.
    EXPECT_EQ(Reg.GetKeyNames(), (QStringList{"1", "Samplers"}));

    // After CloseKey, listing calls give empty results and paths resolve from the root.
    Reg.CloseKey();
    EXPECT_FALSE(Reg.HasCurrentKey());
    EXPECT_TRUE(Reg.GetValueNames().isEmpty());
    EXPECT_FALSE(Reg.DeleteKey(QStringLiteral("SOFTWARE\\Nothing")));
    // Deleting a key takes its whole subtree, Config included, and leaves siblings such as
    // Samplers.
    EXPECT_TRUE(Reg.DeleteKey(QStringLiteral("SOFTWARE\\Quorvel Software\\Ostrel\\1")));
    EXPECT_FALSE(Reg.KeyExists(ConfigKey));
    EXPECT_TRUE(Reg.KeyExists(QStringLiteral("SOFTWARE\\Quorvel Software\\Ostrel\\Samplers")));
    EXPECT_FALSE(Reg.DeleteKey(QString()));  // never the root
}

TEST(Registry, WritesToADeletedOrReadOnlyKeyFail)
{
    plat::TRegistry Reg(plat::HKEY_LOCAL_MACHINE);
    ASSERT_TRUE(Reg.OpenKey(ConfigKey, true));
    plat::TRegistry Other(plat::HKEY_LOCAL_MACHINE);
    // Other deletes the key that Reg still has open.
    ASSERT_TRUE(Other.DeleteKey(ConfigKey));
    // Reg's write then throws instead of creating the key again, as the next line checks.
    EXPECT_THROW(Reg.WriteString(QStringLiteral("Left"), QStringLiteral("54")), plat::ERegistryException);
    EXPECT_FALSE(Other.KeyExists(ConfigKey));

    ASSERT_TRUE(Reg.OpenKey(QStringLiteral("\\SOFTWARE"), false));
    // A read-only open of an existing key succeeds, but any write through it throws.
    ASSERT_TRUE(Reg.OpenKeyReadOnly(QStringLiteral("\\SOFTWARE")));
    EXPECT_THROW(Reg.WriteString(QStringLiteral("Left"), QStringLiteral("54")), plat::ERegistryException);
    // A read-only open never creates, so a missing key fails.
    EXPECT_FALSE(Reg.OpenKeyReadOnly(QStringLiteral("\\Missing")));
}

TEST(Registry, AFailedWriteLeavesTheOldFileIntact)
{
    plat::TRegistry Reg(plat::HKEY_LOCAL_MACHINE);
    ASSERT_TRUE(Reg.OpenKey(ConfigKey, true));
    Reg.WriteString(QStringLiteral("OpenDir"), QStringLiteral("/home/user/sounds"));
    const QByteArray Before = ReadFileBytes(MachineFile());
    const QStringList FilesBefore = ConfigFiles();
    // CommittedWrites counts writes that reached the file. It must not move for the failed one.
    const int Committed = plat::RegistryFaults::CommittedWrites();

    // Makes the next write fail. As the next test shows, the number counts writes from this call,
    // with 1 being the next one.
    plat::RegistryFaults::FailWrite(1);
    try {
        Reg.WriteString(QStringLiteral("SaveDir"), QStringLiteral("/home/user/out"));
        FAIL() << "no exception";
    } catch (const plat::ERegistryException& E) {
        EXPECT_TRUE(E.Message().startsWith(QStringLiteral("Failed to set data for 'SaveDir'"))) << E.Message().toStdString();
    }
    // The old file, the folder listing and the values in memory are all as they were before the
    // failed write.
    EXPECT_EQ(ReadFileBytes(MachineFile()), Before);
    EXPECT_EQ(ConfigFiles(), FilesBefore);  // no temporary file left beside it
    EXPECT_EQ(plat::RegistryFaults::CommittedWrites(), Committed);
    EXPECT_FALSE(Reg.ValueExists(QStringLiteral("SaveDir")));
    EXPECT_EQ(Reg.ReadString(QStringLiteral("OpenDir")), QStringLiteral("/home/user/sounds"));

    // The next write goes through.
    Reg.WriteString(QStringLiteral("SaveDir"), QStringLiteral("/home/user/out"));
    EXPECT_EQ(Reg.ReadString(QStringLiteral("SaveDir")), QStringLiteral("/home/user/out"));
    EXPECT_EQ(plat::RegistryFaults::CommittedWrites(), Committed + 1);
}

TEST(Registry, TheNthWriteFailsAndTheOthersGoOn)
{
    plat::TRegistry Reg(plat::HKEY_LOCAL_MACHINE);
    ASSERT_TRUE(Reg.OpenKey(ConfigKey, true));
    // Only the third write from here fails, which is MRD2. The writes after it go through as
    // usual.
    plat::RegistryFaults::FailWrite(3);
    QStringList Failed;
    for (const char* Name : {"MRD0", "MRD1", "MRD2", "MRD3", "MRD4"}) {
        try {
            Reg.WriteString(QString::fromLatin1(Name), QStringLiteral("/x"));
        } catch (const plat::ERegistryException&) {
            Failed << QString::fromLatin1(Name);
        }
    }
    EXPECT_EQ(Failed, QStringList{QStringLiteral("MRD2")});
    EXPECT_EQ(Reg.GetValueNames(), (QStringList{"MRD0", "MRD1", "MRD3", "MRD4"}));

    // Every write from the next one on fails. WriteString throws, while DeleteValue, DeleteKey and
    // a creating OpenKey return false.
    plat::RegistryFaults::FailWritesFrom(1);
    EXPECT_THROW(Reg.WriteString(QStringLiteral("A"), QStringLiteral("1")), plat::ERegistryException);
    EXPECT_FALSE(Reg.DeleteValue(QStringLiteral("MRD0")));
    EXPECT_FALSE(Reg.DeleteKey(ConfigKey));
    EXPECT_FALSE(Reg.OpenKey(QStringLiteral("\\New"), true));
    // The failed create left no key behind.
    EXPECT_FALSE(Reg.KeyExists(QStringLiteral("\\New")));
    EXPECT_TRUE(Reg.OpenKey(AbsConfigKey, true));  // exists: nothing to write
}

TEST(Registry, TheNextOpenCanBeMadeToFail)
{
    plat::TRegistry Reg(plat::HKEY_LOCAL_MACHINE);
    ASSERT_TRUE(Reg.OpenKey(ConfigKey, true));
    Reg.CloseKey();
    // FailNextOpen() fails one open, and the one after it succeeds.
    plat::RegistryFaults::FailNextOpen();
    EXPECT_FALSE(Reg.OpenKey(ConfigKey, true));
    // A failed open leaves no key open when none was open before.
    EXPECT_FALSE(Reg.HasCurrentKey());
    EXPECT_TRUE(Reg.OpenKey(ConfigKey, true));

    // Two opens fail, and OpenKeyReadOnly counts as an open.
    plat::RegistryFaults::FailNextOpen(2);
    EXPECT_FALSE(Reg.OpenKey(ConfigKey, false));
    EXPECT_FALSE(Reg.OpenKeyReadOnly(ConfigKey));
    // A failed open keeps the key that was open.
    EXPECT_EQ(Reg.CurrentPath(), ConfigKey);
    EXPECT_TRUE(Reg.OpenKey(AbsConfigKey, false));
    // From Config, ConfigKey names Config\SOFTWARE\..., which does not exist, and create is false.
    EXPECT_FALSE(Reg.OpenKey(ConfigKey, false));  // relative to the open key
}

struct TCorruptCase {
    const char* Name;
    const char* Content;
};

// The loader must reject each of these files whole, never keeping the part before the error. The
// cases: no header, no end line, text after end, names equal without case, a key whose parent has
// no line, a bad %XX escape, odd-length or non-hex binary, an unknown type, an unclosed quote and
// invalid UTF-8.
const TCorruptCase CorruptCases[] = {
    {"garbage", "hello world"},
    {"empty file", ""},
    {"no header", "key \"\"\nend\n"},
    {"truncated", "QUORVEL-REGISTRY 1\nkey \"\"\nkey \"SOFTWARE\"\nvalue \"A\" sz \"1\"\n"},
    {"text after end", "QUORVEL-REGISTRY 1\nkey \"\"\nend\nkey \"X\"\n"},
    {"duplicate value", "QUORVEL-REGISTRY 1\nkey \"\"\nvalue \"A\" sz \"1\"\nvalue \"a\" sz \"2\"\nend\n"},
    {"duplicate key", "QUORVEL-REGISTRY 1\nkey \"\"\nkey \"A\"\nkey \"a\"\nend\n"},
    {"orphan key", "QUORVEL-REGISTRY 1\nkey \"\"\nkey \"A\\B\"\nend\n"},
    {"bad escape", "QUORVEL-REGISTRY 1\nkey \"\"\nvalue \"A\" sz \"%G1\"\nend\n"},
    {"odd hex", "QUORVEL-REGISTRY 1\nkey \"\"\nvalue \"A\" binary \"ABC\"\nend\n"},
    {"bad hex", "QUORVEL-REGISTRY 1\nkey \"\"\nvalue \"A\" binary \"zz\"\nend\n"},
    {"unknown type", "QUORVEL-REGISTRY 1\nkey \"\"\nvalue \"A\" dword \"1\"\nend\n"},
    {"unterminated text", "QUORVEL-REGISTRY 1\nkey \"\"\nvalue \"A\" sz \"1\nend\n"},
    {"invalid UTF-8", "QUORVEL-REGISTRY 1\nkey \"\"\nvalue \"A\" sz \"\xff\xfe\"\nend\n"},
};

TEST(Registry, ACorruptFileIsSetAsideAndTheRootStartsEmpty)
{
    for (const TCorruptCase& Case : CorruptCases) {
        SCOPED_TRACE(Case.Name);
        const QByteArray Content(Case.Content);
        // The folder starts empty in each round, so exactly one set-aside file can appear.
        QDir(plat::TRegistry::StorageFolder()).removeRecursively();
        ASSERT_TRUE(QDir().mkpath(plat::TRegistry::StorageFolder()));
        ASSERT_TRUE(WriteFileBytes(MachineFile(), Content));

        plat::TRegistry Reg(plat::HKEY_LOCAL_MACHINE);
        // The first access loads the file, rejects it and renames it to
        // HKEY_LOCAL_MACHINE.reg.corrupt-<suffix>, and the root starts empty.
        EXPECT_FALSE(Reg.KeyExists(QStringLiteral("SOFTWARE")));
        const QStringList Aside = QDir(plat::TRegistry::StorageFolder()).entryList({QStringLiteral("HKEY_LOCAL_MACHINE.reg.corrupt-*")});
        ASSERT_EQ(Aside.size(), 1);
        // The set-aside file keeps the original bytes unchanged.
        EXPECT_EQ(ReadFileBytes(plat::TRegistry::StorageFolder() + QLatin1Char('/') + Aside.first()), Content);

        ASSERT_TRUE(Reg.OpenKey(ConfigKey, true));
        Reg.WriteString(QStringLiteral("Max"), QStringLiteral("false"));
        // A new file is written with a header, and the set-aside copy is left untouched.
        EXPECT_TRUE(ReadFileBytes(MachineFile()).startsWith("QUORVEL-REGISTRY 1\n"));
        EXPECT_EQ(ReadFileBytes(plat::TRegistry::StorageFolder() + QLatin1Char('/') + Aside.first()), Content);
    }
}

TEST(Registry, ACorruptFileFoundByAWriteIsAlsoKept)
{
    plat::TRegistry Reg(plat::HKEY_LOCAL_MACHINE);
    ASSERT_TRUE(Reg.OpenKey(ConfigKey, true));
    ReplaceMachineFile("not a registry");
    // The open key is gone with the file's tree, so the write fails; the corrupt file is kept.
    EXPECT_THROW(Reg.WriteString(QStringLiteral("Max"), QStringLiteral("true")), plat::ERegistryException);
    EXPECT_EQ(QDir(plat::TRegistry::StorageFolder()).entryList({QStringLiteral("*.corrupt-*")}).size(), 1);
    // The absolute path creates the key afresh in the now empty tree, and writes work again.
    ASSERT_TRUE(Reg.OpenKey(AbsConfigKey, true));
    Reg.WriteString(QStringLiteral("Max"), QStringLiteral("true"));
    EXPECT_EQ(Reg.ReadString(QStringLiteral("Max")), QStringLiteral("true"));
}

// Collects the warnings of this process while it lives.
class TWarnings {
public:
    // qInstallMessageHandler returns the handler it replaces, which is kept so it can be put back
    // on destruction.
    TWarnings() { FPrevious = qInstallMessageHandler(&Collect); }
    ~TWarnings()
    {
        // Restores the previous handler and clears the list so the next test starts with none.
        qInstallMessageHandler(FPrevious);
        Collected().clear();
    }
    // A function-local static list, because the handler is a plain function with no object to hold
    // it.
    static QStringList& Collected()
    {
        static QStringList Messages;
        return Messages;
    }

private:
    // Only warnings are kept. Other message types are dropped.
    static void Collect(QtMsgType Type, const QMessageLogContext&, const QString& Message)
    {
        if (Type == QtWarningMsg)
            Collected() << Message;
    }
    QtMessageHandler FPrevious = nullptr;
};

TEST(Registry, AFileBeyondTheSizeLimitIsSetAsideUnreadAndReportedOnce)
{
    // A well-formed file, made too large by a long comment line that is a hole in the file (no disk
    // is used, and reading it would take the whole size in memory).
    QFile File(MachineFile());
    ASSERT_TRUE(QDir().mkpath(plat::TRegistry::StorageFolder()));
    ASSERT_TRUE(File.open(QIODevice::WriteOnly));
    File.write("QUORVEL-REGISTRY 1\n#");
    // Seeking past the end and writing leaves a hole, so the size is MaxFileBytes plus the tail,
    // which is over the limit.
    ASSERT_TRUE(File.seek(plat::TRegistry::MaxFileBytes));
    File.write("\nkey \"\"\nkey \"SOFTWARE\"\nend\n");
    File.close();
    const qint64 Size = QFileInfo(MachineFile()).size();
    ASSERT_GT(Size, plat::TRegistry::MaxFileBytes);

    const TWarnings Warnings;
    plat::TRegistry Reg(plat::HKEY_LOCAL_MACHINE);
    // Asked twice so the check below can tell that the warning is given once, not once per access.
    EXPECT_FALSE(Reg.KeyExists(QStringLiteral("SOFTWARE")));
    EXPECT_FALSE(Reg.KeyExists(QStringLiteral("SOFTWARE")));
    ASSERT_TRUE(Reg.OpenKey(ConfigKey, true));
    // Once the file is set aside, the root works as an empty one and takes new writes.
    Reg.WriteString(QStringLiteral("Max"), QStringLiteral("false"));
    EXPECT_EQ(Reg.ReadString(QStringLiteral("Max")), QStringLiteral("false"));

    const QStringList Aside = QDir(plat::TRegistry::StorageFolder()).entryList({QStringLiteral("HKEY_LOCAL_MACHINE.reg.corrupt-*")});
    ASSERT_EQ(Aside.size(), 1);
    EXPECT_EQ(QFileInfo(plat::TRegistry::StorageFolder() + QLatin1Char('/') + Aside.first()).size(), Size);
    // Exactly one warning names the set-aside file.
    EXPECT_EQ(Warnings.Collected().filter(Aside.first()).size(), 1) << Warnings.Collected().join(QLatin1Char('\n')).toStdString();
}

// A well-formed file of exactly the limit is read; one byte more and it is set aside unread.
TEST(Registry, AFileOfTheSizeLimitReadsAndOneByteMoreIsSetAside)
{
    ASSERT_TRUE(QDir().mkpath(plat::TRegistry::StorageFolder()));
    for (const qint64 Size : {plat::TRegistry::MaxFileBytes, plat::TRegistry::MaxFileBytes + 1}) {
        SCOPED_TRACE(Size);
        for (const QString& Name : QDir(plat::TRegistry::StorageFolder()).entryList(QDir::Files))
            ASSERT_TRUE(QFile::remove(plat::TRegistry::StorageFolder() + QLatin1Char('/') + Name));
        // Head ends with # so the padding lies inside a comment line and the file stays well
        // formed.
        const QByteArray Head = "QUORVEL-REGISTRY 1\nkey \"\"\nkey \"SOFTWARE\"\nvalue \"Max\" sz \"true\"\n#";
        const QByteArray Tail = "\nend\n";
        // The padding is Size minus Head and Tail, so the file is exactly Size bytes.
        ReplaceMachineFile(Head + QByteArray(Size - Head.size() - Tail.size(), 'x') + Tail);
        ASSERT_EQ(QFileInfo(MachineFile()).size(), Size);

        const TWarnings Warnings;
        plat::TRegistry Reg(plat::HKEY_LOCAL_MACHINE);
        // At MaxFileBytes the file is read. At one byte more it is set aside unread.
        const bool Read = Size <= plat::TRegistry::MaxFileBytes;
        ASSERT_EQ(Reg.OpenKey(QStringLiteral("SOFTWARE"), false), Read);
        if (Read)
            EXPECT_EQ(Reg.ReadString(QStringLiteral("Max")), QStringLiteral("true"));
        EXPECT_EQ(QDir(plat::TRegistry::StorageFolder()).entryList({QStringLiteral("*.corrupt-*")}).size(), Read ? 0 : 1);
        // A warning appears only when the file was set aside.
        EXPECT_EQ(Warnings.Collected().isEmpty(), Read) << Warnings.Collected().join(QLatin1Char('\n')).toStdString();
    }
}

TEST(Registry, WritersInTwoThreadsLoseNothing)
{
    // Each thread has its own TRegistry on the same root and writes 50 distinct names.
    auto Writer = [](const QString& Prefix) {
        plat::TRegistry Reg(plat::HKEY_LOCAL_MACHINE);
        // If the open fails, nothing is written and the count below falls short.
        if (!Reg.OpenKey(ConfigKey, true))
            return;
        for (int I = 0; I < 50; ++I)
            Reg.WriteString(Prefix + QString::number(I), QString::number(I));
    };
    std::thread First(Writer, QStringLiteral("first"));
    std::thread Second(Writer, QStringLiteral("second"));
    First.join();
    Second.join();
    plat::TRegistry Reg(plat::HKEY_LOCAL_MACHINE);
    ASSERT_TRUE(Reg.OpenKey(ConfigKey, false));
    // 100 names means none were lost. A writer that saved a tree loaded before the other's writes
    // would leave fewer.
    EXPECT_EQ(Reg.GetValueNames().size(), 100);
}

// Run by WritersInTwoProcessesLoseNothing in a child process.
TEST(RegistryChild, DISABLED_WriteValues)
{
    // The parent passes its own folder so both processes share one file.
    const QString Folder = qEnvironmentVariable("OSTREL_REGISTRY_CHILD_DIR");
    // The DISABLED_ prefix keeps this test out of ordinary runs. Run without the variable, it
    // skips.
    if (Folder.isEmpty())
        GTEST_SKIP() << "run only as the child of WritersInTwoProcessesLoseNothing";
    qputenv("QUORVEL_CONFIG_DIR", QFile::encodeName(Folder));
    plat::TRegistry Reg(plat::HKEY_LOCAL_MACHINE);
    ASSERT_TRUE(Reg.OpenKey(ConfigKey, true));
    for (int I = 0; I < 200; ++I)
        Reg.WriteString(QStringLiteral("child") + QString::number(I), QString::number(I));
}

TEST(Registry, WritersInTwoProcessesLoseNothing)
{
    QProcess Child;
    QProcessEnvironment Env = QProcessEnvironment::systemEnvironment();
    Env.insert(QStringLiteral("OSTREL_REGISTRY_CHILD_DIR"), plat::TRegistry::StorageFolder());
    Child.setProcessEnvironment(Env);
    // The child's output goes to this process's own streams.
    Child.setProcessChannelMode(QProcess::ForwardedChannels);
    const TChildTest Run(QStringLiteral("RegistryChild.DISABLED_WriteValues"));
    Run.Start(Child);
    ASSERT_TRUE(Child.waitForStarted());

    // Start writing once the child writes, so that the two interleave.
    plat::TRegistry Reg(plat::HKEY_LOCAL_MACHINE);
    // Waits until the child has created the key and written child0, so the parent's 100 writes
    // overlap the child's remaining ones. The path is absolute because after one successful open,
    // a relative path would look under Config.
    EXPECT_TRUE(WaitUntil([&] { return Reg.OpenKey(AbsConfigKey, false) && Reg.ValueExists(QStringLiteral("child0")); }, 60000));
    ASSERT_TRUE(Reg.OpenKey(AbsConfigKey, true));
    for (int I = 0; I < 100; ++I)
        Reg.WriteString(QStringLiteral("parent") + QString::number(I), QString::number(I));
    ASSERT_TRUE(Child.waitForFinished(120000));
    EXPECT_EQ(Child.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(Child.exitCode(), 0);
    Run.ExpectRanAlone();
    // 200 child values plus 100 parent values.
    EXPECT_EQ(Reg.GetValueNames().size(), 300);
    EXPECT_EQ(Reg.ReadString(QStringLiteral("child199")), QStringLiteral("199"));
    EXPECT_EQ(Reg.ReadString(QStringLiteral("parent99")), QStringLiteral("99"));
}

}  // namespace
