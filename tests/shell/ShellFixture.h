#pragma once
// Fixture of the shell tests: the long-lived forms made as the program body makes them, in the test's
// own registry files and temporary folder, and the registry values of the configuration key.

#include "engine/DocumentState.h"
#include "platform/registry/Registry.h"
#include "shell/Edition.h"
#include "shell/ProgramBody.h"
#include "shell/MainWindow.h"
#include "tests/support/ScriptedMessages.h"
#include "tests/support/TestSupport.h"

#include <QDir>
#include <QStringList>

#include <gtest/gtest.h>

inline void PrintTo(const TEdition* Edition, std::ostream* Out)
{
    *Out << Edition->Product().toStdString();
}

class ShellTest : public ::testing::Test {
public:
    void SetUp() override
    {
        qputenv("QUORVEL_WAVEDEV", "null");
        // The DirectX menus list no effect of the machine's.
        qputenv("LADSPA_PATH", "");
        ResetShellState();
        SetEdition(OstrelEdition);
    }

    void TearDown() override
    {
        DestroyApplicationForms();
        ResetShellState();
        SetEdition(OstrelEdition);
    }

    // The module values back at their values of a fresh process.
    static void ResetShellState()
    {
        ResetDocumentState();
        DisplayColours = DefaultDisplayColours;
        ShowPointIcons = ShowLockIcons = ShowEnableIcons = true;
        FilterEnable = false;
        ShowButtonText = true;
        OldRightButton = false;
        PromptSave = true;
        ShowTipsSetting = true;
        ControlPanelPath.clear();
        WaveEditorPath.clear();
        SdsOffSetting = 0;
        MidiChannelSetting = 1;
        HaidSetting = 0;
        WindowWidth = 640;
        WindowHeight = 480;
        WindowTop = 104;
        WindowLeft = 54;
        WindowStateSetting = wsNormal;
        MainFormClosing = false;
    }

    // Makes the ten forms for Edition; true when the main window could be made.
    bool Start(const TEdition& Edition = OstrelEdition, const QStringList& Arguments = {})
    {
        SetEdition(Edition);
        return CreateApplicationForms(Arguments);
    }

    // Starts, shows the main window and waits until it has shown.
    void StartAndShow(const TEdition& Edition = OstrelEdition, const QStringList& Arguments = {})
    {
        ASSERT_TRUE(Start(Edition, Arguments));
        MainForm->show();
        ASSERT_TRUE(WaitUntil([] { return MainForm->isVisible(); }));
    }

    // Asks the main window to close and waits until it has (false when it stays open).
    static bool CloseMainForm(int TimeoutMs = 3000)
    {
        MainForm->close();
        return WaitUntil([] { return !MainForm->isVisible(); }, TimeoutMs);
    }

    static QString ConfigKey(const TEdition& Edition = CurrentEdition())
    {
        return QStringLiteral("\\") + Edition.ConfigKey.toString();
    }

    // The configuration key of HKEY_LOCAL_MACHINE (created when missing).
    static void OpenConfig(plat::TRegistry& Key, const TEdition& Edition = CurrentEdition())
    {
        Key.RootKey = plat::HKEY_LOCAL_MACHINE;
        ASSERT_TRUE(Key.OpenKey(ConfigKey(Edition), true));
    }

    static void SetValues(const QList<QPair<QString, QString>>& Values, const TEdition& Edition = CurrentEdition())
    {
        plat::TRegistry Key;
        OpenConfig(Key, Edition);
        for (const auto& [Name, Text] : Values)
            Key.WriteString(Name, Text);
    }

    static QString Value(const QString& Name)
    {
        plat::TRegistry Key(plat::HKEY_LOCAL_MACHINE);
        return Key.OpenKey(ConfigKey(), false) ? Key.ReadString(Name) : QString();
    }

    static bool HasValue(const QString& Name)
    {
        plat::TRegistry Key(plat::HKEY_LOCAL_MACHINE);
        return Key.OpenKey(ConfigKey(), false) && Key.ValueExists(Name);
    }

    // Names under the configuration key, in the order they were first written.
    static QStringList ValueNames()
    {
        plat::TRegistry Key(plat::HKEY_LOCAL_MACHINE);
        return Key.OpenKey(ConfigKey(), false) ? Key.GetValueNames() : QStringList();
    }

    static void DeleteAllValues()
    {
        plat::TRegistry Key;
        OpenConfig(Key);
        for (const QString& Name : Key.GetValueNames())
            ASSERT_TRUE(Key.DeleteValue(Name));
    }

    // The visible range: bytes Start up to End of the sound.
    static void SetView(qint64 Start, qint64 End)
    {
        ViewStart = qint32(Start);
        ViewEnd = quint32(End);
        ViewLength = qint32(End - Start);
    }

    static QString TempDir() { return TestDir() + QStringLiteral("/tmp"); }

    // The store files ("CVT" temporary files) in Folder.
    static QStringList StoreFiles(const QString& Folder = TempDir())
    {
        return QDir(Folder).entryList({QStringLiteral("CVT*")}, QDir::Files);
    }
};
