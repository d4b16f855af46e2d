#include "sampler/ui/SampleTransferDialog.h"

TSMDIForm* SMDIForm = nullptr;
std::atomic<bool> TransferAbort{false};
qint32 ProfileIndex = 0;
char MapNameLetter = 'a';

TSMDIForm::TSMDIForm(QWidget* Parent)
    : QDialog(Parent)
{
    setObjectName(QStringLiteral("SMDIForm"));
    setWindowTitle(QStringLiteral("Sampler Transfer"));
}

void TSMDIForm::SelectProfile(int) {}
