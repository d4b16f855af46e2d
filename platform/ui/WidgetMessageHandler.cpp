/*
 * Shows message-service requests as modal QMessageBoxes and maps the clicked standard button back
 * to a modal result. A request's Closer can end the box from outside; the box is then treated as
 * closed without an answer. A QPointer guards every use of the box after its nested event loop.
 */
#include "platform/ui/WidgetMessageHandler.h"

#include "platform/threads/MainThread.h"

#include <QAbstractButton>
#include <QApplication>
#include <QMessageBox>
#include <QPointer>

namespace plat {

namespace {

QMessageBox::Icon IconOf(TMsgDlgType Type)
{
    switch (Type) {
    case TMsgDlgType::mtWarning:
        return QMessageBox::Warning;
    case TMsgDlgType::mtError:
        return QMessageBox::Critical;
    case TMsgDlgType::mtInformation:
        return QMessageBox::Information;
    case TMsgDlgType::mtConfirmation:
        return QMessageBox::Question;
    case TMsgDlgType::mtCustom:
        break;
    }
    return QMessageBox::NoIcon;
}

QMessageBox::StandardButton StandardButtonOf(TMsgDlgBtn Button)
{
    switch (Button) {
    case mbYes:
        return QMessageBox::Yes;
    case mbNo:
        return QMessageBox::No;
    case mbOK:
        return QMessageBox::Ok;
    case mbCancel:
        return QMessageBox::Cancel;
    case mbAbort:
        return QMessageBox::Abort;
    case mbRetry:
        return QMessageBox::Retry;
    case mbIgnore:
        return QMessageBox::Ignore;
    }
    return QMessageBox::NoButton;
}

// Fixes the order in which buttons are added and searched.
constexpr TMsgDlgBtn AllButtons[] = {mbYes, mbNo, mbOK, mbCancel, mbAbort, mbRetry, mbIgnore};

}  // namespace

// "\r\n" must be replaced before a lone "\r"; the other order would turn "a\r\nb" into two line
// breaks.
QString DisplayText(const QString& Text)
{
    QString Shown = Text;
    Shown.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    Shown.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    return Shown;
}

TModalResult ShowWidgetMessageBox(const TMessageRequest& Request)
{
    Q_ASSERT(IsMainThread());
    QPointer<QMessageBox> Box = new QMessageBox(IconOf(Request.Type), Request.Caption, DisplayText(Request.Text),
                                                QMessageBox::NoButton, QApplication::activeWindow());
    // A request without buttons gets OK.
    TMsgDlgButtons Buttons = Request.Buttons ? Request.Buttons : TMsgDlgButtons(mbOK);
    for (TMsgDlgBtn Button : AllButtons) {
        if (Buttons.testFlag(Button))
            Box->addButton(StandardButtonOf(Button));
    }
    // When none of OK, Yes or Retry is present, as with Abort and Ignore only, no default button
    // is set.
    const TMsgDlgBtn Default = Buttons.testFlag(mbOK) ? mbOK : Buttons.testFlag(mbYes) ? mbYes : mbRetry;
    if (Buttons.testFlag(Default))
        Box->setDefaultButton(StandardButtonOf(Default));
    // Yes with No gives No; Abort, Retry and Ignore give no Escape button, because OK is absent.
    const TMsgDlgBtn Escape = Buttons.testFlag(mbCancel) ? mbCancel : Buttons.testFlag(mbNo) ? mbNo : mbOK;
    if (Buttons.testFlag(Escape))
        Box->setEscapeButton(StandardButtonOf(Escape));
    if (Request.Closer)
        Request.Closer->OnClose = [Box] {
            if (Box)
                Box->QDialog::done(QDialog::Rejected);
        };
    Box->exec();
    // Cleared so a later close request cannot reach this box.
    if (Request.Closer)
        Request.Closer->OnClose = nullptr;
    // The box may have been deleted with its parent while it ran.
    if (!Box)
        return mrNone;
    // A box closed by the Closer answers mrNone, whatever the box reports.
    if (Request.Closer && Request.Closer->Closed()) {
        delete Box;
        return mrNone;
    }
    TModalResult Result = mrNone;
    // Without a clicked button, for example when the window was closed, the result stays mrNone.
    if (QAbstractButton* Clicked = Box->clickedButton()) {
        const QMessageBox::StandardButton Standard = Box->standardButton(Clicked);
        for (TMsgDlgBtn Button : AllButtons) {
            if (StandardButtonOf(Button) == Standard)
                Result = ModalResultOf(Button);
        }
    }
    delete Box;
    return Result;
}

void InstallWidgetMessageHandler()
{
    SetMessageHandler(ShowWidgetMessageBox);
}

}  // namespace plat
