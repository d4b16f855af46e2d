#include "engine/ui/StripSilenceDialog.h"

#include "engine/DocumentState.h"
#include "engine/ProgressState.h"
#include "engine/StripSilence.h"
#include "engine/ui/ProgressWindow.h"
#include "platform/files/Files.h"
#include "platform/messages/MessageService.h"
#include "platform/streams/Streams.h"
#include "platform/threads/MainThread.h"

#include <QComboBox>
#include <QFile>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QSlider>
#include <QVBoxLayout>

#include <exception>

namespace {

const char* const BothChannelsQuestion = "Process will be applied to both channels.\r\n\r\nContinue?";
// Shown when the scratch store or the undo snapshot cannot be made; the worker shows the same text
// when a store fails under it.
const char* const NoFileMessage = "Cannot create file to perform task;\r\nNot enough disk space?";

constexpr int HelpContext = 52;
constexpr quint8 StripUndoKind = 11;
// A loop of this many bytes or fewer is not worth a run.
constexpr qint64 ShortestLoop = 50;

// A slider between "Min" and "Max" in row Row of Grid.
QSlider* AddBar(QGridLayout* Grid, int Row, const QString& Caption, int Min, int Max, int Position)
{
    QWidget* Parent = Grid->parentWidget();
    auto* Bar = new QSlider(Qt::Horizontal, Parent);
    Bar->setRange(Min, Max);
    Bar->setValue(Position);
    Grid->addWidget(new QLabel(Caption, Parent), Row, 0);
    Grid->addWidget(new QLabel(QStringLiteral("Min"), Parent), Row, 1);
    Grid->addWidget(Bar, Row, 2);
    Grid->addWidget(new QLabel(QStringLiteral("Max"), Parent), Row, 3);
    return Bar;
}

// The selection, or the whole sound when nothing is selected, in whole frames.
void SetEditRange(TDocumentWindow& Window)
{
    const bool Selected = Window.SelectionList.size() > 3;
    const qint32 FrameBytes = ChannelCount == 2 ? 4 : 2;
    const qint32 Start = Selected ? Window.SelStart : 0;
    const qint32 End = Selected ? Window.SelEnd : SampleDataLength;
    Window.EditStart = Start - Start % FrameBytes;
    Window.EditEnd = End - End % FrameBytes;
}

// The work store of a run without undo, on a new "CVRND" file in the temporary folder; throws when it
// cannot be made.
TFileAndMemoryStream* MakeScratchStore(const QString& Folder)
{
    return MakeTempStore(Folder, QStringLiteral("CVRND"));
}

}  // namespace

TStripForm::TStripForm(QWidget* Owner)
    : QDialog(Owner, Qt::Tool)
{
    setWindowTitle(QStringLiteral("Remove silence"));
    setProperty("HelpContext", HelpContext);

    auto* Settings = new QGroupBox(QStringLiteral("Settings:"), this);
    auto* Grid = new QGridLayout(Settings);
    thresh = AddBar(Grid, 0, QStringLiteral("Threshold:"), 1, 5000, 1);
    gap = AddBar(Grid, 1, QStringLiteral("Gap:"), 10, 15000, 2000);

    PointsBox = new QComboBox(this);
    PointsBox->addItems({QStringLiteral("Set between 'stripped' samples"), QStringLiteral("Keep old"),
                         QStringLiteral("Recut")});
    auto* Points = new QHBoxLayout;
    Points->addWidget(new QLabel(QStringLiteral("Points:"), this));
    Points->addWidget(PointsBox, 1);

    OKButton = new QPushButton(QStringLiteral("OK"), this);
    OKButton->setDefault(true);
    CancelButton = new QPushButton(QStringLiteral("Cancel"), this);
    CoolBtn1 = new QPushButton(QStringLiteral("Help"), this);
    CoolBtn1->setAutoDefault(false);
    auto* Buttons = new QHBoxLayout;
    Buttons->addWidget(OKButton);
    Buttons->addWidget(CancelButton);
    Buttons->addWidget(CoolBtn1);

    auto* Layout = new QVBoxLayout(this);
    Layout->addWidget(Settings);
    Layout->addLayout(Points);
    Layout->addLayout(Buttons);

    connect(OKButton, &QPushButton::clicked, this, [this] {
        OKButtonClick(OKButton);
        accept();
    });
    connect(CancelButton, &QPushButton::clicked, this, &QDialog::reject);
    connect(CoolBtn1, &QPushButton::clicked, this, [this] { CoolBtn1Click(CoolBtn1); });

    adjustSize();
    if (QScreen* Screen = screen())
        move(Screen->availableGeometry().center() - rect().center());
}

void TStripForm::CoolBtn1Click(QObject* Sender)
{
    if (Steps.ShowHelp)
        Steps.ShowHelp(HelpContext);
}

void TStripForm::OKButtonClick(QObject* Sender)
{
    Q_ASSERT(plat::IsMainThread() && DocWindow);
    TDocumentWindow& Window = *DocWindow;
    if (ChannelCount == 2 && Window.ChannelMode != 3
        && plat::MessageDlg(QString::fromLatin1(BothChannelsQuestion), plat::mtWarning, plat::mbOKCancel)
               != plat::mrOk)
        return;
    if (!FileLoaded || qint64(LoopEnd) - qint64(LoopStart) <= ShortestLoop)
        return;

    if (Steps.Starting)
        Steps.Starting();
    Window.SetStatusText(1, QStringLiteral("Removing silence..."));
    SetEditRange(Window);

    TFileAndMemoryStream* Scratch = nullptr;
    if (!Window.EnableUndo) {
        try {
            Scratch = MakeScratchStore(Window.TempFolder);
        } catch (const std::exception&) {
            plat::MessageDlg(QString::fromLatin1(NoFileMessage), plat::mtError, plat::mbOK);
            if (Steps.Ending)
                Steps.Ending();
            return;
        }
        EditScratchStream = Scratch;
    }

    auto* Progress = new TProcessForm(parentWidget());
    Window.ProgressForm = Progress;
    Progress->SetOperation(ProgressOperation::RemovingSilence);
    Progress->show();

    auto* Worker = new Silence;
    Worker->StripThreshold = thresh->value();
    Worker->StripRunGap = gap->value();
    Worker->StripPointsMode = quint8(qMax(0, PointsBox->currentIndex()));
    Worker->AddAtCurrentLengthChecked = Steps.AddAtCurrentLengthChecked;
    Worker->SmoothChecked = Steps.SmoothChecked;
    // The snapshot waits until the scan has found silence: a run that removes nothing leaves the undo
    // and the Undo item as they were.
    Worker->BeforeUndoCopy = [&Window] {
        Window.SetUndoItemCaption(QStringLiteral("&Undo"));
        WasUnmodified = !Window.CaptionModified();
        UndoPoints = SlicePoints;
        UndoPointCount = SlicePointCount;
        if (!Window.EnableUndo)
            return;
        TUndoRequest Request;
        Request.Kind = StripUndoKind;
        Request.SaveSelection = true;
        Request.Start = quint32(Window.EditStart);
        Request.LengthOrEnd = quint32(Window.EditEnd - Window.EditStart);
        Request.Channels = quint8(ChannelCount);
        Request.Linked = LinkedChannels;
        Request.RecordUnmodified = true;
        SetupUndoData(Request);
        ProcessProgress.Operation = ProgressOperation::CreatingUndoFile;
    };
    Worker->Priority = plat::tpNormal;
    Worker->OnTerminate = [Steps = Steps, Scratch](plat::TThread* Sender) {
        StripSilenceDone(Steps, Scratch, *static_cast<Silence*>(Sender));
    };
    Worker->FreeOnTerminate = true;
    Window.CurrentThread = Worker;
    Worker->Start();
}

void StripSilenceDone(const TStripSilenceSteps& Steps, TFileAndMemoryStream* Scratch, const Silence& Worker)
{
    Q_ASSERT(plat::IsMainThread() && DocWindow);
    TDocumentWindow& Window = *DocWindow;
    Window.CancelRequested = false;
    // Without undo the worker still reports its skipped copy as taken.
    if (Worker.SnapshotTaken())
        Window.EnableUndoItem(Window.EnableUndo && Window.UndoDataValid && Worker.PastUndoCopy());
    delete Window.ProgressForm;
    Window.ProgressForm = nullptr;
    Window.CurrentThread = nullptr;
    if (Scratch) {
        if (EditScratchStream == Scratch)
            EditScratchStream = nullptr;
        delete Scratch;
    }

    // No silence found, a stop, or a failure before the undo copy: nothing changed, so the document,
    // its view, its locators and its selection stay as they were.
    if (!Worker.PastUndoCopy()) {
        if (Steps.Ending)
            Steps.Ending();
        Window.RequestRepaint();
        return;
    }

    ViewStart = 0;
    ViewEnd = quint32(SampleDataLength);
    ViewLength = SampleDataLength;
    LoopStart = 0;
    LoopEnd = quint32(SampleDataLength);
    WaveNeedsRedraw = true;
    if (Steps.Ending)
        Steps.Ending();
    // After a failure the worker has shown its message; the range may have changed where it stopped.
    const bool Done = Worker.Outcome() == TProcessOutcome::Done;
    if (Steps.Finished)
        Steps.Finished(Window.EditStart, Done ? Window.LastEditPos : qMin(Window.EditEnd, SampleDataLength));

    Window.SetCaptionModified(true);
    if (!Done || !ScanPending || KeepPoints)
        Window.RequestRepaint();
    else if (Steps.Recut)
        Steps.Recut();
}
