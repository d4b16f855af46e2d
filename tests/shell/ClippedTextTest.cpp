// Every text the programs show fits its control, and every menu fits the screen. On a 1920 x 1080
// screen, for both programs: the main window in each unit with the longest read-outs its status bar
// and toolbars can show; every menu, the plug-in columns with a VST folder of 150 plug-ins among them
// (all of them reachable); and every dialog, opened as the user opens it (the recording dialog in each
// unit), page by page. The check runs in a child process that has a screen of that size, with the long
// paths a user may have and with the taller fonts many machines answer "Arial" and "Tahoma" with.

#include "tests/support/ClippedTexts.h"
#include "tests/shell/FileCommandsFixture.h"

#include "effects/DirectXLibrary.h"
#include "effects/VSTLibrary.h"
#include "effects/ui/CDExtractForm.h"
#include "effects/ui/PlugInForm.h"
#include "effects/ui/PlugInMenus.h"
#include "engine/ProgressState.h"
#include "engine/WavParser.h"
#include "engine/ui/ProgressWindow.h"
#include "engine/ui/RecordDialog.h"
#include "platform/ui/ModalDialogRunner.h"
#include "sampler/ui/BatchTransferDialog.h"
#include "sampler/ui/SampleRequestDialog.h"
#include "sampler/ui/SampleTransferDialog.h"
#include "shell/ClipboardImage.h"
#include "shell/HelpMenu.h"
#include "shell/ProcessMenu.h"
#include "shell/SamplerMenu.h"
#include "shell/UnitsMenu.h"
#include "shell/WaveView.h"
#include "tests/peers/cdimage/CdImage.h"
#include "tests/support/ChildTest.h"
#include "tests/support/LadspaPlugIns.h"
#include "tests/support/TallFont.h"

#include <QApplication>
#include <QComboBox>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QProcess>
#include <QPushButton>
#include <QScreen>
#include <QStackedWidget>
#include <QTreeWidget>

#include <functional>
#include <limits>

namespace {

const QSize FullHdScreen(1920, 1080);
// The shortest temporary folder the check runs in.
constexpr int LongTempPathLength = 120;
// A file name as long as users give them.
const QString LongFileName = QStringLiteral("Session 14 - lead vocal, take 3 (comped, de-essed and normalised) - final mix for the mastering engineer");
// Plug-ins in one sub-folder of the VST folder: more menu items than a screen's height holds.
constexpr int ManyVSTPlugIns = 150;

// The View menu's units, each of which the read-outs are checked in.
const struct {
    QAction* TCoolUnitsPopup::*Item;
    const char* Name;
} ReadoutUnits[] = {{&TCoolUnitsPopup::BytesItem, "bytes"},
             {&TCoolUnitsPopup::SamplesItem, "samples"},
             {&TCoolUnitsPopup::SecondsItem, "seconds"},
             {&TCoolUnitsPopup::TimeItem, "time"}};

// One dialog as the user opens it: Open runs the command; While runs, with the dialog up, what opens
// the dialogs it leads to.
struct TDialogCase {
    const char* Name;
    bool FullEditionOnly;
    std::function<void()> Open;
    std::function<void(QDialog&)> While = {};
};

class ClippedTextTest : public FileCommandsTest {
public:
    void SetUp() override
    {
        FileCommandsTest::SetUp();
        Cue = Image.Write(TestDir(), QStringLiteral("disc"));
        ASSERT_FALSE(Cue.isEmpty());
        qputenv("QUORVEL_CD_IMAGES", Cue.toUtf8());
        TDLib::SetLibraryPath(QStringLiteral(MARNEX_LIBRARY));
        TVSTLib::SetLibraryPath(QStringLiteral(QUILLET_LIBRARY));
        // The test effect's parameter names, values and units as long as the plug-in interface allows.
        qputenv("TEST_VST", "mode=pass;text=8");
    }

    void TearDown() override
    {
        SetModalDialogRunner({});
        FileCommandsTest::TearDown();
        TDLib::SetLibraryPath(QString());
        TVSTLib::SetLibraryPath(QString());
        qunsetenv("TEST_VST");
        qunsetenv("QUORVEL_CD_IMAGES");
    }

    // Fails for every text of Window cut short, and for every text cut short on any page of its
    // stacked pages (tabs, wizard pages), shown one at a time.
    static void ExpectWhole(const QString& Name, QWidget& Window)
    {
        QCoreApplication::processEvents();
        QStringList Found = ClippedTexts(Window);
        for (QStackedWidget* Pages : Window.findChildren<QStackedWidget*>()) {
            const int Shown = Pages->currentIndex();
            for (int I = 0; I < Pages->count(); ++I) {
                Pages->setCurrentIndex(I);
                QCoreApplication::processEvents();
                Found << ClippedTexts(Window);
            }
            Pages->setCurrentIndex(Shown);
        }
        Found.removeDuplicates();
        for (const QString& Line : Found)
            ADD_FAILURE() << Name.toStdString() << ": " << Line.toStdString();
    }

    // Every dialog a command runs, through either runner, is shown, checked and cancelled; the dialog
    // a case opens gets its While step first.
    void InspectDialogs(const QString& Edition, const TDialogCase& Case)
    {
        auto Inspect = [this, Edition, &Case](QDialog& Dialog) {
            const bool Outermost = FDepth++ == 0;
            Dialog.show();
            ExpectWhole(Edition + QStringLiteral(" ") + QString::fromLatin1(Case.Name) + QStringLiteral(" (")
                            + QString::fromLatin1(Dialog.metaObject()->className()) + QStringLiteral(")"),
                        Dialog);
            ++FInspected;
            if (Outermost && Case.While)
                Case.While(Dialog);
            Dialog.hide();
            --FDepth;
        };
        SetHostDialogRunner([Inspect](QDialog& Host) {
            Inspect(Host);
            return false;
        });
        SetModalDialogRunner([Inspect](QDialog& Dialog) {
            Inspect(Dialog);
            return int(QDialog::Rejected);
        });
    }

    // A VST folder of empty plug-in files (never loaded) in a sub-folder, and a real test effect.
    QString MakeVSTFolder()
    {
        const QString Folder = Path(QStringLiteral("vst"));
        QDir().mkpath(Folder + QStringLiteral("/Dynamics"));
        for (int I = 0; I < ManyVSTPlugIns; ++I)
            WriteFileBytes(Folder + QStringLiteral("/Dynamics/sidechain-multiband-compressor-x%1.so").arg(I, 3, 10, QLatin1Char('0')), {});
        QFile::link(QStringLiteral(TEST_VST_FOLDER "/testvst_main.so"), Folder + QStringLiteral("/testvst_main.so"));
        return Folder;
    }

    // A WAV file holding the largest sound a document can hold; sparse, so it takes no room.
    QString MakeLargestSound()
    {
        const QString File = Path(LongFileName + QStringLiteral(" (largest).wav"));
        const quint32 DataBytes = 0x7FFFFF00u;
        QFile Out(File);
        EXPECT_TRUE(Out.open(QIODevice::WriteOnly));
        Out.write(WaveImageHeader(2, 44100, 16, DataBytes));
        Out.resize(WaveImageHeaderBytes + qint64(DataBytes));
        return File;
    }

    // The main window of Edition with a document open and its plug-in columns built.
    void StartEdition(const TEdition& Edition)
    {
        ASSERT_TRUE(UseLadspaPlugIns(Path(QStringLiteral("ladspa")), {QStringLiteral("cmt.so"), QStringLiteral("delay_1898.so")}));
        SetValues({{"ShowWizardOnStartup", "false"}, {"showopendialog", "false"}, {"ScanWaveOnLoad", "false"},
                   {"OpenDir", TestDir()}, {"SaveDir", TestDir()}, {"VSTPath", MakeVSTFolder()},
                   {"CDExtractPath", TestDir() + QStringLiteral("/")}},
                  Edition);
        StartAndShow(Edition);
        Load(MakeSound(LongFileName + QStringLiteral(".wav")));
        ASSERT_TRUE(FileLoaded);
        // The sound output as the first play opens it (a cancelled plug-in run reopens it).
        ASSERT_TRUE(MainForm->OpenDocumentOutput());
    }

    // The main window with the longest read-outs in each unit.
    static void ExpectWholeMainWindow(const QString& Edition)
    {
        // The most bars and beats the up-downs reach, over the loop of the whole sound.
        MainForm->BarsLabel->setText(QStringLiteral("32767"));
        MainForm->BeatsLabel->setText(QStringLiteral("32767"));
        MainForm->UpdateTempo();
        for (const auto& Unit : ReadoutUnits) {
            CoolUnitsPopup->Click(CoolUnitsPopup->*(Unit.Item));
            // The selection and the position under the mouse at the end of the longest sound a
            // document can hold, and the zoom factor of its narrowest view (four frames).
            const qint32 Longest = std::numeric_limits<qint32>::max();
            const qint32 OldViewStart = ViewStart;
            MainForm->SetupSelections(0, SampleDataLength);
            MainForm->SelStart = Longest / 2;
            MainForm->SelEnd = Longest;
            ViewStart = Longest;
            SegmentPickX = 0;
            MainForm->ShowSelectionInStatus();
            MainForm->SetStatusText(CurrentEdition().SelectionStatusPanels ? 5 : 3,
                                    QStringLiteral("x%1.0").arg(Longest / 4 + 1));
            ExpectWhole(Edition + QStringLiteral(" main window in ") + QString::fromLatin1(Unit.Name), *MainForm);
            ViewStart = OldViewStart;
            MainForm->SetupSelections(0, SampleDataLength);
        }
    }

    static void ExpectMenusFit(const QString& Edition)
    {
        const QRect Screen = QGuiApplication::primaryScreen()->availableGeometry();
        QStringList Found;
        for (QWidget* Widget : QApplication::allWidgets()) {
            if (auto* Menu = qobject_cast<QMenu*>(Widget))
                Found << MenusPastScreen(*Menu, Screen);
        }
        Found.removeDuplicates();
        for (const QString& Line : Found)
            ADD_FAILURE() << Edition.toStdString() << ": " << Line.toStdString();
        if (CurrentEdition().VSTPlugins) {
            const TPlugInMenus& Menus = *MainForm->PlugInMenus;
            EXPECT_EQ(ReachableItemCount(*Menus.MenuBarItems[Menus.FirstVSTColumn - 1]->menu()), ManyVSTPlugIns + 1)
                << "every VST plug-in has an item";
        }
    }

    static QAction* FirstPlugInItem(int Column)
    {
        QMenu* Menu = MainForm->PlugInMenus->MenuBarItems[Column]->menu();
        for (QAction* Item : Menu->actions())
            if (!Item->menu() && !Item->isSeparator())
                return Item;
        return nullptr;
    }

    std::vector<TDialogCase> DialogCases()
    {
        return {
            {"About box", false, [] { CoolHelpPopup->Click(CoolHelpPopup->HelpAboutItem); }},
            {"Configuration wizard", false, [] { CoolHelpPopup->Click(CoolHelpPopup->ConfigWizardItem); }},
            {"Preferences", false, [] { CoolFilePopup->Click(CoolFilePopup->Options1); }},
            {"Open", false, [] { CoolFilePopup->Click(CoolFilePopup->FileOpenItem); }},
            {"Save As", false, [] { CoolFilePopup->Click(CoolFilePopup->SaveAsitem); }},
            {"Open Point File", false, [] { CoolFilePopup->Click(CoolFilePopup->OpenPoint); }},
            {"Save Point File", false, [] { CoolFilePopup->Click(CoolFilePopup->SavePoint); }},
            {"Save Segments in Loop", false, [] { CoolFilePopup->Click(CoolFilePopup->SplitMenuItem); }},
            {"Adjust Sample Rate", false, [] { CoolProcessPopup->Click(CoolProcessPopup->Adjustsamplerate1); }},
            {"Convert Channels", false, [] { CoolProcessPopup->Click(CoolProcessPopup->Convert1); }},
            {"Normalise", false, [] { CoolProcessPopup->Click(CoolProcessPopup->Normalise1); }},
            {"Quantise", false, [] { CoolProcessPopup->Click(CoolProcessPopup->Bitreduction1); }},
            {"Strip Silence", false, [] { CoolProcessPopup->Click(CoolProcessPopup->StripSilence1); }},
            {"Sensitivity", false, [] { MainForm->SensItemClick(); }},
            {"Bars and beats", false, [] { MainForm->TempoItemClick(); }},
            {"Record", false,
             [] {
                 for (const auto& Unit : ReadoutUnits) {
                     CoolUnitsPopup->Click(CoolUnitsPopup->*(Unit.Item));
                     MainForm->DoRecord(nullptr);
                 }
             },
             [](QDialog& Dialog) { static_cast<TRecordForm&>(Dialog).ChangeButton->click(); }},
            {"Sample Transfer", false, [] { CoolGeneralSamplerPopup->Click(CoolGeneralSamplerPopup->SMIDITransfer1); },
             [](QDialog&) {
                 SMDIForm->SetMappingClick();
                 SReqForm->RequestSample();
             }},
            {"Profile Manager", false, [] { CoolGeneralSamplerPopup->Click(CoolGeneralSamplerPopup->Transmit1); }},
            {"Batch Transfer", false, [] { CoolGeneralSamplerPopup->Click(CoolGeneralSamplerPopup->Batch1); },
             [this](QDialog&) {
                 BatchTrans->FilesDropped({MakeLargestSound()});
                 ExpectWhole(QStringLiteral("Batch Transfer with the largest sound"), *BatchTrans);
                 BatchTrans->SetMappingClick();
             }},
            {"DirectX plug-in", false, [] { MainForm->HandlePlugInClick(FirstPlugInItem(0)); },
             [](QDialog& Dialog) { static_cast<TPlugInForm&>(Dialog).SaveAsClick(); }},
            {"VST plug-in", true,
             [] {
                 const TPlugInMenus& Menus = *MainForm->PlugInMenus;
                 for (QAction* Item : Menus.MenuBarItems[Menus.FirstVSTColumn - 1]->menu()->actions())
                     if (PlugInItemCaption(Item) == QLatin1String("testvst_main"))
                         MainForm->HandleVSTPlugInClick(Item);
             }},
            {"CD Extract", true, [] { MainForm->CDExtractButtonClick(); },
             [](QDialog& Dialog) {
                 auto& Form = static_cast<TCDExtractForm&>(Dialog);
                 Form.cmbDevice->setCurrentIndex(Form.cmbDevice->count() - 1);
                 Form.cmbDeviceChange();
                 ASSERT_TRUE(WaitUntil([&] { return Form.isEnabled() && Form.TrackList->topLevelItemCount() > 0; }, 60000));
                 ExpectWhole(QStringLiteral("CD Extract with the disc's tracks"), Form);
             }},
        };
    }

    int InspectedCount() const { return FInspected; }

private:
    cdimage::TCdImage Image{{300, 200, 150}};
    QString Cue;
    int FDepth = 0;
    int FInspected = 0;
};

// A line edit scrolls a path longer than itself, which is not cutting it; a label cuts it, and so does
// a line edit lower than a line of its font.
TEST(ClippedTexts, ALineEditScrollsWhatALabelCuts)
{
    const QString Path = QStringLiteral("/a folder of a user who names every folder in full").repeated(4);
    QWidget Window;
    Window.resize(300, 80);
    auto* Edit = new QLineEdit(Path, &Window);
    Edit->setGeometry(0, 0, 300, 24);
    auto* Label = new QLabel(Path, &Window);
    Label->setGeometry(0, 40, 300, 24);
    Window.show();
    QStringList Found = ClippedTexts(Window);
    ASSERT_EQ(Found.size(), 1) << Found.join(QLatin1Char('\n')).toStdString();
    EXPECT_TRUE(Found[0].startsWith(QStringLiteral("QWidget > QLabel: "))) << Found[0].toStdString();

    Label->hide();
    Edit->setFixedHeight(Edit->fontMetrics().height() / 2);
    Found = ClippedTexts(Window);
    ASSERT_EQ(Found.size(), 1) << Found.join(QLatin1Char('\n')).toStdString();
    EXPECT_TRUE(Found[0].startsWith(QStringLiteral("QWidget > QLineEdit: "))) << Found[0].toStdString();
    EXPECT_TRUE(Found[0].contains(QStringLiteral("px high"))) << Found[0].toStdString();
}

// Runs the check in a child process whose screen is FullHdScreen.
TEST(ClippedTextScreen, EveryTextAndMenuFitsAFullHdScreen)
{
    // The long paths a user may have: the child's files lie in a temporary folder of at least 120
    // characters (its own test folder inside it), under long names.
    QString LongTemp = TestDir() + QStringLiteral("/temporary files");
    while (LongTemp.size() < LongTempPathLength)
        LongTemp += QStringLiteral("/of a user who names every folder in full");
    ASSERT_TRUE(QDir().mkpath(LongTemp));
    QProcessEnvironment Env;
    Env.insert(QStringLiteral("TMPDIR"), LongTemp);
    // What the child finds is printed with this test's output.
    TChildTest(QStringLiteral("ClippedTextTest.DISABLED_EveryTextAndMenuFits")).RunOnScreen(FullHdScreen, Env);
}

TEST_F(ClippedTextTest, DISABLED_EveryTextAndMenuFits)
{
    ASSERT_EQ(QGuiApplication::primaryScreen()->geometry().size(), FullHdScreen);
    // The fonts many machines answer "Arial" and "Tahoma" with are taller than DejaVu Sans.
    const TTallFont Tall({QStringLiteral("Arial"), QStringLiteral("Tahoma")}, TTallFont::LikeTallerFonts);
    ASSERT_TRUE(Tall.Installed());
    for (const TEdition* Edition : {&OstrelEdition, &CorvaneEdition}) {
        const QString Name = Edition->Product();
        SCOPED_TRACE(Name.toStdString());
        StartEdition(*Edition);
        if (HasFatalFailure())
            return;
        for (const TDialogCase& Case : DialogCases()) {
            if (Case.FullEditionOnly && Edition != &OstrelEdition)
                continue;
            InspectDialogs(Name, Case);
            const int Before = InspectedCount();
            Case.Open();
            EXPECT_GT(InspectedCount(), Before) << Case.Name << " opened no dialog";
            WaitIdle();
        }
        {
            TProcessForm Progress(MainForm);
            Progress.show();
            for (quint8 Operation = 0; Operation <= ProgressOperation::ImportingCDTrack; ++Operation) {
                Progress.SetOperation(Operation);
                ExpectWhole(Name + QStringLiteral(" progress window"), Progress);
            }
        }
        ExpectMenusFit(Name);
        // The lowest rate and the smallest frames give the longest times.
        Load(MakeSound(LongFileName + QStringLiteral(" (low).wav"), LowestSampleRate, 1, 8));
        ExpectWholeMainWindow(Name);

        SetHostDialogRunner([](QDialog&) { return false; });
        SetModalDialogRunner({});
        ASSERT_TRUE(CloseMainForm());
        DestroyApplicationForms();
        ResetShellState();
    }
}

}  // namespace
