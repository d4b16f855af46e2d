// Document file commands of the main window. Main thread.

#include "shell/StartForm.h"

#include "platform/messages/MessageService.h"

void TMainForm::QuerySaveThen(QObject* Sender, TNotifyEvent Continuation)
{
    SaveContinuation = std::move(Continuation);
    SaveContinuationSender = Sender;
    if (FileLoaded && CaptionModified() && PromptSave) {
        const plat::TModalResult Answer =
            plat::ShowMessageBox(QStringLiteral("Save changes to ") + DocumentName + QStringLiteral("?"),
                                 QStringLiteral("Current File Not Saved"), plat::mtConfirmation, plat::mbYesNoCancel);
        // Yes saves first and runs the continuation from the save's completion; Cancel runs nothing.
        if (Answer != plat::mrNo)
            return;
    }
    if (SaveContinuation)
        SaveContinuation(SaveContinuationSender);
}
