// The edit commands' buttons on the Edit toolbar. Main thread; the buttons belong to the window.

#include "platform/ui/Hints.h"
#include "shell/MainWindow.h"

#include <QToolBar>
#include <QToolButton>

void TMainForm::CreateEditToolbarButtons()
{
    struct TButton {
        QToolButton* TMainForm::*Field;
        const char* Name;
        const char* Hint;
        void (TMainForm::*Click)(QObject*);
    };
    // Buttons are made, and placed on the toolbar, in this order.
    static const TButton Buttons[] = {
        {&TMainForm::UndoButton, "UndoButton", "Undo", &TMainForm::mnuUndoClick},
        {&TMainForm::CutButton, "CutButton", "Cut", &TMainForm::CutButtonClick},
        {&TMainForm::CopyButton, "CopyButton", "Copy", &TMainForm::CopyButtonClick},
        {&TMainForm::PasteButton, "PasteButton", "Paste", &TMainForm::PasteButtonClick},
        {&TMainForm::CropButton, "CropButton", "Crop", &TMainForm::CropRegion1Click},
        {&TMainForm::LockAllButton, "LockAllButton", "Lock all", &TMainForm::mnuLockAllClick},
        {&TMainForm::UnlockAllButton, "UnlockAllButton", "Unlock all", &TMainForm::mnuUnlockAllClick},
    };
    // Without an Edit toolbar, no button is made and the button fields stay as they were.
    if (EditToolbar == nullptr)
        return;
    for (const TButton& Entry : Buttons) {
        // Parented to the window, which owns and frees each button.
        auto* Button = new QToolButton(this);
        const QString Hint = QString::fromLatin1(Entry.Hint);
        Button->setObjectName(QString::fromLatin1(Entry.Name));
        Button->setText(plat::GetShortHint(Hint));
        plat::SetHint(Button, Hint);
        // The click member is copied into the lambda, and the button itself is passed as the
        // sender.
        connect(Button, &QToolButton::clicked, this, [this, Button, Click = Entry.Click] { (this->*Click)(Button); });
        EditToolbar->addWidget(Button);
        // The member pointer stores the new button into the window field its row names.
        this->*(Entry.Field) = Button;
    }
}
