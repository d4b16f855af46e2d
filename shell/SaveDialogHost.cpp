/*
 * Hosts the save dialogs in a single QFileDialog embedded as a plain widget in this form, shared
 * by four TSaveDialog descriptions that differ in filters, default extension, show handler and the
 * main-window folder setting they mirror. TSaveDialog::Execute hands the description to
 * TSaveForm::Run, which loads its filters, preset name and folder into the embedded dialog, runs
 * the show handler for its kind, runs the form modally and, on OK, writes the chosen type and full
 * path back into the description. CurrentDialog, TypeExtensions, Bits and the two combo boxes are
 * state shared by the handlers during a run. Prepare should come first so the Format list shows
 * the document's rate and bits.
 */
#include "shell/SaveDialogHost.h"

#include "engine/DocumentState.h"
#include "shell/HostDialogRunner.h"
#include "shell/MainWindow.h"

#include <QComboBox>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>

TSaveForm* SaveForm = nullptr;

// ---- TSaveDialog --------------------------------------------------------------------------------------

TSaveDialog::TSaveDialog(TSaveForm& Host, TKind Kind, QString TMainForm::*FolderSetting)
    : Kind(Kind)
    , FHost(Host)
    , FFolderSetting(FolderSetting)
{
    // The folder setting is read once, here; with no main window the dialog starts with an empty
    // folder, which Run skips because it only uses InitialDir when that folder exists.
    if (MainForm != nullptr)
        FInitialDir = MainForm->*FFolderSetting;
}

void TSaveDialog::SetInitialDir(const QString& Folder)
{
    FInitialDir = Folder;
    // Writes through the member pointer, so for SaveDialog the folder also lands in
    // TMainForm::SaveDir, and each of the four dialogs remembers its own folder.
    if (MainForm != nullptr)
        MainForm->*FFolderSetting = Folder;
}

bool TSaveDialog::Execute()
{
    return FHost.Run(*this);
}

// ---- TSaveForm ----------------------------------------------------------------------------------------

TSaveForm::TSaveForm(QWidget* Parent)
    : QDialog(Parent)
{
    setObjectName(QStringLiteral("SaveForm"));
    setWindowTitle(QStringLiteral("Save File As"));

    FileDialog = new QFileDialog(this);
    FileDialog->setObjectName(QStringLiteral("FileDialog"));
    // Qt::Widget turns the file dialog into a child widget of this form's layout instead of a
    // window of its own; only the non-native dialog can be embedded like this, and only it has the
    // "fileNameEdit" box that FileNameText looks for.
    FileDialog->setWindowFlags(Qt::Widget);
    FileDialog->setOption(QFileDialog::DontUseNativeDialog);
    FileDialog->setSizeGripEnabled(false);
    FileDialog->setAcceptMode(QFileDialog::AcceptSave);

    FormatLabel = new QLabel(QStringLiteral("Format:"), this);
    FormatLabel->setObjectName(QStringLiteral("FormatLabel"));
    FormatCombo = new QComboBox(this);
    FormatCombo->setObjectName(QStringLiteral("FormatCombo"));
    // The Format row is visible only while the wave dialog runs: SaveDialogShow shows it and Run
    // hides it again through SaveDialogClose.
    FormatLabel->hide();
    FormatCombo->hide();
    cmbRecent = new QComboBox(this);
    cmbRecent->setObjectName(QStringLiteral("cmbRecent"));
    cmbRecent->setToolTip(QStringLiteral("Select recently used directory"));
    cmbRecent->setMinimumContentsLength(30);

    auto* Format = new QHBoxLayout;
    Format->addWidget(FormatLabel);
    Format->addWidget(FormatCombo, 1);
    auto* Recent = new QHBoxLayout;
    Recent->addWidget(new QLabel(QStringLiteral("Recent:"), this));
    Recent->addWidget(cmbRecent, 1);
    auto* Layout = new QVBoxLayout(this);
    Layout->addWidget(FileDialog, 1);
    Layout->addLayout(Format);
    Layout->addLayout(Recent);

    SaveDialog = new TSaveDialog(*this, TSaveDialog::dkWave, &TMainForm::SaveDir);
    SaveDialog->Filters = {QStringLiteral("AIFF (Apple) (*.aif)"), QStringLiteral("Wave (Microsoft) (*.wav)")};
    SaveDialog->DefaultExt = QStringLiteral("wav");
    // The 1-based index 2 makes Wave the preset type.
    SaveDialog->FilterIndex = 2;

    SaveFontDialog = new TSaveDialog(*this, TSaveDialog::dkSoundBank, &TMainForm::SaveSFDir);
    SaveFontDialog->Title = QStringLiteral("Save Sound Bank");
    SaveFontDialog->Filters = {QStringLiteral("AKP (*.akp)"),           QStringLiteral("DLS level 1 (*.dls)"),
                               QStringLiteral("GigaSampler (*.gig)"),   QStringLiteral("Pinnacle bank (*.pbf)"),
                               QStringLiteral("Reaktor map (*.map)"),   QStringLiteral("REX (*.rex)"),
                               QStringLiteral("Sound Font 2.0 (*.sf2)")};
    SaveFontDialog->DefaultExt = QStringLiteral("sf2");
    // Index 7 presets Sound Font 2.0, the last of the seven filters.
    SaveFontDialog->FilterIndex = 7;

    SaveMidDialog = new TSaveDialog(*this, TSaveDialog::dkMidiTemplate, &TMainForm::SaveMidDir);
    SaveMidDialog->Title = QStringLiteral("Save Template File");
    SaveMidDialog->Filters = {QStringLiteral("Midi Format 0 Files (*.mid)"), QStringLiteral("Midi Format 1 Files (*.mid)")};
    // FilterIndex is left at its default of 1, the Format 0 filter.
    SaveMidDialog->DefaultExt = QStringLiteral("mid");

    SaveTrackDialog = new TSaveDialog(*this, TSaveDialog::dkTrack, &TMainForm::SaveTrkDir);
    SaveTrackDialog->Filters = {QStringLiteral("Mixman track file (*.trk)")};
    // Run and ChosenFile strip "*." from DefaultExt, so this value acts as "trk".
    SaveTrackDialog->DefaultExt = QStringLiteral("*.trk");

    // The file that Qt's own Save button accepted; Run prefers it over rebuilding the name from
    // the text box.
    connect(FileDialog, &QFileDialog::fileSelected, this, [this](const QString& Chosen) { FAccepted = Chosen; });
    connect(FileDialog, &QFileDialog::filterSelected, this, [this] {
        // A type change rewrites the extension in the name box, except for track files, whose show
        // handler sets no TypeExtensions.
        if (CurrentDialog != nullptr && CurrentDialog->Kind != TSaveDialog::dkTrack)
            SaveDialogSelectionChange();
    });
    // The embedded dialog's Save and Cancel end the form's modal run with the same result.
    connect(FileDialog, &QDialog::accepted, this, &QDialog::accept);
    connect(FileDialog, &QDialog::rejected, this, &QDialog::reject);
    connect(cmbRecent, &QComboBox::activated, this, [this] { cmbRecentChange(); });
}

TSaveForm::~TSaveForm()
{
    // The descriptions are not QObjects and are deleted here, while the widgets are children of
    // the form.
    delete SaveDialog;
    delete SaveFontDialog;
    delete SaveMidDialog;
    delete SaveTrackDialog;
}

void TSaveForm::Prepare(const TRecentFolders& RecentDirs, quint8 PresetBits, qint32 Rate)
{
    DocumentRate = Rate;
    Bits = PresetBits;
    cmbRecent->clear();
    // Empty entries are skipped, so the list can be shorter than RecentDirs.
    for (const QString& Folder : RecentDirs)
        if (!Folder.isEmpty())
            cmbRecent->addItem(Folder);
}

void TSaveForm::GetRecentDirs(TRecentFolders& Dirs) const
{
    Dirs = RecentFolderEntries(*cmbRecent);
}

// ---- running a dialog ---------------------------------------------------------------------------------

bool TSaveForm::Run(TSaveDialog& Dialog)
{
    // Cleared so that a file accepted in an earlier run cannot be taken for this one.
    FAccepted.clear();
    FileDialog->setNameFilters(Dialog.Filters);
    // FilterIndex is 1-based; an index outside the list selects an empty filter name, because
    // value returns an empty string.
    FileDialog->selectNameFilter(Dialog.Filters.value(Dialog.FilterIndex - 1));
    FileDialog->setDefaultSuffix(QString(Dialog.DefaultExt).remove(QStringLiteral("*.")));
    const QFileInfo Preset(Dialog.FileName);
    // The folder order is: the preset's own folder when FileName is an absolute path and that
    // folder exists, then InitialDir when it exists; otherwise the folder last shown stays.
    if (Preset.isAbsolute() && QDir(Preset.absolutePath()).exists())
        FileDialog->setDirectory(Preset.absolutePath());
    else if (QDir(Dialog.InitialDir()).exists())
        FileDialog->setDirectory(Dialog.InitialDir());
    // A full path puts only its file name into the box, since its folder was already applied
    // above.
    SetFileNameText(Preset.isAbsolute() ? Preset.fileName() : Dialog.FileName);
    FileDialog->setVisible(true);

    CurrentDialog = &Dialog;
    switch (Dialog.Kind) {
    case TSaveDialog::dkWave: SaveDialogShow(); break;
    case TSaveDialog::dkSoundBank: SaveFontDialogShow(); break;
    case TSaveDialog::dkMidiTemplate: SaveMidDialogShow(); break;
    case TSaveDialog::dkTrack: SaveTrackDialogShow(); break;
    }

    // On OK, the chosen type is read back first so that the description's FilterIndex matches the
    // type the user left selected.
    const bool Accepted = RunHostDialog(*this);
    if (Accepted) {
        Dialog.FilterIndex = CurrentFilterIndex();
        // When Qt did not report a file, the box's text is used, resolved to a full path with the
        // default extension.
        Dialog.FileName = FAccepted.isEmpty() ? ChosenFile(Dialog) : FAccepted;
        if (Dialog.Kind == TSaveDialog::dkTrack)
            SaveTrackDialogFileOK();
        else
            OnOK();
    }
    // Runs after both OK and Cancel, so the Format row never stays visible into a dialog of
    // another kind.
    if (Dialog.Kind == TSaveDialog::dkWave)
        SaveDialogClose();
    return Accepted;
}

int TSaveForm::CurrentFilterIndex() const
{
    const int Index = FileDialog->nameFilters().indexOf(FileDialog->selectedNameFilter());
    // No match counts as type 1, so FilterIndex always stays at 1 or more.
    return Index < 0 ? 1 : Index + 1;
}

QString TSaveForm::ChosenFile(const TSaveDialog& Dialog) const
{
    const QString Text = FileNameText();
    // A relative name is resolved in the folder shown: "take" in "/x" with DefaultExt "wav" gives
    // "/x/take.wav".
    QString Name = QFileInfo(Text).isAbsolute() ? Text : FileDialog->directory().filePath(Text);
    const QString Suffix = QString(Dialog.DefaultExt).remove(QStringLiteral("*."));
    if (QFileInfo(Name).suffix().isEmpty() && !Suffix.isEmpty())
        Name += QLatin1Char('.') + Suffix;
    return Name;
}

QString TSaveForm::FileNameText() const
{
    // The name box is found by its object name; without it the first selected file's name is used.
    if (auto* Box = FileDialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit")))
        return Box->text();
    return QFileInfo(FileDialog->selectedFiles().value(0)).fileName();
}

void TSaveForm::SetFileNameText(const QString& Text)
{
    if (auto* Box = FileDialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit")))
        Box->setText(Text);
    else
        FileDialog->selectFile(Text);
}

void TSaveForm::SelectType(int FilterIndex)
{
    FileDialog->selectNameFilter(FileDialog->nameFilters().value(FilterIndex - 1));
    if (CurrentDialog != nullptr && CurrentDialog->Kind != TSaveDialog::dkTrack)
        SaveDialogSelectionChange();
}

void TSaveForm::SelectFormat(int Index)
{
    FormatCombo->setCurrentIndex(Index);
}

// ---- handlers -----------------------------------------------------------------------------------------

void TSaveForm::SaveDialogShow()
{
    FormatLabel->show();
    FormatCombo->show();
    FormatCombo->clear();
    // For a rate of 44100 and two channels the entries read "8 Bit / 44100 hz stereo" and "16 Bit
    // / 44100 hz stereo".
    const QString Format = QStringLiteral(" Bit / ") + QString::number(DocumentRate) + QStringLiteral(" hz")
        + (ChannelCount == 1 ? QStringLiteral(" mono") : QStringLiteral(" stereo"));
    FormatCombo->addItem(QStringLiteral("8") + Format);
    FormatCombo->addItem(QStringLiteral("16") + Format);
    FormatCombo->setCurrentIndex(Bits == 8 ? 0 : Bits == 16 ? 1 : Bits == 24 ? 2 : -1);
    CurrentDialog = SaveDialog;
    TypeExtensions = {QStringLiteral(".aif"), QStringLiteral(".wav")};
    // Applies the preset type's extension to the name box as soon as the dialog opens.
    SaveDialogSelectionChange();
    setWindowTitle(QStringLiteral("Save Waveform As"));
}

void TSaveForm::SaveDialogClose()
{
    FormatLabel->hide();
    FormatCombo->hide();
}

void TSaveForm::SaveFontDialogShow()
{
    CurrentDialog = SaveFontDialog;
    TypeExtensions = {QStringLiteral(".akp"), QStringLiteral(".dls"), QStringLiteral(".gig"), QStringLiteral(".pbf"),
                      QStringLiteral(".map"), QStringLiteral(".rex"), QStringLiteral(".sf2")};
    SaveDialogSelectionChange();
    setWindowTitle(QStringLiteral("Save Sound Bank As"));
}

void TSaveForm::SaveMidDialogShow()
{
    CurrentDialog = SaveMidDialog;
    // Both MIDI types map to ".mid"; this handler does not rewrite the box itself, but a later
    // type change still does.
    TypeExtensions = {QStringLiteral(".mid"), QStringLiteral(".mid")};
    setWindowTitle(QStringLiteral("Save Midi File As"));
}

void TSaveForm::SaveTrackDialogShow()
{
    CurrentDialog = SaveTrackDialog;
    setWindowTitle(QStringLiteral("Save Mixman Track File As"));
}

void TSaveForm::SaveDialogSelectionChange()
{
    QString Text = FileNameText();
    const QString Extension = TypeExtensions.value(CurrentFilterIndex() - 1);
    // Only the name counts: a "." in a folder of a typed path is not an extension.
    const qsizetype NameStart = Text.lastIndexOf(QLatin1Char('/')) + 1;
    const qsizetype Dot = Text.lastIndexOf(QLatin1Char('.'));
    if (Dot < NameStart) {
        if (Text.size() > NameStart)
            Text += Extension;
    } else {
        // "take.aif" with the Wave type becomes "take.wav". An empty box, or one ending in "/", is
        // left unchanged. When TypeExtensions has no entry for the type, a dotted name loses its
        // extension.
        Text = Text.left(Dot) + Extension;
    }
    SetFileNameText(Text);
}

void TSaveForm::OnOK()
{
    // No format entry chosen counts as 16 bits.
    if (!FormatCombo->isHidden() && FormatCombo->currentIndex() >= 0)
        Bits = quint8(FormatCombo->currentIndex() * 8 + 8);
    else
        Bits = 16;
    // The chosen file's folder is recorded in the recent list, which GetRecentDirs later reads.
    if (CurrentDialog != nullptr)
        PutRecentFolder(*cmbRecent, FolderWithSeparator(CurrentDialog->FileName));
}

void TSaveForm::SaveTrackDialogFileOK()
{
    // Track files always count as 16 bits, and no recent folder is recorded for them.
    Bits = 16;
}

void TSaveForm::cmbRecentChange()
{
    if (CurrentDialog == nullptr)
        return;
    // The typed name is saved before the folder is switched and written back after it.
    const QString Kept = FileNameText();
    const QString Folder = cmbRecent->currentText();
    if (!Folder.isEmpty())
        FileDialog->setDirectory(Folder);
    SetFileNameText(Kept);
}
