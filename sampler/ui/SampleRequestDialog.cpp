#include "sampler/ui/SampleRequestDialog.h"

TSReqForm* SReqForm = nullptr;

TSReqForm::TSReqForm(QWidget* Parent)
    : QDialog(Parent)
{
    setObjectName(QStringLiteral("SReqForm"));
    setWindowTitle(QStringLiteral("Request sample"));
}
