#include "sampler/ui/ProfileManagerDialog.h"

TGeneralProfileManagerForm* GeneralProfileManagerForm = nullptr;
qint32 DidValue = 0;

TGeneralProfileManagerForm::TGeneralProfileManagerForm(QWidget* Parent)
    : QDialog(Parent)
{
    setObjectName(QStringLiteral("GeneralProfileManagerForm"));
    setWindowTitle(QStringLiteral("Sampler profile manager"));
}
