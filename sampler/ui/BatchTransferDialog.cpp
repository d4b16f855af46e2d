// The "Batch sample transfer" dialog: its controls and the handling of the file list. The batch itself
// is in BatchTransferSending.cpp.

#include "sampler/ui/BatchTransferDialog.h"

#include "engine/DocumentState.h"
#include "platform/messages/MessageService.h"
#include "platform/streams/Streams.h"
#include "sampler/BatchFileProbe.h"
#include "sampler/StatusPanel.h"
#include "sampler/ui/KeymapSettingsDialog.h"
#include "sampler/ui/SampleTransferDialog.h"
#include "sampler/ui/BatchTransferHost.h"
#include "sampler/ui/ProfileChange.h"
#include "sampler/ui/ProfileList.h"
#include "sampler/ui/ProfileManagerDialog.h"
#include "sampler/ui/SamplerDialogRunner.h"
#include "sampler/ui/SamplerHost.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileInfo>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QMimeData>
#include <QPushButton>
#include <QSpinBox>
#include <QTreeWidget>
#include <QUrl>
#include <QVBoxLayout>

#include <algorithm>
#include <functional>

TBatchTrans* BatchTrans = nullptr;

namespace {

const QString PlayCaption = QStringLiteral("Play");
const QString StopCaption = QStringLiteral("Stop");
// Shown for a dropped or opened file that no longer exists. AddClick builds its own text with the
// name in it.
const QString NotFoundText = QStringLiteral("File not found - file may have been moved or deleted");
const QString UnloadableText =
    QStringLiteral("Unable to load file;\r\n\r\nFile is corrupted or is in an unrecognised format.");
const QString UnrecognisedText = QStringLiteral("File type is unrecognised;\r\nMust be 16bit uncompressed format");
constexpr int BatchHelpContext = 39;

QStringList LocalFiles(const QMimeData* Data)
{
    QStringList Names;
    if (Data == nullptr)
        return Names;
    for (const QUrl& Url : Data->urls()) {
        if (Url.isLocalFile())
            Names << Url.toLocalFile();
    }
    return Names;
}

// The file list: an entry dragged onto another exchanges places with it; files dragged in from
// outside go to the dialog.
class TBatchFileList : public QTreeWidget {
public:
    // Both callbacks are called without a null check, so they must be set before any drop; the
    // constructor sets them.
    std::function<void(int From, int To)> Swap;
    std::function<void(const QStringList& Names)> DropFiles;

protected:
    void dragEnterEvent(QDragEnterEvent* Event) override
    {
        // Only drags from outside that carry URLs are taken over; drags within the list go to the
        // base class.
        if (Event->source() != this && Event->mimeData()->hasUrls())
            Event->acceptProposedAction();
        else
            QTreeWidget::dragEnterEvent(Event);
    }
    void dragMoveEvent(QDragMoveEvent* Event) override
    {
        if (Event->source() != this && Event->mimeData()->hasUrls())
            Event->acceptProposedAction();
        else
            QTreeWidget::dragMoveEvent(Event);
    }
    void dropEvent(QDropEvent* Event) override
    {
        if (Event->source() != this) {
            // Non-local URLs are dropped by LocalFiles, so DropFiles may get an empty list.
            DropFiles(LocalFiles(Event->mimeData()));
            Event->acceptProposedAction();
            return;
        }
        // The source is the current item, which is the one the drag started from.
        const QTreeWidgetItem* Target = itemAt(Event->position().toPoint());
        const QTreeWidgetItem* Source = currentItem();
        if (Target != nullptr && Source != nullptr && Target != Source)
            Swap(indexOfTopLevelItem(const_cast<QTreeWidgetItem*>(Source)),
                 indexOfTopLevelItem(const_cast<QTreeWidgetItem*>(Target)));
        // Setting IgnoreAction keeps the drag from moving or removing items itself, so the swap of
        // texts is the only change to the list.
        Event->setDropAction(Qt::IgnoreAction);
        Event->accept();
    }
};

QPushButton* MakeButton(const QString& Caption, const QString& Name)
{
    auto* Button = new QPushButton(Caption);
    Button->setObjectName(Name);
    // With autoDefault off, focusing a button does not make it the dialog's default button.
    Button->setAutoDefault(false);
    return Button;
}

}  // namespace

TBatchTrans::TBatchTrans(QWidget* Parent)
    : QDialog(Parent, Qt::Dialog | Qt::WindowStaysOnTopHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint)
{
    setObjectName(QStringLiteral("BatchTrans"));
    setWindowTitle(QStringLiteral("Batch sample transfer"));
    setProperty("HelpContext", BatchHelpContext);
    setAcceptDrops(true);

    ProfileList = new QComboBox;
    ProfileList->setObjectName(QStringLiteral("ProfileList"));
    ProfileList->setToolTip(QStringLiteral("Select sampler profile"));
    EditButton = MakeButton(QStringLiteral("Edit"), QStringLiteral("EditButton"));

    auto* List = new TBatchFileList;
    List->Swap = [this](int From, int To) { SwapEntries(From, To); };
    List->DropFiles = [this](const QStringList& Names) { FilesDropped(Names); };
    FileList = List;
    FileList->setObjectName(QStringLiteral("FileList"));
    FileList->setToolTip(QStringLiteral("Samples to be transferred (Double click to open)"));
    FileList->setRootIsDecorated(false);
    FileList->setSelectionMode(QAbstractItemView::ExtendedSelection);
    FileList->setDragEnabled(true);
    FileList->setAcceptDrops(true);
    FileList->setDragDropMode(QAbstractItemView::DragDrop);
    FileList->setHeaderLabels({QStringLiteral("Name"), QStringLiteral("Size")});
    FileList->setColumnWidth(0, 323);
    FileList->headerItem()->setTextAlignment(1, Qt::AlignCenter);

    PositionSpin = new QSpinBox;
    PositionSpin->setObjectName(QStringLiteral("PositionSpin"));
    // The first sample position; the range is 0 to 32767.
    PositionSpin->setRange(0, 32767);
    PositionSpin->setValue(0);
    PositionSpin->setToolTip(QStringLiteral("Select sample position to send first sample to"));
    AutoMapBox = new QCheckBox(QStringLiteral("Auto map"));
    AutoMapBox->setObjectName(QStringLiteral("AutoMapBox"));
    AutoMapBox->setChecked(true);

    AddButton = MakeButton(QStringLiteral("Add"), QStringLiteral("AddButton"));
    RemoveButton = MakeButton(QStringLiteral("Remove"), QStringLiteral("RemoveButton"));
    ClearAllButton = MakeButton(QStringLiteral("Clear All"), QStringLiteral("ClearAllButton"));
    SortButton = MakeButton(QStringLiteral("Sort"), QStringLiteral("SortButton"));
    PlayButton = MakeButton(PlayCaption, QStringLiteral("PlayButton"));
    SetMappingButton = MakeButton(QStringLiteral("Set Mapping"), QStringLiteral("SetMappingButton"));
    BatchSendButton = MakeButton(QStringLiteral("Batch Send"), QStringLiteral("BatchSendButton"));
    AbortButton = MakeButton(QStringLiteral("Abort dump"), QStringLiteral("AbortButton"));
    OKButton = MakeButton(QStringLiteral("OK"), QStringLiteral("OKButton"));
    HelpButton = MakeButton(QStringLiteral("Help"), QStringLiteral("HelpButton"));
    AbortButton->setEnabled(false);
    // The list buttons stay disabled until the first entry is appended.
    EnableListButtons(false);

    auto* ProfileGroup = new QGroupBox(QStringLiteral(" Profile: "));
    auto* ProfileRow = new QHBoxLayout(ProfileGroup);
    ProfileRow->addWidget(ProfileList, 1);
    ProfileRow->addWidget(EditButton);
    auto* PositionRow = new QHBoxLayout;
    PositionRow->addWidget(new QLabel(QStringLiteral("Position:")));
    PositionRow->addWidget(PositionSpin);
    PositionRow->addWidget(AutoMapBox);
    PositionRow->addStretch(1);
    auto* Buttons = new QGridLayout;
    QPushButton* const Grid[] = {AddButton,  RemoveButton,   ClearAllButton, SortButton,  PlayButton,
                                 SetMappingButton, BatchSendButton, AbortButton, OKButton, HelpButton};
    // Ten buttons in two rows of five: index 7, the Abort button, goes to row 1, column 2.
    for (int Index = 0; Index < 10; ++Index)
        Buttons->addWidget(Grid[Index], Index / 5, Index % 5);
    auto* Layout = new QVBoxLayout(this);
    Layout->addWidget(ProfileGroup);
    Layout->addWidget(FileList, 1);
    Layout->addLayout(PositionRow);
    Layout->addLayout(Buttons);
    resize(520, 420);

    // activated fires only for a choice the user makes, not for the programmatic selections in
    // FormShow.
    connect(ProfileList, &QComboBox::activated, this, [this] { ProfileChange(); });
    connect(EditButton, &QPushButton::clicked, this, [this] { EditClick(); });
    connect(FileList, &QTreeWidget::itemDoubleClicked, this, [this](QTreeWidgetItem* Item) { FileDoubleClicked(Item); });
    connect(AddButton, &QPushButton::clicked, this, [this] { AddClick(); });
    connect(RemoveButton, &QPushButton::clicked, this, [this] { RemoveClick(); });
    connect(ClearAllButton, &QPushButton::clicked, this, [this] { ClearAllClick(); });
    connect(SortButton, &QPushButton::clicked, this, [this] { SortClick(); });
    connect(PlayButton, &QPushButton::clicked, this, [this] { PlayClick(); });
    connect(SetMappingButton, &QPushButton::clicked, this, [this] { SetMappingClick(); });
    connect(BatchSendButton, &QPushButton::clicked, this, [this] { BatchSendClick(); });
    connect(AbortButton, &QPushButton::clicked, this, [this] { AbortClick(); });
    connect(OKButton, &QPushButton::clicked, this, [this] { accept(); });
    connect(HelpButton, &QPushButton::clicked, this, [this] { HelpClick(); });
}

TBatchTrans::~TBatchTrans()
{
    // The button caption is the audition state, so only a running audition is stopped.
    if (BatchTransferHost != nullptr && PlayButton->text() == StopCaption)
        BatchTransferHost->StopAudition();
}

QStringList TBatchTrans::Files() const
{
    QStringList Names;
    // Column 0 holds the full path as added, in the list's current order.
    for (int Index = 0; Index < FileList->topLevelItemCount(); ++Index)
        Names << FileList->topLevelItem(Index)->text(0);
    return Names;
}

// ---- showing and closing ---------------------------------------------------------------------------

void TBatchTrans::showEvent(QShowEvent* Event)
{
    QDialog::showEvent(Event);
    FormShow();
}

void TBatchTrans::FormShow()
{
    if (SamplerHost == nullptr)
        return;
    // Index 0 is selected before the list is refilled. The stored ProfileIndex is restored only
    // when it is still within the refilled list's count.
    SelectProfileIndex(*ProfileList, 0);
    if (FileLoaded)
        SamplerHost->ReleaseWaveOutput();
    SamplerHost->StatusPanel().SetText(InactiveText);
    FillProfileList(*ProfileList, SamplerHost->ProfilesKey());
    if (ProfileIndex < ProfileList->count())
        SelectProfileIndex(*ProfileList, ProfileIndex);
    ProfileChange();
    // Only the Remove button is re-enabled here, and only when entries remain from an earlier
    // showing.
    RemoveButton->setEnabled(FileList->topLevelItemCount() > 0);
}

void TBatchTrans::reject()
{
    // While a dump can be aborted, Escape or the close button aborts it instead of closing; while
    // sending without that, the close is ignored.
    if (AbortButton->isEnabled()) {
        AbortClick();
        return;
    }
    if (FSending)
        return;
    QDialog::reject();
}

void TBatchTrans::done(int Result)
{
    // The dialog cannot close while a batch is sending, whatever the result.
    if (FSending)
        return;
    StopAudition();
    // Saved here and restored by FormShow the next time the dialog is shown.
    ProfileIndex = ProfileList->currentIndex();
    if (BatchTransferHost != nullptr && FileLoaded)
        BatchTransferHost->ReopenDocumentOutput();
    QDialog::done(Result);
}

// ---- the list ----------------------------------------------------------------------------------------

void TBatchTrans::EnableListButtons(bool Enabled)
{
    // Add, Edit, Set Mapping, OK and Help are not affected.
    for (QPushButton* Button : {RemoveButton, BatchSendButton, SortButton, ClearAllButton, PlayButton})
        Button->setEnabled(Enabled);
}

void TBatchTrans::AppendEntry(const QString& Name, quint32 DataBytes)
{
    // The size is shown in whole kilobytes, rounded down: 5000 bytes show as "4kb".
    auto* Item = new QTreeWidgetItem({Name, QString::number(DataBytes / 1024) + QStringLiteral("kb")});
    Item->setTextAlignment(1, Qt::AlignCenter);
    FileList->addTopLevelItem(Item);
    // A path longer than the column widens it (the list scrolls sideways): every name shows whole.
    const int Width = FileList->columnWidth(0);
    FileList->resizeColumnToContents(0);
    // The column never becomes narrower than before, so the initial 323 stays the minimum.
    FileList->setColumnWidth(0, std::max(Width, FileList->columnWidth(0)));
    EnableListButtons(true);
}

void TBatchTrans::AddClick()
{
    if (BatchTransferHost == nullptr)
        return;
    StopAudition();
    // Missing and unreadable files are reported by name and skipped; each of the rest is appended.
    for (const QString& Name : BatchTransferHost->ChooseWaveforms()) {
        const TBatchFile File = ProbeBatchFile(Name);
        if (File.Kind == TBatchFileKind::Missing)
            plat::MessageDlg("File " + Name + " not found - file may have been moved or deleted", plat::mtWarning,
                             plat::mbOK);
        else if (File.Kind == TBatchFileKind::Unreadable)
            plat::MessageDlg("File " + Name + " corrupted!\r\n", plat::mtWarning, plat::mbOK);
        else
            AppendEntry(Name, File.Layout.DataBytes);
    }
}

void TBatchTrans::dragEnterEvent(QDragEnterEvent* Event)
{
    // While sending, drags are not accepted, so dropEvent is not reached for them.
    if (Event->mimeData()->hasUrls() && !FSending)
        Event->acceptProposedAction();
}

void TBatchTrans::dropEvent(QDropEvent* Event)
{
    FilesDropped(LocalFiles(Event->mimeData()));
    Event->acceptProposedAction();
}

void TBatchTrans::FilesDropped(const QStringList& Names)
{
    if (Names.isEmpty() || FSending)
        return;
    // Only the first dropped name is probed and added.
    const QString& Name = Names.first();
    const TBatchFile File = ProbeBatchFile(Name);
    switch (File.Kind) {
    case TBatchFileKind::Missing:
        plat::MessageDlg(NotFoundText, plat::mtWarning, plat::mbOK);
        return;
    case TBatchFileKind::Unreadable:
        plat::MessageDlg(UnloadableText, plat::mtError, plat::mbOK);
        return;
    case TBatchFileKind::Unsupported:
        plat::MessageDlg(UnrecognisedText, plat::mtWarning, plat::mbOK);
        return;
    case TBatchFileKind::Loadable:
        AppendEntry(Name, File.Layout.DataBytes);
        return;
    }
}

void TBatchTrans::RemoveClick()
{
    if (FileList->selectedItems().isEmpty())
        return;
    // Removing from the end keeps the indices of the items not yet visited unchanged.
    for (int Index = FileList->topLevelItemCount() - 1; Index >= 0; --Index) {
        if (FileList->topLevelItem(Index)->isSelected())
            delete FileList->takeTopLevelItem(Index);
    }
    if (FileList->topLevelItemCount() == 0)
        EnableListButtons(false);
}

void TBatchTrans::ClearAllClick()
{
    FileList->clear();
    EnableListButtons(false);
}

// By file name without folder, as the user's locale orders them.
void TBatchTrans::SortClick()
{
    QList<QTreeWidgetItem*> Items;
    while (FileList->topLevelItemCount() > 0)
        Items << FileList->takeTopLevelItem(0);
    // The sort is stable, so "a/x.wav" and "b/x.wav" keep their list order.
    std::stable_sort(Items.begin(), Items.end(), [](const QTreeWidgetItem* A, const QTreeWidgetItem* B) {
        return QString::localeAwareCompare(QFileInfo(A->text(0)).fileName(), QFileInfo(B->text(0)).fileName()) < 0;
    });
    FileList->addTopLevelItems(Items);
}

void TBatchTrans::SwapEntries(int From, int To)
{
    QTreeWidgetItem* A = FileList->topLevelItem(From);
    QTreeWidgetItem* B = FileList->topLevelItem(To);
    // An index of -1 from indexOfTopLevelItem gives a null item and is ignored.
    if (A == nullptr || B == nullptr || A == B)
        return;
    // The texts of both columns are exchanged rather than the items themselves, so the item
    // objects keep their places.
    for (int Column = 0; Column < 2; ++Column) {
        const QString Text = A->text(Column);
        A->setText(Column, B->text(Column));
        B->setText(Column, Text);
    }
}

// ---- audition and opening ---------------------------------------------------------------------------

void TBatchTrans::StopAudition()
{
    if (PlayButton->text() != StopCaption)
        return;
    PlayButton->setText(PlayCaption);
    if (BatchTransferHost != nullptr)
        BatchTransferHost->StopAudition();
}

void TBatchTrans::PlayClick()
{
    if (PlayButton->text() == StopCaption) {
        StopAudition();
        return;
    }
    const QTreeWidgetItem* Item = FileList->currentItem();
    if (Item == nullptr || BatchTransferHost == nullptr)
        return;
    const QString Name = Item->text(0);
    if (ProbeBatchFile(Name).Kind != TBatchFileKind::Loadable)
        return;
    // The caption is set before AuditionFile, so a finish callback that runs during the call is
    // not overwritten. A false return restores Play.
    PlayButton->setText(StopCaption);
    const bool Playing = BatchTransferHost->AuditionFile(Name, [this] { PlayButton->setText(PlayCaption); });
    if (!Playing)
        PlayButton->setText(PlayCaption);
}

// The file becomes the document, after the save question; this dialog then closes.
void TBatchTrans::FileDoubleClicked(QTreeWidgetItem* Item)
{
    if (Item == nullptr || BatchTransferHost == nullptr || FSending)
        return;
    const QString Name = Item->text(0);
    // The name is captured by value, because the item may be gone when the callback runs.
    BatchTransferHost->QuerySaveThen([this, Name] {
        if (OpenStep(Name))
            accept();
    });
}

bool TBatchTrans::OpenStep(const QString& Name)
{
    // The file is probed again, because it may have changed since it was added.
    switch (ProbeBatchFile(Name).Kind) {
    case TBatchFileKind::Missing:
        plat::MessageDlg(NotFoundText, plat::mtWarning, plat::mbOK);
        return false;
    case TBatchFileKind::Unreadable:
        plat::MessageDlg(UnloadableText, plat::mtError, plat::mbOK);
        return false;
    case TBatchFileKind::Unsupported:
        plat::MessageDlg(UnrecognisedText, plat::mtWarning, plat::mbOK);
        return false;
    case TBatchFileKind::Loadable:
        break;
    }
    StopAudition();
    BatchTransferHost->LoadDocument(Name);
    return true;
}

// ---- mapping, profiles, help --------------------------------------------------------------------------

void TBatchTrans::SetMappingClick()
{
    if (KeymapSettingsDialog == nullptr || SamplerHost == nullptr)
        return;
    TKeymapSettingsDialog& Keymap = *KeymapSettingsDialog;
    // The keymap dialog reads the entry count live each time it asks, not a copy taken now.
    Keymap.BatchFileCount = [this] { return FileList->topLevelItemCount(); };
    Keymap.ReverseBox->setEnabled(false);
    Keymap.BaseNoteBox->setEnabled(false);
    // SetKeymap is given 1 here.
    Keymap.SetKeymap(SamplerHost->KeymapSettings(), 1);
    // The settings are written back only when the dialog is accepted. Afterwards only the reverse
    // box is re-enabled.
    if (RunSamplerDialog(Keymap) == QDialog::Accepted)
        Keymap.GetKeymap(SamplerHost->KeymapSettings());
    Keymap.ReverseBox->setEnabled(true);
}

void TBatchTrans::EditClick()
{
    if (SamplerHost == nullptr || GeneralProfileManagerForm == nullptr)
        return;
    int Index = ProfileList->currentIndex();
    // The profile manager gets the current index. The list is then refilled and the selection
    // applied again, since the profiles may have changed.
    GeneralProfileManagerForm->DisplayPresets(&Index);
    FillProfileList(*ProfileList, SamplerHost->ProfilesKey());
    ProfileChange();
}

void TBatchTrans::ProfileChange()
{
    ChooseListedProfile(*ProfileList);
}

void TBatchTrans::HelpClick()
{
    if (SamplerHost != nullptr)
        SamplerHost->ShowHelp(BatchHelpContext);
}
