// The open and save dialog hosts: the file-name box following the file type, the bit-depth list, the
// recent folder lists, the open dialog's read-outs and preview, the probe, and the dialog runner's
// default on a platform nobody can answer.

#include "tests/shell/FileCommandsFixture.h"

#include "engine/WaveDevice.h"
#include "shell/WaveFileProbe.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFileDialog>
#include <QAbstractItemView>
#include <QCoreApplication>
#include <QMouseEvent>
#include <QPushButton>
#include <QTreeView>

using DialogHostsTest = FileCommandsTest;

namespace {

// Runs Dialog with Play as the user's part; returns Play's result as the dialog's.
bool RunWith(TSaveDialog& Dialog, const std::function<bool()>& Play)
{
    // Swaps the host runner for one that calls Play while the dialog is open, in place of a user,
    // and puts the earlier runner back after Execute so later tests get it again. The lambda
    // captures Play by reference, which holds because the runner is replaced before this function
    // returns.
    const THostDialogRunner Previous = SetHostDialogRunner([&](QDialog&) { return Play(); });
    const bool Ok = Dialog.Execute();
    SetHostDialogRunner(Previous);
    return Ok;
}

// Same as RunWith, for the open dialog on OdForm.
bool RunOpenWith(const std::function<bool()>& Play)
{
    const THostDialogRunner Previous = SetHostDialogRunner([&](QDialog&) { return Play(); });
    const bool Ok = OdForm->Execute();
    SetHostDialogRunner(Previous);
    return Ok;
}

}  // namespace

// ---- save dialogs -------------------------------------------------------------------------------------

TEST_F(DialogHostsTest, FileNameBoxFollowsTheChosenType)
{
    StartProgram();
    // Each case picks one of the save form's dialogs by member pointer, types a name, selects a
    // type index and expects the name box text. Traced from the table: "loop.wav" with type 1
    // becomes "loop.aif" (extension replaced), "loop" with type 2 gains ".wav", "" stays empty,
    // and "take.2.aif" loses only its last extension.
    const struct {
        TSaveDialog* TSaveForm::*Dialog;
        QString Typed;
        int Type;
        QString Shown;
    } Cases[] = {
        {&TSaveForm::SaveDialog, "loop.wav", 1, "loop.aif"},
        {&TSaveForm::SaveDialog, "loop", 2, "loop.wav"},
        {&TSaveForm::SaveDialog, "", 1, ""},
        {&TSaveForm::SaveDialog, "take.2.aif", 2, "take.2.wav"},
        // Only the last path component counts.
        {&TSaveForm::SaveDialog, "/home/u/my.songs/loop", 1, "/home/u/my.songs/loop.aif"},
        {&TSaveForm::SaveFontDialog, "bank", 7, "bank.sf2"},
        {&TSaveForm::SaveFontDialog, "bank.sf2", 2, "bank.dls"},
    };
    // Play returns false, so each dialog ends cancelled and nothing is saved; only the name box
    // text read during play is kept.
    for (const auto& Case : Cases) {
        QString Shown;
        RunWith(*(SaveForm->*Case.Dialog), [&] {
            SaveForm->SetFileNameText(Case.Typed);
            SaveForm->SelectType(Case.Type);
            Shown = SaveForm->FileNameText();
            return false;
        });
        // The typed text is streamed so that a failing case names itself.
        EXPECT_EQ(Shown, Case.Shown) << Case.Typed.toStdString();
    }
}

TEST_F(DialogHostsTest, WaveDialogOffersTheBitDepthsAndReturnsTheChosenOne)
{
    StartProgram();
    // An empty entry sits between two folders; the recent-folders test shows that empties are
    // packed to the end.
    const TRecentFolders Folders = {Path("a/"), "", Path("b/")};
    const struct {
        int Preset;
        int Chosen;  // -1: no entry chosen
        int Bits;
    } Cases[] = {{16, 0, 8}, {8, 1, 16}, {8, -1, 16}};
    for (const auto& Case : Cases) {
        SaveForm->Prepare(Folders, quint8(Case.Preset), 22050);
        SaveForm->SaveDialog->FileName = "take";
        QStringList Entries;
        // -2 differs from the -1 a combo box reports for no current item, so a play that never ran
        // is not mistaken for "nothing selected".
        int Preselected = -2;
        QString HostCaption;
        ASSERT_TRUE(RunWith(*SaveForm->SaveDialog, [&] {
            for (int N = 0; N < SaveForm->FormatCombo->count(); ++N)
                Entries << SaveForm->FormatCombo->itemText(N);
            Preselected = SaveForm->FormatCombo->currentIndex();
            HostCaption = SaveForm->windowTitle();
            // The bit-depth list is visible only while the wave dialog runs; after Execute the
            // same list is expected hidden again.
            EXPECT_FALSE(SaveForm->FormatCombo->isHidden());
            SaveForm->SelectFormat(Case.Chosen);
            return true;
        }));
        // Both entries carry the rate passed to Prepare (22050) and read mono, whatever the
        // preset.
        EXPECT_EQ(Entries, (QStringList{"8 Bit / 22050 hz mono", "16 Bit / 22050 hz mono"}));
        // The preselected entry follows the preset: 8 selects index 0, and 16 selects index 1.
        EXPECT_EQ(Preselected, Case.Preset == 8 ? 0 : 1);
        EXPECT_EQ(HostCaption, "Save Waveform As");
        EXPECT_EQ(SaveForm->GetBits(), Case.Bits);
        // The bare name "take" returns as a path in the test folder with ".wav" added.
        EXPECT_EQ(SaveForm->SaveDialog->FileName, Path("take.wav"));
        EXPECT_TRUE(SaveForm->FormatCombo->isHidden());
    }
    // The track dialog has no format list: always 16 bits.
    SaveForm->Prepare(Folders, 8, 22050);
    // The track dialog is accepted without touching any list, yet the bit depth is 16 although
    // Prepare was given 8.
    ASSERT_TRUE(RunWith(*SaveForm->SaveTrackDialog, [] { return true; }));
    EXPECT_EQ(SaveForm->GetBits(), 16);
    EXPECT_EQ(SaveForm->windowTitle(), "Save Mixman Track File As");
}

TEST_F(DialogHostsTest, RecentFoldersKeepEightNewestFirstWithoutDuplicates)
{
    StartProgram();
    SaveForm->Prepare({Path("a/"), "", Path("b/")}, 16, 44100);
    TRecentFolders Folders;
    SaveForm->GetRecentDirs(Folders);
    // Eight slots: the non-empty folders stay in their order at the front and the empty strings
    // fill the rest.
    EXPECT_EQ(Folders, (TRecentFolders{Path("a/"), Path("b/"), "", "", "", "", "", ""}));

    // Nine accepted saves, each into a newly made folder f1 to f9. Each puts its folder first, so
    // once eight slots are full f1 is pushed out.
    for (int N = 1; N <= 9; ++N) {
        QDir().mkpath(Path(QString("f%1").arg(N)));
        ASSERT_TRUE(RunWith(*SaveForm->SaveDialog, [N] {
            SaveForm->SetFileNameText(QString("%1/f%2/x.wav").arg(TestDir()).arg(N));
            return true;
        }));
    }
    SaveForm->GetRecentDirs(Folders);
    EXPECT_EQ(Folders, (TRecentFolders{Path("f9/"), Path("f8/"), Path("f7/"), Path("f6/"), Path("f5/"), Path("f4/"),
                                       Path("f3/"), Path("f2/")}));

    // Saving into f4 again moves it to the front and removes its old place instead of adding a
    // second entry; the others keep their order.
    ASSERT_TRUE(RunWith(*SaveForm->SaveDialog, [] {
        SaveForm->SetFileNameText(TestDir() + "/f4/y.wav");
        return true;
    }));
    SaveForm->GetRecentDirs(Folders);
    EXPECT_EQ(Folders, (TRecentFolders{Path("f4/"), Path("f9/"), Path("f8/"), Path("f7/"), Path("f6/"), Path("f5/"),
                                       Path("f3/"), Path("f2/")}));
}

TEST_F(DialogHostsTest, ChoosingARecentFolderChangesTheDialogsFolderAndKeepsTheTypedName)
{
    StartProgram();
    QDir().mkpath(Path("one"));
    QDir().mkpath(Path("two"));
    // The list is cleared, then filled at indexes 0 and 1, so index 1 is the "two" folder.
    OdForm->clearmrd();
    OdForm->addmrditem(0, Path("one/"));
    OdForm->addmrditem(1, Path("two/"));
    QString Folder, Typed;
    RunOpenWith([&] {
        OdForm->SetFileNameText("part");
        OdForm->cmbRecent->setCurrentIndex(1);
        // The index is set in code and the handler is called directly, so the test does not depend
        // on a signal connection.
        OdForm->cmbRecentChange();
        Folder = OdForm->OpenDialog->directory().absolutePath();
        // The name typed before the folder change must survive it.
        Typed = OdForm->FileNameText();
        return false;
    });
    EXPECT_EQ(Folder, Path("two"));
    EXPECT_EQ(Typed, "part");
}

// ---- open dialog --------------------------------------------------------------------------------------

TEST_F(DialogHostsTest, SelectionShowsTheFormatAndPreviewsOnlyWhatCanBePlayed)
{
    StartProgram();
    const QString Plain = MakeSound("plain.wav", 44100, 1, 16);
    const QString Wide = MakeSound("wide.wav", 44100, 2, 24);
    WriteFileBytes(Path("notes.txt"), "text");
    TWaveDevice& Audio = *OdForm->WaveAudio;
    // Expected size read-out: the file length minus the 44-byte wave header, divided by 1024 with
    // the remainder dropped.
    const qint64 PlainKb = (QFileInfo(Plain).size() - 44) / 1024;

    RunOpenWith([&] {
        OdForm->SelectFile(Plain);
        EXPECT_EQ(OdForm->FormatLabel->text(), "44100hz / 16 bit / mono");
        EXPECT_EQ(OdForm->SizeLabel->text(), QString("%1 kb").arg(PlainKb));
        EXPECT_TRUE(Audio.Playing);
        EXPECT_EQ(OdForm->PlayButton->text(), "Stop");

        // The same file again does not restart its preview.
        Audio.StopPlayback();
        // The preview was stopped by hand; selecting the same path again must not restart it,
        // which shows the form remembers the last file it previewed.
        OdForm->SelectFile(Plain);
        EXPECT_FALSE(Audio.Playing);

        // A format the program cannot load is shown but not played.
        OdForm->SelectFile(Wide);
        EXPECT_EQ(OdForm->FormatLabel->text(), "44100hz / 24 bit / stereo");
        EXPECT_FALSE(Audio.Playing);

        OdForm->SelectFile(Path("notes.txt"));
        EXPECT_EQ(OdForm->FormatLabel->text(), "");
        EXPECT_FALSE(Audio.Playing);

        // Several files selected: no preview.
        OdForm->SetFileNameText("\"plain.wav\" \"wide.wav\"");
        // LastPreviewed is cleared so that the silence cannot come from the same-file rule, only
        // from there being two names.
        OdForm->LastPreviewed.clear();
        OdForm->OpenDialogSelectionChange();
        EXPECT_FALSE(Audio.Playing);

        // Without "Auto Play" nothing plays, and the button only stops and reads "Play".
        OdForm->Chek->setChecked(false);
        // Selecting wide.wav first makes Plain a new selection, so only the unchecked Auto Play
        // can keep it silent.
        OdForm->SelectFile(Path("wide.wav"));
        OdForm->SelectFile(Plain);
        EXPECT_EQ(OdForm->FormatLabel->text(), "44100hz / 16 bit / mono");
        EXPECT_FALSE(Audio.Playing);
        // With Auto Play off, a click on the button starts nothing; it only stops playback and
        // reads "Play".
        OdForm->PlayButtonClick();
        EXPECT_EQ(OdForm->PlayButton->text(), "Play");
        EXPECT_FALSE(Audio.Playing);

        // With it, the button plays the chosen file and the next click stops it.
        OdForm->Chek->setChecked(true);
        // With Auto Play back on, the button toggles: one click plays the selected file and reads
        // "Stop", the next stops it.
        OdForm->PlayButtonClick();
        EXPECT_TRUE(Audio.Playing);
        EXPECT_EQ(OdForm->PlayButton->text(), "Stop");
        OdForm->PlayButtonClick();
        EXPECT_FALSE(Audio.Playing);
        EXPECT_EQ(OdForm->PlayButton->text(), "Play");
        return false;
    });
    // The dialog's close stops the preview; the probe no longer writes the read-outs.
    EXPECT_FALSE(Audio.OutputOpen);
    // The label is cleared first, so an empty label after probing shows the probe itself does not
    // fill it outside the dialog.
    OdForm->FormatLabel->clear();
    EXPECT_EQ(ProbeWaveFile(Plain), prAcceptable);
    EXPECT_EQ(OdForm->FormatLabel->text(), "");
}

TEST_F(DialogHostsTest, ProbeTellsLoadableUnsupportedAndUnreadableFilesApart)
{
    StartProgram();
    // A RIFF/WAVE header with nothing after it: too short to read.
    WriteFileBytes(Path("short.wav"), "RIFF\x04\0\0\0WAVE");
    // AIFF contents under a .wav name count as unreadable, so the probe judges the contents rather
    // than the extension.
    QFile::copy(MakeSound("real.aif"), Path("aiff-named.wav"));
    // A 32-bit floating-point wave made with sox: readable, but not a format the program loads.
    RunSox({"-n", "-r", "8000", "-c", "1", "-e", "floating-point", "-b", "32", Path("float.wav"), "synth", "0.01", "sine", "100"});
    const QString ReadOnly = MakeSound("locked.aif", 11025, 2, 8);
    // Only read permission for owner and group; such a file still probes as acceptable, and
    // FileReadOnly records the lack of write permission.
    QFile::setPermissions(ReadOnly, QFileDevice::ReadOwner | QFileDevice::ReadGroup);
    const struct {
        QString File;
        TProbeResult Result;
    } Cases[] = {
        {Path("missing.wav"), prUnsupported},
        {Path("short.wav"), prUnreadable},
        {Path("aiff-named.wav"), prUnreadable},
        {Path("float.wav"), prUnsupported},
        {MakeSound("wide.aif", 44100, 1, 24), prUnsupported},
        {MakeSound("plain.wav"), prAcceptable},
        {ReadOnly, prAcceptable},
    };
    // A missing file counts as unsupported rather than unreadable.
    for (const auto& Case : Cases)
        EXPECT_EQ(ProbeWaveFile(Case.File), Case.Result) << Case.File.toStdString();
    // FileReadOnly holds what the last probe found (the locked file); probing a writable file
    // clears it again.
    EXPECT_TRUE(FileReadOnly);
    EXPECT_EQ(ProbeWaveFile(Path("plain.wav")), prAcceptable);
    EXPECT_FALSE(FileReadOnly);
}

TEST_F(DialogHostsTest, WithoutAScreenNobodyCanAnswerSoTheDialogIsCancelled)
{
    StartProgram();
    // An empty runner leaves the default runner, which cancels when no screen is present.
    SetHostDialogRunner({});
    EXPECT_FALSE(SaveForm->SaveDialog->Execute());
    EXPECT_FALSE(OdForm->Execute());
    // Opening a file goes through the same open dialog, so the cancel leaves the window without a
    // file.
    MainForm->OpenFile();
    EXPECT_FALSE(MainForm->HasFile());
}

// The dialog as the user meets it: wave files listed at first, a click in the list fills the read-outs,
// and the list's columns show their contents whole.
TEST_F(DialogHostsTest, TheFileListShowsWaveFilesAndAClickShowsTheFormat)
{
    StartProgram();
    const QString Plain = MakeSound("plain.wav", 44100, 1, 16);
    MakeSound("other.aif", 22050, 2, 16);
    const qint64 PlainKb = (QFileInfo(Plain).size() - 44) / 1024;
    // Starts in the test folder, where both sounds lie, so the list has something to show.
    OdForm->SetInitialDir(TestDir());
    RunOpenWith([&] {
        OdForm->show();
        // The wave filter is the one selected at first, so only .wav files are listed.
        EXPECT_EQ(OdForm->OpenDialog->selectedNameFilter(), "Wave (Microsoft) (*.wav)");
        // The list and detail views are found by object name; if either is missing the case fails
        // here instead of dereferencing null.
        auto* List = OdForm->OpenDialog->findChild<QAbstractItemView*>(QStringLiteral("listView"));
        auto* Details = OdForm->OpenDialog->findChild<QTreeView*>(QStringLiteral("treeView"));
        if (List == nullptr || Details == nullptr) {
            ADD_FAILURE() << "the file dialog has no list";
            return false;
        }
        QModelIndex Row;
        // The dialog's file model fills its rows later, so rows are polled until plain.wav
        // appears.
        const bool Listed = WaitUntil([&] {
            const QModelIndex Root = List->rootIndex();
            for (int R = 0; R < List->model()->rowCount(Root); ++R)
                if (List->model()->index(R, 0, Root).data().toString() == "plain.wav")
                    Row = List->model()->index(R, 0, Root);
            return Row.isValid();
        });
        EXPECT_TRUE(Listed) << "plain.wav is listed";
        if (!Listed)
            return false;

        // A press makes the row current before it selects it and before the name box follows.
        const QPoint At = List->visualRect(Row).center();
        // A real press and release is sent to the viewport's centre of the row, as a user's click,
        // instead of setting the selection in code.
        QMouseEvent Press(QEvent::MouseButtonPress, At, List->viewport()->mapToGlobal(At), Qt::LeftButton,
                          Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(List->viewport(), &Press);
        QMouseEvent Release(QEvent::MouseButtonRelease, At, List->viewport()->mapToGlobal(At), Qt::LeftButton,
                            Qt::NoButton, Qt::NoModifier);
        QCoreApplication::sendEvent(List->viewport(), &Release);
        // The read-outs may update after the click has been handled, so the label is polled until
        // it is filled.
        EXPECT_TRUE(WaitUntil([] { return !OdForm->FormatLabel->text().isEmpty(); }));
        EXPECT_EQ(OdForm->FormatLabel->text(), "44100hz / 16 bit / mono");
        EXPECT_EQ(OdForm->SizeLabel->text(), QString("%1 kb").arg(PlainKb));

        // The detail view is switched on and pending events are processed so that the columns are
        // laid out before their widths are read.
        OdForm->OpenDialog->setViewMode(QFileDialog::Detail);
        QCoreApplication::processEvents();
        for (int Column = 0; Column < Details->model()->columnCount(Details->rootIndex()); ++Column) {
            if (Details->isColumnHidden(Column))
                continue;
            // The cast reaches sizeHintForColumn through the public base-class declaration; it is
            // virtual, so the tree view's own version still runs. Each visible column must be at
            // least as wide as its contents need.
            EXPECT_GE(Details->columnWidth(Column), static_cast<QAbstractItemView*>(Details)->sizeHintForColumn(Column)) << "column " << Column;
        }
        return false;
    });
}
