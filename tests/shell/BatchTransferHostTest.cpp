// The main window's side of the batch transfer: the open dialog it runs for Add, and the load of a
// listed file.

#include "sampler/ui/BatchTransferHost.h"
#include "shell/HostDialogRunner.h"
#include "shell/MainWindow.h"
#include "shell/OpenDialogHost.h"
#include "tests/shell/ShellFixture.h"

#include <QDir>
#include <QFileDialog>

namespace {

class BatchTransferHostTest : public ShellTest {
protected:
    // The runner is cleared before the base teardown, so no later test runs this test's lambda or
    // its dangling captures.
    void TearDown() override
    {
        SetHostDialogRunner({});
        ShellTest::TearDown();
    }
};

TEST_F(BatchTransferHostTest, AddRunsTheOpenDialogForSeveralWaveformsAndRestoresIt)
{
    ASSERT_TRUE(Start());
    ASSERT_NE(BatchTransferHost, nullptr);
    const QString Folder = TestDir() + "/sounds/";
    QDir().mkpath(Folder);
    MainForm->SetRecentDir(0, QStringLiteral("/recent/one/"));
    const QStringList Chosen{Folder + "a.wav", Folder + "b.wav"};

    QString Title, Accept;
    QFileDialog::FileMode Mode = QFileDialog::AnyFile;
    QString FirstRecent;
    // The runner stands in for the dialog's modal run. It records the dialog's setup as the run
    // saw it, picks two files in Folder and reports acceptance.
    SetHostDialogRunner([&](QDialog& Host) {
        EXPECT_EQ(&Host, OdForm);
        Title = Host.windowTitle();
        Accept = OdForm->OpenDialog->labelText(QFileDialog::Accept);
        Mode = OdForm->OpenDialog->fileMode();
        OdForm->getmrditem(0, FirstRecent);
        OdForm->OpenDialog->setDirectory(Folder);
        emit OdForm->OpenDialog->filesSelected(Chosen);
        return true;
    });
    EXPECT_EQ(BatchTransferHost->ChooseWaveforms(), Chosen);
    EXPECT_EQ(Title, "Select Waveforms");
    EXPECT_EQ(Accept, "&Add");
    EXPECT_EQ(Mode, QFileDialog::ExistingFiles);
    // The recent folder set before the call must reach the dialog's recent list.
    EXPECT_EQ(FirstRecent, "/recent/one/");
    QString Kept;
    MainForm->GetRecentDir(0, Kept);
    EXPECT_EQ(Kept, Folder) << "the folder chosen becomes the first recent folder";

    // After the call, the shared open dialog is back in its single-file Open setup with no file
    // name.
    EXPECT_EQ(OdForm->windowTitle(), "Open Waveform");
    EXPECT_EQ(OdForm->OpenDialog->labelText(QFileDialog::Accept), "&Open");
    EXPECT_FALSE(OdForm->MultiSelect);
    EXPECT_TRUE(OdForm->FileName.isEmpty());

    // Cancel chooses nothing.
    SetHostDialogRunner([](QDialog&) { return false; });
    EXPECT_TRUE(BatchTransferHost->ChooseWaveforms().isEmpty());
}

}  // namespace
