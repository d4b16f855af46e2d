#pragma once
// The message service: every message box of the system goes through here, described by a
// TMessageRequest (exact text, caption, icon type, buttons), to one installable handler that runs on
// the main thread and returns the button chosen. The programs install the QMessageBox handler at start
// (platform/ui/WidgetMessageHandler.h); tests install a scripted one (tests/support/ScriptedMessages.h).
//
// Texts are kept exactly as the caller gave them, with "\r\n" line breaks; only a handler that
// displays them turns "\r\n" into "\n". Called off the main thread, a box is carried onto the main
// thread by the blocking call and the caller waits for the answer.

#include <QFlags>
#include <QString>

#include <functional>
#include <memory>

namespace plat {

enum class TMsgDlgType { mtWarning, mtError, mtInformation, mtConfirmation, mtCustom };
inline constexpr TMsgDlgType mtWarning = TMsgDlgType::mtWarning;
inline constexpr TMsgDlgType mtError = TMsgDlgType::mtError;
inline constexpr TMsgDlgType mtInformation = TMsgDlgType::mtInformation;
inline constexpr TMsgDlgType mtConfirmation = TMsgDlgType::mtConfirmation;
inline constexpr TMsgDlgType mtCustom = TMsgDlgType::mtCustom;

enum TMsgDlgBtn : unsigned {
    mbYes = 0x01,
    mbNo = 0x02,
    mbOK = 0x04,
    mbCancel = 0x08,
    mbAbort = 0x10,
    mbRetry = 0x20,
    mbIgnore = 0x40,
};
using TMsgDlgButtons = QFlags<TMsgDlgBtn>;

}  // namespace plat

Q_DECLARE_OPERATORS_FOR_FLAGS(plat::TMsgDlgButtons)

namespace plat {

inline constexpr TMsgDlgButtons mbYesNo = mbYes | mbNo;
inline constexpr TMsgDlgButtons mbYesNoCancel = mbYes | mbNo | mbCancel;
inline constexpr TMsgDlgButtons mbOKCancel = mbOK | mbCancel;
inline constexpr TMsgDlgButtons mbAbortRetryIgnore = mbAbort | mbRetry | mbIgnore;

// The button chosen; mrNone when the box was closed without a choice.
enum TModalResult { mrNone = 0, mrOk = 1, mrCancel = 2, mrAbort = 3, mrRetry = 4, mrIgnore = 5, mrYes = 6, mrNo = 7 };

// The result a button gives (mbOK -> mrOk, ...).
TModalResult ModalResultOf(TMsgDlgBtn Button);
// The button a result comes from; 0 for mrNone.
TMsgDlgButtons ButtonOf(TModalResult Result);

// Lets the code that shows a box end it before it is answered (main thread): the box then answers
// mrNone, and a box whose closer was closed before it came up is not shown at all.
class TMessageCloser {
public:
    void Close();
    bool Closed() const { return FClosed; }
    // Set by the handler while its box is up: ends the box.
    std::function<void()> OnClose;

private:
    bool FClosed = false;
};

struct TMessageRequest {
    QString Text;     // exactly as given, "\r\n" line breaks
    QString Caption;  // the window title
    TMsgDlgType Type = TMsgDlgType::mtInformation;
    TMsgDlgButtons Buttons = mbOK;
    // Null for a box only its answer ends.
    std::shared_ptr<TMessageCloser> Closer;
};

// Shows one box and returns the button chosen. Always called on the main thread.
using TMessageHandler = std::function<TModalResult(const TMessageRequest&)>;

// Installs Handler for every later box (an empty handler restores the default) and returns the one it
// replaces. Main thread. The default handler, used until the program installs its own, writes the box
// to stderr and answers as if the box had been closed: mrCancel when there is a Cancel button, else
// mrNo, mrAbort, mrOk, mrIgnore, mrRetry, mrYes in that order of preference.
TMessageHandler SetMessageHandler(TMessageHandler Handler);

// The answer of the default handler for Buttons.
TModalResult DefaultAnswer(TMsgDlgButtons Buttons);

// Any thread: shows Request through the installed handler on the main thread and returns the answer.
TModalResult ShowMessageRequest(const TMessageRequest& Request);

// Delphi's MessageDlg: the caption follows the type ("Warning", "Error", "Information", "Confirm",
// and the application title for mtCustom). HelpCtx is accepted and ignored.
TModalResult MessageDlg(const QString& Text, TMsgDlgType Type, TMsgDlgButtons Buttons, int HelpCtx = 0);
// The Windows MessageBox form: a caption of the caller's choosing.
TModalResult ShowMessageBox(const QString& Text, const QString& Caption, TMsgDlgType Type, TMsgDlgButtons Buttons);
// Delphi's ShowMessage: the application title as caption, no icon, an OK button.
void ShowMessage(const QString& Text);

// Caption MessageDlg gives a type.
QString MessageDlgCaption(TMsgDlgType Type);
// The application title (QCoreApplication::applicationName()).
QString ApplicationTitle();

}  // namespace plat
