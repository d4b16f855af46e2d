/*
 * Runs the CD extractor dialog. It lists the drives and reads a disc's table of contents into
 * track rows. From there it previews a track, imports one track into a temporary store, or rips
 * the checked tracks or all of the disc's audio to disk. The drive handle is either the caller's
 * one (FSteps.CDHandle) or the dialog's own, and every open, change and close goes through
 * Handle(). Slow work runs on threads: a TDriveChangeThread for a drive change and a TRipThread
 * for each rip. Each thread finishes through OnTerminate on a guarded pointer, so a dialog that is
 * gone is not touched. While a thread runs, the dialog is disabled and holds a busy cursor;
 * EndRip, EndDiscRip and DriveChanged undo both, and the rip completions report the errors flagged
 * in DocWindow.
 */
#include "effects/ui/CDExtractForm.h"

#include "engine/DocumentState.h"
#include "engine/FileAndMemoryStream.h"
#include "engine/ProgressState.h"
#include "engine/ui/ProgressWindow.h"
#include "platform/cdrom/CdDrive.h"
#include "platform/files/Files.h"
#include "platform/messages/MessageService.h"
#include "platform/threads/MainThread.h"

#include <QApplication>
#include <QCloseEvent>
#include <QComboBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QScreen>
#include <QStyle>
#include <QTreeWidget>

#include <vector>

namespace {

// Frames per second in a CD minute:second:frame address.
constexpr int FramesPerSecond = 75;
constexpr int CdFrameBytes = plat::CdFrameBytes;

const char* const NoDrives = "No CD-ROM devices found";
const char* const NoTracks = "No tracks found";
const char* const DataTrackTitle = "Data track";
constexpr quint8 DataTrackControl = 0x04;  // control bit of a table-of-contents entry
const char* const NoPathWarning =
    "No extraction path has been chosen!\r\n\r\nThe extract to disk option will not work until you select a path.";
const char* const OpenFailed = "An error occurred when opening the CD drive.";
const char* const LowSpace = "Insufficient free space to write CD tracks!\r\nContinute anyway?";
const char* const ImportFailed = "The CD track could not be imported.";
const char* const RipFailed = "The CD tracks could not be written.";

enum TColumn { CheckColumn, NumberColumn, TitleColumn, GapColumn, TimeColumn, SizeColumn };

// The four address bytes are read as a big-endian block number, e.g. bytes 0, 0, 1, 2 give 258.
qint32 BlockOf(const plat::TTocEntry& Entry)
{
    const auto& A = Entry.Address;
    return qint32((quint32(A[0]) << 24) | (quint32(A[1]) << 16) | (quint32(A[2]) << 8) | quint32(A[3]));
}

// Fixed notation with two decimals after rounding to five significant digits.
QString SizeText(double Megabytes)
{
    // Example: 12.345678 becomes 12.346 and shows as 12.35 MB; 123456.7 becomes 123460 and shows
    // as 123460.00 MB.
    return QString::number(QString::number(Megabytes, 'g', 5).toDouble(), 'f', 2) + QStringLiteral(" MB");
}

// Frees the store's temporary file before deleting the store; TakeImport also hands this out as
// the deleter of its pointer.
void FreeImportStore(TFileAndMemoryStream* Store)
{
    FreeTempStore(Store);
    delete Store;
}

}  // namespace

qint32 MsfToMciPosition(const std::array<quint8, 4>& Address, bool StepBack)
{
    // Address[0] is not read; only the minutes, seconds and frames count.
    int Minutes = Address[1];
    int Seconds = Address[2];
    int Frames = Address[3];
    // StepBack moves one frame earlier, borrowing from seconds and minutes, e.g. 3:00.00 becomes
    // 2:59.74. 0:00.00 stays as it is.
    if (StepBack) {
        if (Frames > 0) {
            --Frames;
        } else if (Seconds > 0) {
            Frames = FramesPerSecond - 1;
            --Seconds;
        } else if (Minutes > 0) {
            Frames = FramesPerSecond - 1;
            Seconds = 59;
            --Minutes;
        }
    }
    // Minutes go in the low byte, seconds in the next and frames in the third, e.g. 2:59.74 gives
    // 2 + 59 × 256 + 74 × 65536.
    return Minutes + Seconds * 256 + Frames * 65536;
}

qint32 MciPositionToBlock(qint32 Position)
{
    const int Minutes = Position & 0xFF;
    const int Seconds = (Position >> 8) & 0xFF;
    const int Frames = (Position >> 16) & 0xFF;
    // Unpacks MsfToMciPosition's layout and counts frames, less plat::CdMsfOffset, e.g. 0:02.00
    // gives 150 frames before the offset is taken off.
    return (Minutes * 60 + Seconds) * FramesPerSecond + Frames - plat::CdMsfOffset;
}

TCDExtractForm::TCDExtractForm(QWidget* Owner, quint8 DeJitter, quint8 DriveNumber, const QString& Path,
                               TCDExtractSteps Steps)
    : QDialog(Owner)
    , FSteps(std::move(Steps))
{
    setWindowTitle(QStringLiteral("CD Extractor"));
    // F1 anywhere in the dialog asks for its help topic.
    setProperty("HelpContext", HelpContext);
    setFixedSize(473, 392);

    auto* DeviceLabel = new QLabel(QStringLiteral("CD Drive:"), this);
    DeviceLabel->setGeometry(10, 12, 90, 16);
    cmbDevice = new QComboBox(this);
    cmbDevice->setGeometry(105, 8, 255, 22);

    auto* DeJitterLabel = new QLabel(QStringLiteral("Dejitter Mode:"), this);
    DeJitterLabel->setGeometry(10, 40, 90, 16);
    DeJitterCombo = new QComboBox(this);
    DeJitterCombo->setGeometry(105, 36, 120, 22);
    DeJitterCombo->addItems({QStringLiteral("Always"), QStringLiteral("Never"), QStringLiteral("On Error")});

    TrackList = new QTreeWidget(this);
    TrackList->setGeometry(10, 66, 356, 236);
    TrackList->setRootIsDecorated(false);
    TrackList->setSelectionBehavior(QAbstractItemView::SelectRows);
    TrackList->setSelectionMode(QAbstractItemView::SingleSelection);
    TrackList->setEditTriggers(QAbstractItemView::NoEditTriggers);
    TrackList->setToolTip(QStringLiteral("Select tracks to rip"));
    TrackList->setHeaderLabels({QString(), QStringLiteral("#"), QStringLiteral("  Title"), QStringLiteral(" "),
                                QStringLiteral("Time"), QStringLiteral("Size")});
    // The title takes what the other columns leave of the list's inside, with room kept for the
    // scroll bar, so that the Size column always shows whole.
    int Widths[] = {20, 25, 0, 5, 75, 80};
    // The gap column is 5 pixels wide; lowering the header's minimum to it lets that column keep
    // its width.
    TrackList->header()->setMinimumSectionSize(Widths[3]);
    // Example: the list is 356 wide. With a frame width of 1 and a 16-pixel scroll bar, the title
    // gets 356 − 2 − 16 − (20 + 25 + 5 + 75 + 80) = 133.
    Widths[TitleColumn] = TrackList->width() - 2 * TrackList->frameWidth()
                          - TrackList->style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, TrackList);
    for (int C = 0; C < 6; ++C)
        Widths[TitleColumn] -= C == TitleColumn ? 0 : Widths[C];
    for (int C = 0; C < 6; ++C)
        TrackList->setColumnWidth(C, Widths[C]);
    TrackList->headerItem()->setTextAlignment(TimeColumn, Qt::AlignCenter);
    TrackList->headerItem()->setTextAlignment(SizeColumn, Qt::AlignCenter);

    TempPathCapLabel = new QLabel(QStringLiteral("Rip path:"), this);
    TempPathCapLabel->setGeometry(10, 310, 260, 16);
    Pathedit = new QLineEdit(this);
    Pathedit->setGeometry(10, 328, 356, 22);
    Pathedit->setReadOnly(true);
    BrowseButton = new QPushButton(QStringLiteral("&Browse..."), this);
    BrowseButton->setGeometry(376, 328, 88, 24);

    const auto Button = [this](const QString& Caption, int Y) {
        auto* B = new QPushButton(Caption, this);
        B->setGeometry(376, Y, 88, 24);
        B->setAutoDefault(false);
        return B;
    };
    ImportButton = Button(QStringLiteral("Import"), 66);
    RipButton = Button(QStringLiteral("Rip Selection"), 96);
    RipButton->setEnabled(false);
    RipEntireButton = Button(QStringLiteral("Rip Entire"), 126);
    RipEntireButton->setEnabled(false);
    PreviewButton = Button(QStringLiteral("Preview"), 166);
    StopButton = Button(QStringLiteral("Stop"), 196);
    StopButton->setEnabled(false);
    RefreshButton = Button(QStringLiteral("Refresh"), 236);
    HelpButton = Button(QStringLiteral("Help"), 360);
    HelpButton->move(280, 360);
    OkButton = new QPushButton(QStringLiteral("OK"), this);
    OkButton->setGeometry(376, 360, 88, 24);
    OkButton->setDefault(true);

    connect(cmbDevice, &QComboBox::activated, this, [this] { cmbDeviceChange(); });
    connect(TrackList, &QTreeWidget::itemChanged, this, [this] { TrackListClick(); });
    connect(TrackList, &QTreeWidget::itemClicked, this, [this] { TrackListClick(); });
    connect(BrowseButton, &QPushButton::clicked, this, [this] { BrowseButtonClick(); });
    connect(RefreshButton, &QPushButton::clicked, this, [this] { RefreshButtonClick(); });
    connect(HelpButton, &QPushButton::clicked, this, [this] { HelpButtonClick(); });
    connect(ImportButton, &QPushButton::clicked, this, [this] { ImportButtonClick(); });
    connect(RipButton, &QPushButton::clicked, this, [this] { RipButtonClick(); });
    connect(RipEntireButton, &QPushButton::clicked, this, [this] { RipEntireButtonClick(); });
    connect(PreviewButton, &QPushButton::clicked, this, [this] { PreviewButtonClick(); });
    connect(StopButton, &QPushButton::clicked, this, [this] { StopButtonClick(); });
    connect(OkButton, &QPushButton::clicked, this, &QDialog::accept);

    // Centres the dialog on the available area of its screen.
    if (QScreen* Screen = screen())
        move(Screen->availableGeometry().center() - rect().center());

    Pathedit->setText(Path);
    // The free-space caption is shown only when there is a path to measure.
    if (!Path.isEmpty())
        ShowFreeSpace();
    DriveIndex = DriveNumber;
    // A stored dejitter choice outside the three entries falls back to the first.
    DeJitterCombo->setCurrentIndex(DeJitter < 3 ? DeJitter : 0);
    // CdLetters holds the device names that are later passed to ReadCdDisc and to a drive change
    // thread.
    for (const plat::TCdDriveInfo& Info : plat::ListCdDrives())
        CdLetters << Info.Device;
}

TCDExtractForm::~TCDExtractForm()
{
    // Stops the preview and closes the drive also when the dialog is destroyed without going
    // through done. An import that was not taken is freed here.
    FormClose();
    if (FImportStore != nullptr)
        FreeImportStore(FImportStore);
}

QString TCDExtractForm::GetRipPath() const
{
    return Pathedit->text();
}

quint8 TCDExtractForm::GetDeJitterIndex() const
{
    return quint8(DeJitterCombo->currentIndex());
}

std::unique_ptr<TFileAndMemoryStream, void (*)(TFileAndMemoryStream*)> TCDExtractForm::TakeImport()
{
    // Ownership of the import store passes to the caller, together with FreeImportStore as its
    // deleter. After this the dialog holds no store and will not free it.
    return {std::exchange(FImportStore, nullptr), FreeImportStore};
}

plat::HCDROM& TCDExtractForm::Handle()
{
    // A reference, so assigning through Handle() replaces the caller's handle when one was given,
    // and the dialog's own handle otherwise.
    return FSteps.CDHandle != nullptr ? *FSteps.CDHandle : FOwnHandle;
}

void TCDExtractForm::ShowFreeSpace()
{
    // A negative free-space result shows as 0. Example: 1572864000 bytes show as 1500.0MB.
    const qint64 Free = std::max<qint64>(plat::DiskFreeSpace(Pathedit->text()), 0);
    TempPathCapLabel->setText(QStringLiteral("Rip Path: (%1MB Free):").arg(QString::number(Free / 1048576.0, 'f', 1)));
}

void TCDExtractForm::showEvent(QShowEvent* Event)
{
    QDialog::showEvent(Event);
    // FormShow runs only on the first show; later shows keep the lists as they are.
    if (!FShown) {
        FShown = true;
        FormShow();
    }
}

void TCDExtractForm::FormShow()
{
    Q_ASSERT(plat::IsMainThread());
    plat::GetNumAdapters();
    Imported = false;
    // The list is reset and its capacity set before GetCDList fills it.
    Drives = plat::TCDList{};
    Drives.Max = plat::MaxCdDrives;
    plat::GetCDList(Drives);
    cmbDevice->clear();
    // Without drives only the message entry is listed, and no drive is opened or read.
    if (Drives.Num == 0) {
        cmbDevice->addItem(QString::fromLatin1(NoDrives));
        cmbDevice->setCurrentIndex(0);
        return;
    }
    // The fields are fixed-size char arrays that need not end in a zero, so the text stops at the
    // first zero or at the array's end.
    const auto Text = [](const auto& Field) { return QString::fromLatin1(Field.data(), qsizetype(strnlen(Field.data(), Field.size()))); };
    for (int I = 0; I < Drives.Num; ++I) {
        const plat::TCDDriveRec& Rec = Drives.Cd[I];
        cmbDevice->addItem(Text(Rec.Vendor) + QLatin1Char(' ') + Text(Rec.ProductId) + QLatin1Char(' ') + Text(Rec.Revision));
    }
    // A remembered drive index beyond the list falls back to the first drive.
    cmbDevice->setCurrentIndex(DriveIndex < Drives.Num ? DriveIndex : 0);
    OpenDrive();
    RefreshTracks();
    // The warning comes after the tracks are listed, because ripping to disk needs a path.
    if (Pathedit->text().isEmpty())
        plat::MessageDlg(QString::fromLatin1(NoPathWarning), plat::mtWarning, plat::mbOK);
}

bool TCDExtractForm::ChosenDrive(plat::TCDHandleParams& Params) const
{
    const int Index = cmbDevice->currentIndex();
    // Also false for the no-drives entry, whose index is at or beyond Drives.Num.
    if (Index < 0 || Index >= Drives.Num)
        return false;
    Params.HostAdapter = Drives.Cd[Index].HostAdapter;
    Params.Target = Drives.Cd[Index].Target;
    Params.Lun = Drives.Cd[Index].Lun;
    return true;
}

void TCDExtractForm::OpenDrive()
{
    plat::TCDHandleParams Params;
    const bool Chosen = ChosenDrive(Params);
    // The old handle is closed before a new one is opened. With no drive chosen, the handle
    // becomes 0 and the open error is shown.
    if (Handle() != 0)
        plat::CloseCDHandle(Handle());
    Handle() = Chosen ? plat::GetCDHandle(Params) : 0;
    if (Handle() == 0)
        plat::MessageDlg(QString::fromLatin1(OpenFailed), plat::mtError, plat::mbOK);
}

void TCDExtractForm::RefreshTracks()
{
    // Reads the disc on the main thread, unlike a drive change, which reads it on a worker.
    ShowDisc(ReadCdDisc(Handle(), CdLetters));
}

void TCDExtractForm::ShowDisc(const TCdDisc& Disc)
{
    TrackList->clear();
    // The data flags and the Stop button are reset because every row is rebuilt.
    DataTracks.fill(false);
    StopButton->setEnabled(false);

    const quint32 Frames = Disc.FramesPerSecond;
    const plat::TCDToc& Local = Disc.Msf;
    const int Result = Disc.Result;
    const int First = Local.FirstTrack;
    const int Last = Local.LastTrack;
    // A table whose track numbers do not fit its entries counts as none.
    if (Result == plat::SS_ERR || Last == 0 || First == 0 || First > Last || Last - First + 1 >= plat::MaxTocEntries
        || Last >= int(Tracks.size())) {
        // The message row has no check box, and the buttons that need an audio track are disabled.
        auto* Row = new QTreeWidgetItem(TrackList);
        Row->setText(TitleColumn, QString::fromLatin1(NoTracks));
        TrackList->setEnabled(false);
        ImportButton->setEnabled(false);
        PreviewButton->setEnabled(false);
        RipEntireButton->setEnabled(false);
        return;
    }
    TrackList->setEnabled(true);
    // Signals stay blocked while the rows are made, so setCheckState does not fire itemChanged and
    // TrackListClick for every row.
    const QSignalBlocker Quiet(TrackList);
    for (int N = First; N <= Last; ++N) {
        // A track starts at its own entry and ends at the next one. The check above keeps entry N
        // − First + 1 inside the table.
        const auto& This = Local.Tracks[std::size_t(N - First)].Address;
        const auto& Next = Local.Tracks[std::size_t(N - First + 1)].Address;
        // Length by subtraction with borrow. Example: from 2:50.70 to 5:10.10, minutes give 3, and
        // seconds −40 become 20 with minutes 2. Frames −60 then become 15, borrowing a second to
        // give 19, so the result is 2:19.15.
        int M = Next[1] - This[1];
        int S = Next[2] - This[2];
        if (S < 0) {
            S += 60;
            --M;
        }
        int F = Next[3] - This[3];
        if (F < 0) {
            --S;
            if (S < 0) {
                S += 60;
                --M;
            }
            F += int(Frames);
        }
        // Bit 2 of the control field marks a data track, whose row is listed but never offered.
        const bool Data = (Local.Tracks[std::size_t(N - First)].AdrControl & DataTrackControl) != 0;
        // DataTracks and Tracks are indexed by track number; AudioRow and the rips read them at
        // row + 1.
        DataTracks[std::size_t(N)] = Data;
        auto* Row = new QTreeWidgetItem(TrackList);
        if (Data) {
            // Listed, but neither checked, chosen nor read.
            Row->setFlags(Qt::NoItemFlags);
        } else {
            Row->setFlags(Row->flags() | Qt::ItemIsUserCheckable);
            Row->setCheckState(CheckColumn, Qt::Unchecked);
        }
        Row->setText(NumberColumn, QString::number(N));
        Row->setText(TitleColumn, Data ? QString::fromLatin1(DataTrackTitle) : QStringLiteral("Track %1").arg(N));
        // The time column shows whole seconds; the frames count only towards the size.
        Row->setText(TimeColumn, QString::asprintf("%d:%.2d", M, S));
        Row->setTextAlignment(TimeColumn, Qt::AlignCenter);
        // Example: 3 minutes, 20 seconds and 37 frames of 75 give 3.34156 minutes.
        const double Minutes = (double(F) / Frames + S) / 60.0 + M;
        // Bits of 16-bit stereo at 44100 Hz, divided into mebibytes: 200.49 seconds give about
        // 33.73 MB.
        Row->setText(SizeColumn, SizeText(Minutes * 60 * 44100 * 16 * 2 / 8388608));
        Row->setTextAlignment(SizeColumn, Qt::AlignCenter);
    }

    // Toc holds the same table as block numbers. Each track gets its start and end block for
    // ripping, plus its start and its end less one frame as packed positions for the preview.
    Toc = Disc.Blocks;
    for (int N = First; N <= Last; ++N) {
        const std::size_t Entry = std::size_t(N - First);
        Tracks[std::size_t(N)] = {BlockOf(Toc.Tracks[Entry]), BlockOf(Toc.Tracks[Entry + 1]),
                                  MsfToMciPosition(Local.Tracks[Entry].Address, false),
                                  MsfToMciPosition(Local.Tracks[Entry + 1].Address, true), QStringLiteral("Track%1").arg(N)};
    }

    PreviewLetter = Disc.PreviewLetter;

    int FirstAudio = 0;
    // The first audio row becomes current. With none, Import, Preview and Rip Entire stay disabled
    // and the first row is made current.
    while (FirstAudio < TrackRows() && !AudioRow(FirstAudio))
        ++FirstAudio;
    const bool AnyAudio = FirstAudio < TrackRows();
    ImportButton->setEnabled(AnyAudio);
    PreviewButton->setEnabled(AnyAudio);
    RipEntireButton->setEnabled(AnyAudio);
    TrackList->setCurrentItem(TrackList->topLevelItem(AnyAudio ? FirstAudio : 0));
    // Rip Selection waits until a track is checked.
    RipButton->setEnabled(false);
}

quint32 TCDExtractForm::GetMciDiscId(const QString& Letter)
{
    return MciDiscId(Letter);
}

void TCDExtractForm::PreviewButtonClick()
{
    // Without a drive letter from the disc read, there is nothing to preview with.
    if (PreviewLetter.isEmpty())
        return;
    StopPreview();
    PlayPreview();
}

void TCDExtractForm::PlayPreview()
{
    QTreeWidgetItem* Row = TrackList->currentItem();
    // A row maps to track number row + 1; with no current row, track 1 is used.
    const int Index = Row != nullptr ? TrackList->indexOfTopLevelItem(Row) + 1 : 1;
    if (!AudioRow(Index - 1))
        return;
    // The clamp keeps the index within 1..100.
    const TCDTrackInfo& Track = Tracks[std::size_t(std::clamp(Index, 1, 100))];
    if (!FPreview.Play(PreviewLetter, MciPositionToBlock(Track.PreviewStart), MciPositionToBlock(Track.PreviewEnd),
                       FSteps.WaveOutputDevice)) {
        plat::MessageDlg(QStringLiteral("Error playing CD!"), plat::mtError, plat::mbOK);
        StopPreview();
        return;
    }
    StopButton->setEnabled(true);
}

void TCDExtractForm::StopPreview()
{
    // Stop is disabled only when something was playing, but Stop is called either way.
    if (FPreview.Playing())
        StopButton->setEnabled(false);
    FPreview.Stop();
}

void TCDExtractForm::StopButtonClick()
{
    StopPreview();
}

void TCDExtractForm::BrowseButtonClick()
{
    QString Folder;
    // Without a browse step, or when the choice is cancelled, the path stays as it was.
    if (!FSteps.BrowseForFolder || !FSteps.BrowseForFolder(QStringLiteral("Select extraction path:"), Folder))
        return;
    if (!Folder.endsWith(QLatin1Char('/')))
        Folder += QLatin1Char('/');
    Pathedit->setText(Folder);
    ShowFreeSpace();
}

void TCDExtractForm::TrackListClick()
{
    // Without an existing rip folder, checking tracks leaves Rip Selection as it is.
    if (!plat::DirectoryExists(Pathedit->text()))
        return;
    bool Checked = false;
    // The loop ends at the first checked row.
    for (int I = 0; I < TrackList->topLevelItemCount() && !Checked; ++I)
        Checked = TrackList->topLevelItem(I)->checkState(CheckColumn) == Qt::Checked;
    RipButton->setEnabled(Checked);
}

void TCDExtractForm::RefreshButtonClick()
{
    RefreshTracks();
}

void TCDExtractForm::HelpButtonClick()
{
    if (FSteps.ShowHelp)
        FSteps.ShowHelp(HelpContext);
    // The dialog closes with accept once the help topic has been asked for.
    accept();
}

void TCDExtractForm::cmbDeviceChange()
{
    Q_ASSERT(plat::IsMainThread());
    StopPreview();
    plat::TCDHandleParams Params;
    const bool Chosen = ChosenDrive(Params);
    // The index is taken now; the thread's completion stores it as the remembered drive.
    const int Index = cmbDevice->currentIndex();
    // The drive is opened and read on a worker: the list's popup may still hold the pointer while this
    // runs, and a drive can take minutes.
    auto* Thread = new TDriveChangeThread(std::exchange(Handle(), 0), Chosen, Params, CdLetters);
    QApplication::setOverrideCursor(Qt::WaitCursor);
    FBusyCursor = true;
    setEnabled(false);
    // The thread deletes itself, so its results are read only inside OnTerminate.
    Thread->FreeOnTerminate = true;
    // The QPointer is null once the dialog is gone; the handle the thread opened is then closed
    // instead of handed over.
    Thread->OnTerminate = [Self = QPointer<TCDExtractForm>(this), Index](plat::TThread* Done) {
        auto& Change = static_cast<TDriveChangeThread&>(*Done);
        if (Self)
            Self->DriveChanged(Change, Index);
        else
            plat::CloseCDHandle(Change.Handle);
    };
    Thread->Start();
}

void TCDExtractForm::DriveChanged(const TDriveChangeThread& Change, int Index)
{
    // The handle opened by the thread replaces the one given away when the change began.
    Handle() = Change.Handle;
    if (FBusyCursor) {
        QApplication::restoreOverrideCursor();
        FBusyCursor = false;
    }
    setEnabled(true);
    if (Handle() == 0)
        plat::MessageDlg(QString::fromLatin1(OpenFailed), plat::mtError, plat::mbOK);
    ShowDisc(Change.Disc);
    // A negative index, as from an empty list, is stored as 0.
    DriveIndex = quint8(std::max(Index, 0));
}

void TCDExtractForm::ImportButtonClick()
{
    StopPreview();
    QTreeWidgetItem* Row = TrackList->currentItem();
    if (Row == nullptr || !AudioRow(TrackList->indexOfTopLevelItem(Row)))
        return;
    // QuerySaveThen may run the import later, after asking to save. The guarded pointer drops the
    // import if the dialog is gone by then.
    if (FSteps.QuerySaveThen)
        FSteps.QuerySaveThen([Self = QPointer<TCDExtractForm>(this)] {
            if (Self)
                Self->DoImport();
        });
    else
        DoImport();
}

void TCDExtractForm::ShowProgress(const QString& Message)
{
    auto* Progress = new TProcessForm(this);
    // The rip thread's status text goes to DocWindow->ProgressForm (see StartThread), and
    // ReleaseProgress deletes it from there.
    DocWindow->ProgressForm = Progress;
    Progress->SetOperation(ProgressOperation::ImportingCDTrack);
    if (!Message.isEmpty())
        Progress->SetMessageText(Message);
    Progress->show();
}

void TCDExtractForm::ReleaseProgress()
{
    if (DocWindow->ProgressForm != nullptr) {
        delete DocWindow->ProgressForm;
        DocWindow->ProgressForm = nullptr;
    }
}

void TCDExtractForm::StartThread(TRipThread* Thread, void (TCDExtractForm::*Done)())
{
    // The thread reads from the handle the dialog holds at this moment.
    Thread->Drive = Handle();
    Thread->OnShowStatus = [](const QString& Text) {
        if (DocWindow != nullptr && DocWindow->ProgressForm != nullptr)
            DocWindow->ProgressForm->SetMessageText(Text);
    };
    Thread->Priority = plat::tpNormal;
    Thread->FreeOnTerminate = true;
    Thread->OnTerminate = [Self = QPointer<TCDExtractForm>(this), Done](plat::TThread*) {
        // CurrentThread is cleared whether or not the dialog still exists; Done runs only if it
        // does.
        DocWindow->CurrentThread = nullptr;
        if (Self)
            ((*Self).*Done)();
    };
    DocWindow->CurrentThread = Thread;
    Thread->Start();
}

void TCDExtractForm::DoImport()
{
    QApplication::setOverrideCursor(Qt::WaitCursor);
    FBusyCursor = true;
    setEnabled(false);
    try {
        // An earlier import that was not taken is freed before a new store is made.
        if (FImportStore != nullptr)
            FreeImportStore(std::exchange(FImportStore, nullptr));
        FImportStore = MakeTempStore(DocWindow->TempFolder, QStringLiteral("CVT"));
        FImportStore->SetPosition(0);
        plat::ModifyCDParms(Handle(), plat::CDP_OVERLAP, 3);
        ShowProgress(QStringLiteral("Importing CD track..."));
        QTreeWidgetItem* Row = TrackList->currentItem();
        const int Index = Row != nullptr ? TrackList->indexOfTopLevelItem(Row) : 0;
        ImportName = (Row != nullptr ? Row->text(TitleColumn) : QString()) + QStringLiteral(".wav");
        // The track number is row + 1, clamped to 1..100; with no current row, track 1 is used.
        Selection[0] = Tracks[std::size_t(std::clamp(Index + 1, 1, 100))];
        // A single range goes into FImportStore with no folder, and EndRip is the completion.
        StartThread(new TRipThread(Selection.data(), 1, 1, QString(), FImportStore, GetDeJitterIndex()),
                    &TCDExtractForm::EndRip);
    } catch (...) {
        // A failure to start is flagged as a cancelled, failed run and ended at once, so the
        // dialog is enabled again and the rip error is shown.
        DocWindow->CancelRequested = true;
        DocWindow->PlugInError = true;
        EndDiscRip();
    }
}

void TCDExtractForm::EndRip()
{
    ReleaseProgress();
    // The import counts only when the run was neither cancelled nor failed and wrote at least one
    // byte; otherwise its store is freed below.
    const bool Whole = !DocWindow->CancelRequested && !DocWindow->PlugInError && FImportStore != nullptr
                       && FImportStore->GetSize() > 0;
    if (DocWindow->PlugInError)
        ReportFailure(QString::fromLatin1(ImportFailed));
    // CancelRequested is cleared for the next run.
    DocWindow->CancelRequested = false;
    Imported = Whole;
    if (!Whole && FImportStore != nullptr)
        FreeImportStore(std::exchange(FImportStore, nullptr));
    if (FBusyCursor) {
        QApplication::restoreOverrideCursor();
        FBusyCursor = false;
    }
    setEnabled(true);
    // The dialog closes after every import, successful or not; Imported tells the caller which.
    accept();
}

bool TCDExtractForm::EnoughSpaceFor(const QString& Path, qint64 Bytes)
{
    const qint64 Free = plat::DiskFreeSpace(Path);
    // A negative result and too little space both ask the user, and OK goes on anyway.
    if (Free >= 0 && Free >= Bytes)
        return true;
    return plat::MessageDlg(QString::fromLatin1(LowSpace), plat::mtError, plat::mbOKCancel) == plat::mrOk;
}

int TCDExtractForm::TrackRows() const
{
    return TrackList->topLevelItemCount();
}

bool TCDExtractForm::AudioRow(int Row) const
{
    // Only the first 100 rows can be audio. A data row lacks the checkable flag and is also marked
    // in DataTracks.
    const QTreeWidgetItem* Item = Row >= 0 && Row < std::min(TrackRows(), 100) ? TrackList->topLevelItem(Row) : nullptr;
    return Item != nullptr && (Item->flags() & Qt::ItemIsUserCheckable) && !DataTracks[std::size_t(Row + 1)];
}

int TCDExtractForm::AudioRanges()
{
    int Count = 0;
    for (int Row = 0; Row < std::min(TrackRows(), 100); ++Row) {
        if (!AudioRow(Row))
            continue;
        const TCDTrackInfo& Track = Tracks[std::size_t(Row + 1)];
        // Tracks whose blocks follow on directly are joined into one range, e.g. a track ending at
        // block 20000 and the next starting there rip as one range.
        if (Count > 0 && Selection[std::size_t(Count - 1)].EndFrame == Track.StartFrame) {
            Selection[std::size_t(Count - 1)].EndFrame = Track.EndFrame;
            continue;
        }
        Selection[std::size_t(Count)].StartFrame = Track.StartFrame;
        Selection[std::size_t(Count)].EndFrame = Track.EndFrame;
        ++Count;
    }
    return Count;
}

void TCDExtractForm::RipButtonClick()
{
    StopPreview();
    QApplication::setOverrideCursor(Qt::WaitCursor);
    FBusyCursor = true;
    setEnabled(false);
    try {
        int K = 0;
        qint64 Bytes = 0;
        // At most TRipThread::MaxTracks checked audio rows are taken, in list order.
        for (int Row = 0; Row < TrackRows() && K < TRipThread::MaxTracks; ++Row) {
            if (!AudioRow(Row) || TrackList->topLevelItem(Row)->checkState(CheckColumn) != Qt::Checked)
                continue;
            Selection[std::size_t(K)] = Tracks[std::size_t(std::min(Row + 1, 100))];
            // The size estimate is the blocks of each track times CdFrameBytes.
            Bytes += qint64(Selection[std::size_t(K)].EndFrame - Selection[std::size_t(K)].StartFrame) * CdFrameBytes;
            ++K;
        }
        // When the user will not go on for lack of space, the run ends as if it had never started.
        if (!EnoughSpaceFor(Pathedit->text(), Bytes)) {
            EndDiscRip();
            return;
        }
        ShowProgress(QString());
        StartThread(new TRipThread(Selection.data(), quint8(K), 0, Pathedit->text(), nullptr, GetDeJitterIndex()),
                    &TCDExtractForm::EndDiscRip);
    } catch (...) {
        DocWindow->CancelRequested = true;
        DocWindow->PlugInError = true;
        EndDiscRip();
    }
}

void TCDExtractForm::RipEntireButtonClick()
{
    StopPreview();
    // The busy cursor comes only after the save dialog, which needs the user.
    setEnabled(false);
    const int Ranges = AudioRanges();
    if (Ranges == 0) {
        EndDiscRip();
        return;
    }
    qint64 Bytes = 0;
    for (int I = 0; I < Ranges; ++I)
        Bytes += qint64(Selection[std::size_t(I)].EndFrame - Selection[std::size_t(I)].StartFrame) * CdFrameBytes;
    // With no file loaded, the sound is set to two channels, as on a CD.
    if (!FileLoaded)
        ChannelCount = 2;
    QString FileName;
    quint8 Bits = 16;
    // The save dialog names the file and its bit depth. Without that step, or when it is
    // cancelled, nothing runs.
    if (!FSteps.RunSaveDialog || !FSteps.RunSaveDialog(FileName, Bits)) {
        EndDiscRip();
        return;
    }
    try {
        QApplication::setOverrideCursor(Qt::WaitCursor);
        FBusyCursor = true;
        // Rip Entire passes the output file name in the first range.
        Selection[0].Name = FileName;
        if (!EnoughSpaceFor(FileName, Bytes)) {
            EndDiscRip();
            return;
        }
        ShowProgress(QStringLiteral("Ripping entire CD..."));
        // The joined ranges go with no folder; OutputBits takes the depth chosen in the save
        // dialog.
        auto* Thread = new TRipThread(Selection.data(), quint8(Ranges), 2, QString(), nullptr, GetDeJitterIndex());
        Thread->OutputBits = Bits;
        StartThread(Thread, &TCDExtractForm::EndDiscRip);
    } catch (...) {
        DocWindow->CancelRequested = true;
        DocWindow->PlugInError = true;
        EndDiscRip();
    }
}

void TCDExtractForm::EndDiscRip()
{
    // Both rip completions and every start failure end here: the progress window is removed, an
    // error is reported once, and the dialog is enabled again.
    ReleaseProgress();
    if (DocWindow->PlugInError)
        ReportFailure(QString::fromLatin1(RipFailed));
    DocWindow->CancelRequested = false;
    if (FBusyCursor) {
        QApplication::restoreOverrideCursor();
        FBusyCursor = false;
    }
    setEnabled(true);
}

void TCDExtractForm::ReportFailure(const QString& Text)
{
    // The error flag is cleared before the message, so one failure is reported only once.
    DocWindow->PlugInError = false;
    plat::MessageDlg(Text, plat::mtError, plat::mbOK);
}

void TCDExtractForm::closeEvent(QCloseEvent* Event)
{
    // A thread of the dialog runs: its completion enables the dialog again.
    if (!isEnabled()) {
        Event->ignore();
        return;
    }
    QDialog::closeEvent(Event);
}

void TCDExtractForm::done(int Result)
{
    // The preview is stopped and the drive closed on every end of the dialog: OK, Help or a
    // finished import.
    FormClose();
    QDialog::done(Result);
}

void TCDExtractForm::FormClose()
{
    StopPreview();
    // Closes whatever handle Handle() refers to, a caller's one included, and sets it to 0.
    plat::CloseCDHandle(Handle());
    Handle() = 0;
}
