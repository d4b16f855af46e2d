#pragma once
// Fixture of the document file command and dialog host tests: the program's forms in the test's own
// folder, sound files made by sox (the independent writer and reader), and scripted answers for the
// open and save dialogs, played through the host dialog runner instead of a modal dialog.

#include "tests/shell/ShellFixture.h"
#include "tests/support/Sox.h"

#include "engine/DocumentState.h"
#include "shell/OpenDialogHost.h"
#include "shell/FileMenu.h"
#include "shell/HostDialogRunner.h"
#include "shell/SaveDialogHost.h"

#include <QDir>
#include <QLabel>

#include <deque>
#include <functional>
#include <vector>

enum TDialogHost { OpenHost, SaveHost };

// The question asked when a save could not write its file.
inline const QString SaveFailedQuestion = "Error saving file!\r\n\r\nA file of that name may be open in another program, "
                                          "or its read only file attribute set.\r\n\r\nSave under a different name?";

// What the user does in one dialog: the host it expects, the name typed into the file-name box (a
// full path or a name in the dialog's folder), then the file type and the "Format:" entry chosen (0:
// leave as they are; Format is 1-based: 1 is "8 Bit", 2 "16 Bit"), and OK or Cancel.
struct TDialogAnswer {
    TDialogHost Host = OpenHost;
    QString Name;
    int Type = 0;
    int Format = 0;
    bool Ok = true;
    std::function<void()> Meanwhile = {};  // anything else that happens while the dialog is up
};

// What the dialog showed when it came up.
struct TDialogSeen {
    QDialog* Host = nullptr;
    QString Caption;
    QString PresetName;  // the file-name box's text
};

class FileCommandsTest : public ShellTest {
public:
    void SetUp() override
    {
        ShellTest::SetUp();
        SetHostDialogRunner([this](QDialog& Host) { return Answer(Host); });
    }

    void TearDown() override
    {
        SetHostDialogRunner({});
        EXPECT_TRUE(Dialogs.empty()) << Dialogs.size() << " scripted dialogs were not shown";
        if (MainForm != nullptr)
            WaitIdle();
        ShellTest::TearDown();
    }

    // Starts with no wizard, no open dialog at start and no slice scan after a load; the dialogs open in
    // the test's folder.
    void StartProgram(const QStringList& Arguments = {})
    {
        SetValues({{"ShowWizardOnStartup", "false"}, {"showopendialog", "false"}, {"ScanWaveOnLoad", "false"},
                   {"OpenDir", TestDir()}, {"SaveDir", TestDir()}});
        StartAndShow(OstrelEdition, Arguments);
    }

    void ExpectDialog(const TDialogAnswer& Answer) { Dialogs.push_back(Answer); }

    // Until no worker runs and the window is idle again; a loaded document's slice scan, which the view's
    // next paint starts, has run too.
    static void WaitIdle()
    {
        ASSERT_TRUE(WaitUntil([] {
            return !MainForm->IsBusy() && MainForm->CurrentThread == nullptr && MainForm->FinderThread == nullptr
                && !(FileLoaded && ScanPending);
        }, 20000));
    }

    static void Load(const QString& Name)
    {
        MainForm->LoadFile(Name);
        WaitIdle();
    }

    static QString Caption() { return MainForm->windowTitle(); }
    static QString StatusText() { return MainForm->StatusPanel(1)->text(); }
    static bool FileItemEnabled(const char* Name)
    {
        QAction* Item = CoolFilePopup->Item(QString::fromLatin1(Name));
        return Item != nullptr && Item->isEnabled();
    }

    // The document as edited: its first sample changed and the caption marked.
    static void ModifyDocument(qint16 FirstSample = 1234)
    {
        SampleStore->SetPosition(0);
        SampleStore->WriteBuffer(&FirstSample, sizeof FirstSample);
        MainForm->SetCaptionModified(true);
    }

    static std::vector<qint16> StoreSamples()
    {
        std::vector<qint16> Samples(std::size_t(SampleDataLength / 2));
        SampleStore->SetPosition(0);
        SampleStore->ReadBuffer(Samples.data(), SampleDataLength);
        return Samples;
    }

    static QString Path(const QString& Name) { return TestDir() + QLatin1Char('/') + Name; }

    // A sound made by sox: two tones, 0.05 s.
    static QString MakeSound(const QString& Name, int Rate = 44100, int Channels = 1, int Bits = 16)
    {
        const QString File = Path(Name);
        QDir().mkpath(QFileInfo(File).absolutePath());
        RunSox({QStringLiteral("-n"), QStringLiteral("-r"), QString::number(Rate), QStringLiteral("-c"),
                QString::number(Channels), QStringLiteral("-b"), QString::number(Bits), File, QStringLiteral("synth"),
                QStringLiteral("0.05"), QStringLiteral("sine"), QStringLiteral("300"), QStringLiteral("sine"),
                QStringLiteral("500"), QStringLiteral("vol"), QStringLiteral("0.9")});
        return File;
    }

    // What sox decodes from File, as 16-bit samples.
    static std::vector<qint16> SoxSamples(const QString& File)
    {
        QByteArray Raw;
        RunSox({File, QStringLiteral("-t"), QStringLiteral("raw"), QStringLiteral("-e"), QStringLiteral("signed-integer"),
                QStringLiteral("-b"), QStringLiteral("16"), QStringLiteral("-L"), QStringLiteral("-")},
               &Raw);
        std::vector<qint16> Samples(std::size_t(Raw.size() / 2));
        if (!Samples.empty())
            std::memcpy(Samples.data(), Raw.constData(), Samples.size() * 2);
        return Samples;
    }

    static int SoxBits(const QString& File)
    {
        QByteArray Text;
        RunSox({QStringLiteral("--i"), QStringLiteral("-b"), File}, &Text);
        return Text.trimmed().toInt();
    }

    std::deque<TDialogAnswer> Dialogs;
    std::vector<TDialogSeen> Seen;

private:
    bool Answer(QDialog& Host)
    {
        const bool Open = &Host == OdForm;
        Seen.push_back({&Host, Host.windowTitle(), Open ? OdForm->FileNameText() : SaveForm->FileNameText()});
        if (Dialogs.empty()) {
            ADD_FAILURE() << "unexpected dialog " << Host.windowTitle().toStdString();
            return false;
        }
        const TDialogAnswer Next = Dialogs.front();
        Dialogs.pop_front();
        EXPECT_EQ(Open, Next.Host == OpenHost) << "dialog " << Host.windowTitle().toStdString();
        if (Open) {
            OdForm->SetFileNameText(Next.Name);
        } else {
            SaveForm->SetFileNameText(Next.Name);
            if (Next.Type > 0)
                SaveForm->SelectType(Next.Type);
            if (Next.Format > 0)
                SaveForm->SelectFormat(Next.Format - 1);
        }
        if (Next.Meanwhile)
            Next.Meanwhile();
        return Next.Ok;
    }
};
