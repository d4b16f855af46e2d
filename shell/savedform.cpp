/*
 * Defines the SaveForm pointer, null until set, and names the dialog.
 */
#include "shell/savedform.h"

TSaveForm* SaveForm = nullptr;

TSaveForm::TSaveForm(QWidget* Parent)
    : QDialog(Parent)
{
    setObjectName(QStringLiteral("SaveForm"));
    setWindowTitle(QStringLiteral("Save File As"));
}
