#include "engine/ui/ProgressWindow.h"

#include "engine/DocumentState.h"
#include "engine/ProgressState.h"
#include "platform/messages/MessageService.h"
#include "platform/threads/MainThread.h"
#include "platform/threads/Thread.h"
#include "platform/ui/KeyChars.h"

#include <QCloseEvent>
#include <QFont>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QPalette>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QShowEvent>
#include <QTimer>

#include <algorithm>
#include <iterator>

namespace {

enum class TCancelAction {
    Recaption,   // the title bar shows "Creating peak file..."; the worker goes on
    StopFinder,  // abort flag and a terminate request to the slice finder
    HoldAndAsk,  // hold the worker and, once its undo data exist, ask before stopping it
    Nothing,
    StopWorker,  // abort flag and a terminate request to the current worker
};

const char* const UndoWarning =
    "Warning - cancelling this operation may mean it is impossible \r\nto undo\r\n\r\nCancel?";
const char* const ClipboardWarning =
    "Warning - cancelling this operation may render the current clipboard \r\ndata unusable!\r\n\r\nCancel?";

struct TOperation {
    const char* Message;
    TCancelAction Cancel;
    const char* Warning = nullptr;  // the question of a hold-and-ask operation
    bool HidesCancel = false;
};

const TOperation Operations[] = {
    {"Creating peak file...", TCancelAction::Recaption},
    {"Scanning for slices...", TCancelAction::StopFinder},
    {"Pasting data...", TCancelAction::HoldAndAsk, UndoWarning},
    {"Copying data...", TCancelAction::HoldAndAsk, ClipboardWarning},
    // An undo cannot stop halfway (a half-exchanged document could not be undone again): no Cancel.
    {"Undoing...", TCancelAction::Nothing, nullptr, true},
    {"Cropping...", TCancelAction::HoldAndAsk, UndoWarning},
    {"Cutting...", TCancelAction::HoldAndAsk, UndoWarning},
    {"Loading...", TCancelAction::StopWorker},
    {"Reversing...", TCancelAction::StopWorker},
    {"Silencing...", TCancelAction::StopWorker},
    {"Inverting...", TCancelAction::StopWorker},
    {"Randomising...", TCancelAction::StopWorker},
    {"Quantising...", TCancelAction::StopWorker},
    {"Creating undo file...", TCancelAction::StopWorker},
    {"Normalising...", TCancelAction::StopWorker},
    {"Converting...", TCancelAction::StopWorker},
    {"Removing silence...", TCancelAction::StopWorker},
    {"Saving...", TCancelAction::StopWorker, nullptr, true},
    {"Processing VST plugin:", TCancelAction::Nothing},
    {"Importing CD track...", TCancelAction::StopWorker},
    {"Creating Mixman data...", TCancelAction::StopWorker},
};

const TOperation* OperationOf(quint8 Index)
{
    return Index < std::size(Operations) ? &Operations[Index] : nullptr;
}

// The slice finder the main window started, wherever the re-find command or the slice scan keeps it.
constexpr int PollInterval = 50;  // milliseconds

}  // namespace

// The window is top-level rather than a child of Owner: commands lock the main window while they run,
// and a disabled parent would disable the Cancel button with it. It still goes when its owner goes.
TProcessForm::TProcessForm(QWidget* Owner)
    : QWidget(nullptr, Qt::Tool | Qt::WindowStaysOnTopHint | Qt::CustomizeWindowHint | Qt::WindowTitleHint)
{
    if (Owner != nullptr)
        connect(Owner, &QObject::destroyed, this, [this] { delete this; });
    setWindowTitle(QStringLiteral("Processing"));
    QFont FormFont(QStringLiteral("Tahoma"));
    FormFont.setPixelSize(11);
    setFont(FormFont);

    CoolLabel1 = new QLabel(QStringLiteral("Processing DirectX plugin:"), this);
    CoolLabel1->setAlignment(Qt::AlignCenter);
    QFont LabelFont(QStringLiteral("Arial"));
    LabelFont.setPixelSize(11);
    CoolLabel1->setFont(LabelFont);

    Gauge = new QProgressBar(this);
    Gauge->setRange(0, 100);
    QPalette GaugePalette = Gauge->palette();
    GaugePalette.setColor(QPalette::Base, QColor(0xC0, 0xC0, 0xC0));
    Gauge->setPalette(GaugePalette);

    epEfButton12 = new QPushButton(QStringLiteral("Cancel"), this);
    connect(epEfButton12, &QPushButton::clicked, this, [this] { CoolBtn1Click(epEfButton12); });

    LayOut();

    if (QScreen* Screen = screen())
        move(Screen->availableGeometry().center() - rect().center());

    FPollTimer = new QTimer(this);
    FPollTimer->setInterval(PollInterval);
    connect(FPollTimer, &QTimer::timeout, this, &TProcessForm::ShowProgress);

    FormCreate();
}

// The window of 253 x 87 with the message 199 x 14 at (23, 4), the gauge 225 x 23 at (14, 26) and
// Cancel 81 x 22 at (81, 58), where the fonts fit that; a taller font moves the rows down and a wider
// message widens the window, so no message is ever cut.
void TProcessForm::LayOut()
{
    const QFontMetrics Metrics = CoolLabel1->fontMetrics();
    int MessageWidth = 199;
    for (const TOperation& Op : Operations)
        MessageWidth = std::max(MessageWidth, Metrics.horizontalAdvance(QString::fromLatin1(Op.Message)));
    const int Width = std::max(253, MessageWidth + 2 * 23);
    const int Widened = Width - 253;
    CoolLabel1->setGeometry(23, 4, MessageWidth, std::max(14, Metrics.height()));
    const int GaugeTop = CoolLabel1->geometry().bottom() + 1 + 8;
    Gauge->setGeometry(14, GaugeTop, Width - 2 * 14, std::max(23, Gauge->sizeHint().height()));
    const QSize Button = epEfButton12->sizeHint().expandedTo(QSize(81, 22));
    epEfButton12->setGeometry(81 + Widened / 2, Gauge->geometry().bottom() + 1 + 9, Button.width(), Button.height());
    setFixedSize(Width, epEfButton12->geometry().bottom() + 1 + 7);
}

void TProcessForm::FormCreate()
{
    ProcessProgress.Reset();
    FShownOperation = 0;
    Gauge->setValue(0);
    FPollTimer->start();
}

void TProcessForm::ShowProgress()
{
    const quint8 Index = ProcessProgress.Operation;
    if (Index != FShownOperation)
        ShowOperation(Index);
    Gauge->setValue(ProcessProgress.Position());
}

void TProcessForm::SetOperation(quint8 Index)
{
    Q_ASSERT(plat::IsMainThread());
    ProcessProgress.Operation = Index;
    ShowOperation(Index);
}

void TProcessForm::ShowOperation(quint8 Index)
{
    FShownOperation = Index;
    if (const TOperation* Op = OperationOf(Index)) {
        CoolLabel1->setText(QString::fromLatin1(Op->Message));
        if (Op->HidesCancel)
            epEfButton12->hide();
    }
    CoolLabel1->setAlignment(Qt::AlignCenter);
}

void TProcessForm::SetMessageText(const QString& Text)
{
    CoolLabel1->setText(Text);
}

quint8 TProcessForm::Operation() const
{
    return ProcessProgress.Operation;
}

void TProcessForm::CoolBtn1Click(QObject* Sender)
{
    Q_ASSERT(plat::IsMainThread() && DocWindow);
    if (OnCancel) {
        OnCancel();
        return;
    }
    const TOperation* Op = OperationOf(ProcessProgress.Operation);
    switch (Op ? Op->Cancel : TCancelAction::StopWorker) {
    case TCancelAction::Recaption:
        setWindowTitle(QString::fromLatin1(Operations[0].Message));
        break;
    case TCancelAction::StopFinder:
        StopWorker(DocWindow->FinderThread);
        break;
    case TCancelAction::HoldAndAsk:
        HoldAndAsk(QString::fromLatin1(Op->Warning));
        break;
    case TCancelAction::Nothing:
        break;
    case TCancelAction::StopWorker:
        StopWorker(DocWindow->CurrentThread);
        break;
    }
}

void TProcessForm::FormKeyPress(QObject* Sender, QChar Key)
{
    if (Key == plat::EscapeKey)
        CoolBtn1Click(Sender);
}

void TProcessForm::showEvent(QShowEvent* Event)
{
    QWidget::showEvent(Event);
    activateWindow();
}

void TProcessForm::closeEvent(QCloseEvent* Event)
{
    Event->ignore();
    CoolBtn1Click(this);
}

void TProcessForm::keyPressEvent(QKeyEvent* Event)
{
    const QString Text = Event->text();
    if (Text.size() == 1)
        FormKeyPress(this, Text.front());
    else
        QWidget::keyPressEvent(Event);
}

// Worker is null when its worker has ended (the reference is cleared then); the abort flag is set
// all the same, and the completion handler clears it.
void TProcessForm::StopWorker(plat::TThread* Worker)
{
    DocWindow->CancelRequested = true;
    if (Worker)
        Worker->Terminate();
}

// The worker stops at its next block boundary and stays there while the question is open, so the
// question never waits on a lock the worker holds. The box runs its own event loop: the worker may
// end meanwhile (it was past its last check) and its completion may free this window, so nothing
// cached is used after the question: the worker is looked up again and the window only through a guard.
void TProcessForm::HoldAndAsk(const QString& Warning)
{
    if (plat::TThread* Worker = DocWindow->CurrentThread)
        Worker->Hold();
    hide();
    QPointer<TProcessForm> Self(this);
    if (DocWindow->UndoDataValid
        && plat::MessageDlg(Warning, plat::mtWarning, plat::mbYes | plat::mbNo) == plat::mrYes) {
        DocWindow->CancelRequested = true;
        if (plat::TThread* Worker = DocWindow->CurrentThread)
            Worker->Terminate();
    }
    if (Self && DocWindow->ProgressForm == Self)
        show();
    if (plat::TThread* Worker = DocWindow->CurrentThread)
        Worker->Release();
}
