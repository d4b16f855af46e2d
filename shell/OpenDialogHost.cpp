/*
 * Hosts a non-native QFileDialog embedded as a child widget of TOdForm. Beneath it sit a format
 * and size readout row, a Play button with an Auto Play check, and a recent-folder box. Execute
 * clears the last results, sets the file mode and folder, resets the preview, and runs the form
 * modally through RunHostDialog. On OK it stores the chosen names in FileName and Files and
 * records the folder in the recent box and in MainForm->OpenDir. Queued current-row changes probe
 * the file with ProbeWaveFile and play it on WaveAudio when Auto Play is ticked; the device's end
 * callback puts the Play caption back.
 */
#include "shell/OpenDialogHost.h"

#include "engine/WaveDevice.h"
#include "shell/HostDialogRunner.h"
#include "shell/MainWindow.h"
#include "shell/WaveFileProbe.h"

#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QFileSystemModel>
#include <QHeaderView>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTreeView>
#include <QVBoxLayout>

// Starts null; FormCreate's queued opening call expects it to name this form by the time it runs.
TOdForm* OdForm = nullptr;

namespace {

// The button's caption also records the preview state, and code compares the text against these
// two strings: Play means idle, Stop means playing.
const QString PlayCaption = QStringLiteral("Play");
// Wide enough for the file list's name, size, type and date columns side by side.
constexpr int DefaultWidth = 760;
constexpr int DefaultHeight = 520;
const QString StopCaption = QStringLiteral("Stop");

QString LowerSuffix(const QString& Name)
{
    const QString Suffix = QFileInfo(Name).suffix().toLower();
    // "a/B.WAV" gives ".wav"; a name with no suffix gives an empty string rather than ".".
    return Suffix.isEmpty() ? QString() : QLatin1Char('.') + Suffix;
}

}  // namespace

TOdForm::TOdForm(QWidget* Parent)
    : QDialog(Parent)
{
    setObjectName(QStringLiteral("OdForm"));
    setWindowTitle(QStringLiteral("Open Waveform"));

    OpenDialog = new QFileDialog(this);
    OpenDialog->setObjectName(QStringLiteral("OpenDialog"));
    // Qt::Widget, together with the non-native option, lets the file dialog sit in this form's
    // layout instead of opening as a window of its own.
    OpenDialog->setWindowFlags(Qt::Widget);
    OpenDialog->setOption(QFileDialog::DontUseNativeDialog);
    OpenDialog->setSizeGripEnabled(false);
    OpenDialog->setAcceptMode(QFileDialog::AcceptOpen);
    const QString WaveFilter = QStringLiteral("Wave (Microsoft) (*.wav)");
    OpenDialog->setNameFilters({QStringLiteral("AIFF (Apple) (*.aif)"), WaveFilter, QStringLiteral("All files (*.*)")});
    OpenDialog->setDefaultSuffix(QStringLiteral("wav"));
    // The type of the default extension is chosen at first, so that wave files are listed.
    OpenDialog->selectNameFilter(WaveFilter);

    FormatLabel = new QLabel(this);
    FormatLabel->setObjectName(QStringLiteral("FormatLabel"));
    SizeLabel = new QLabel(this);
    SizeLabel->setObjectName(QStringLiteral("SizeLabel"));
    PlayButton = new QPushButton(PlayCaption, this);
    PlayButton->setObjectName(QStringLiteral("PlayButton"));
    Chek = new QCheckBox(QStringLiteral("Auto Play"), this);
    Chek->setObjectName(QStringLiteral("Chek"));
    Chek->setChecked(true);
    cmbRecent = new QComboBox(this);
    cmbRecent->setObjectName(QStringLiteral("cmbRecent"));
    cmbRecent->setToolTip(QStringLiteral("Select recently used directory"));
    cmbRecent->setMinimumContentsLength(30);

    auto* Panel = new QHBoxLayout;
    Panel->addWidget(new QLabel(QStringLiteral("Format:"), this));
    Panel->addWidget(FormatLabel, 1);
    Panel->addWidget(new QLabel(QStringLiteral("Size:"), this));
    Panel->addWidget(SizeLabel, 1);
    Panel->addWidget(PlayButton);
    Panel->addWidget(Chek);
    auto* Recent = new QHBoxLayout;
    Recent->addWidget(new QLabel(QStringLiteral("Recent:"), this));
    Recent->addWidget(cmbRecent, 1);
    auto* Layout = new QVBoxLayout(this);
    Layout->addWidget(OpenDialog, 1);
    Layout->addLayout(Panel);
    Layout->addLayout(Recent);

    WaveAudio = new TWaveDevice(this);
    // Runs when the device reports the end of output; the destructor clears it because it captures
    // this.
    WaveAudio->OnWaveoutput = [this](QObject*) { PlayButton->setText(PlayCaption); };

    // A click makes a row current before it selects it and before the name box follows the selection:
    // the preview runs once the click is done, for the file the cursor is on.
    connect(
        OpenDialog, &QFileDialog::currentChanged, this, [this](const QString& Path) { OpenDialogSelectionChange(Path); },
        Qt::QueuedConnection);
    FitColumnsToContents();
    connect(OpenDialog, &QFileDialog::filesSelected, this, [this](const QStringList& Chosen) {
        // Execute falls back to the name box when no name arrives here.
        FAccepted = Chosen.value(0);
        Files = Chosen;
    });
    // The embedded dialog's OK and Cancel end the host form's modal run.
    connect(OpenDialog, &QDialog::accepted, this, &QDialog::accept);
    connect(OpenDialog, &QDialog::rejected, this, &QDialog::reject);
    connect(PlayButton, &QPushButton::clicked, this, [this] { PlayButtonClick(); });
    connect(cmbRecent, &QComboBox::activated, this, [this] { cmbRecentChange(); });

    FormCreate();
}

TOdForm::~TOdForm()
{
    // The device is deleted later, with the form's children, so clearing the callback stops it
    // from calling into this form.
    WaveAudio->OnWaveoutput = nullptr;
}

void TOdForm::FormCreate()
{
    LastPreviewed.clear();
    // Without a main window there is no initial folder and no automatic opening.
    if (MainForm == nullptr)
        return;
    SetInitialDir(MainForm->OpenDir);
    // Runs once the program body processes its pending messages, when OdForm refers to this form.
    if (MainForm->ShowOpenDialog && MainForm->ProgramArguments.isEmpty() && !QCoreApplication::closingDown())
        QMetaObject::invokeMethod(
            this, [] { if (MainForm != nullptr) MainForm->OpenFile(); }, Qt::QueuedConnection);
}

QString TOdForm::InitialDir() const
{
    return FInitialDir;
}

void TOdForm::SetInitialDir(const QString& Folder)
{
    FInitialDir = Folder;
    if (MainForm != nullptr)
        MainForm->OpenDir = Folder;
}

bool TOdForm::Execute()
{
    FAccepted.clear();
    Files.clear();
    // OpenDialogClose resets MultiSelect after every run, so callers must set it before each
    // Execute.
    OpenDialog->setFileMode(MultiSelect ? QFileDialog::ExistingFiles : QFileDialog::ExistingFile);
    // If the folder does not exist, the dialog keeps its current directory.
    if (QDir(FInitialDir).exists())
        OpenDialog->setDirectory(FInitialDir);
    // Accepting or rejecting hides the embedded dialog, so it is shown again on every run.
    OpenDialog->setVisible(true);
    FormShow();
    OpenDialogShow();
    const bool Accepted = RunHostDialog(*this);
    if (Accepted) {
        // Files falls back to a one-item list holding this same name.
        FileName = FAccepted.isEmpty() ? CurrentFile() : FAccepted;
        if (Files.isEmpty())
            Files = {FileName};
        OpenDialogFileOK();
    }
    // Playback stops after every run, but the initial folder follows the file only after OK.
    OpenDialogClose();
    if (Accepted)
        FormClose();
    return Accepted;
}

void TOdForm::FitColumnsToContents()
{
    resize(DefaultWidth, DefaultHeight);
    // Depends on the object names of the widgets inside Qt's own dialog; if they are not found,
    // the default column widths stay.
    auto* Details = OpenDialog->findChild<QTreeView*>(QStringLiteral("treeView"));
    auto* Folders = OpenDialog->findChild<QFileSystemModel*>();
    if (Details == nullptr || Folders == nullptr)
        return;
    // Widths follow the rows in view, so each folder as it is listed.
    connect(Folders, &QFileSystemModel::directoryLoaded, this, [Details] {
        // Column 0, the name column, stretches; the other columns fit their contents each time a
        // folder finishes loading.
        for (int Column = 1; Column < Details->header()->count(); ++Column)
            Details->resizeColumnToContents(Column);
    });
    Details->header()->setStretchLastSection(false);
    Details->header()->setSectionResizeMode(0, QHeaderView::Stretch);
}

QString TOdForm::FileNameText() const
{
    // Without the name box, the name comes from the first selected file.
    if (auto* Box = OpenDialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit")))
        return Box->text();
    return QFileInfo(OpenDialog->selectedFiles().value(0)).fileName();
}

void TOdForm::SetFileNameText(const QString& Text)
{
    if (auto* Box = OpenDialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit")))
        Box->setText(Text);
    else
        OpenDialog->selectFile(Text);
}

void TOdForm::SelectFile(const QString& Name)
{
    OpenDialog->setDirectory(QFileInfo(Name).absolutePath());
    SetFileNameText(QFileInfo(Name).fileName());
    // An empty argument makes the preview use CurrentFile.
    OpenDialogSelectionChange();
}

QString TOdForm::CurrentFile() const
{
    const QString Text = FileNameText();
    // "take.wav" with the dialog in /snd gives "/snd/take.wav"; absolute or empty text is returned
    // unchanged.
    if (Text.isEmpty() || QFileInfo(Text).isAbsolute())
        return Text;
    return OpenDialog->directory().filePath(Text);
}

// ---- recent folders -----------------------------------------------------------------------------------

void TOdForm::addmrditem(int, const QString& Folder)
{
    // The index is ignored; each folder is appended at the end.
    cmbRecent->addItem(Folder);
}

void TOdForm::getmrditem(int Index, QString& Folder) const
{
    Folder = cmbRecent->itemText(Index);
}

void TOdForm::clearmrd()
{
    cmbRecent->clear();
}

void TOdForm::GetRecentDirs(TRecentFolders& Dirs) const
{
    Dirs = RecentFolderEntries(*cmbRecent);
}

void TOdForm::cmbRecentChange()
{
    // Changing the directory can change the name box, so its text is saved and put back
    // afterwards.
    const QString Kept = FileNameText();
    const QString Folder = cmbRecent->currentText();
    if (!Folder.isEmpty())
        OpenDialog->setDirectory(Folder);
    SetFileNameText(Kept);
}

// ---- showing and closing ------------------------------------------------------------------------------

void TOdForm::FormShow()
{
    // Each showing selects the first recent folder and empties the name box.
    if (cmbRecent->count() > 0)
        cmbRecent->setCurrentIndex(0);
    SetFileNameText(QString());
}

void TOdForm::FormClose()
{
    if (!FileName.isEmpty())
        SetInitialDir(QFileInfo(FileName).absolutePath());
}

void TOdForm::OpenDialogShow()
{
    FShowing = true;
    // Forgetting the last preview lets the same file play again in a new run.
    LastPreviewed.clear();
    ClearReadouts();
    if (MainForm != nullptr)
        WaveAudio->SetDeviceID(MainForm->WaveDeviceID);
    if (WaveAudio->OutputOpen) {
        WaveAudio->StopPlayback();
        WaveAudio->CloseOutput();
    }
}

void TOdForm::OpenDialogClose()
{
    FShowing = false;
    MultiSelect = false;
    WaveAudio->StopPlayback();
    WaveAudio->CloseOutput();
    PlayButton->setText(PlayCaption);
}

void TOdForm::OpenDialogFileOK()
{
    SetInitialDir(QFileInfo(FileName).absolutePath());
    PutRecentFolder(*cmbRecent, FolderWithSeparator(FileName));
}

// ---- preview ------------------------------------------------------------------------------------------

void TOdForm::ClearReadouts()
{
    FormatLabel->clear();
    SizeLabel->clear();
}

void TOdForm::StopPreview()
{
    WaveAudio->StopPlayback();
}

void TOdForm::OpenDialogSelectionChange(const QString& Current)
{
    ClearReadouts();
    const QString Name = Current.isEmpty() ? CurrentFile() : Current;
    const QString Suffix = LowerSuffix(Name);
    // Repeating the last preview, a suffix other than .wav or .aif, or a wildcard pattern only
    // stops playback, with no probe.
    if (Name == LastPreviewed || (Suffix != QLatin1String(".wav") && Suffix != QLatin1String(".aif"))
        || Name.contains(QLatin1Char('*'))) {
        StopPreview();
        return;
    }
    // Recorded before the probe, so a second change to the same name only stops playback.
    LastPreviewed = Name;
    StopPreview();
    if (ProbeWaveFile(Name) != prAcceptable)
        return;
    // Several names in the box are quoted; only a single file is previewed.
    if (!Chek->isChecked() || FileNameText().contains(QLatin1Char('"')) || OpenDialog->selectedFiles().size() > 1)
        return;
    WaveAudio->CloseOutput();
    if (PlayButton->text() == PlayCaption)
        PlayButton->setText(StopCaption);
    // A true result from PlayFile puts the Play caption back.
    if (WaveAudio->PlayFile(Name))
        PlayButton->setText(PlayCaption);
}

void TOdForm::PlayButtonClick()
{
    const QString Name = CurrentFile();
    // Plays only when the caption reads Play, the file is a .wav that is not the "*.wav" pattern,
    // and Auto Play is ticked.
    if (PlayButton->text() == PlayCaption && LowerSuffix(Name) == QLatin1String(".wav")
        && QFileInfo(Name).fileName() != QLatin1String("*.wav") && Chek->isChecked()) {
        PlayButton->setText(StopCaption);
        StopPreview();
        ClearReadouts();
        if (ProbeWaveFile(Name) != prAcceptable)
            return;
        WaveAudio->CloseOutput();
        if (WaveAudio->PlayFile(Name))
            PlayButton->setText(PlayCaption);
        return;
    }
    // In every other case, including a press while Stop shows, playback stops and the caption
    // returns to Play.
    PlayButton->setText(PlayCaption);
    StopPreview();
}
