#include "sampler/ui/BatchTransferDialog.h"

TBatchTrans* BatchTrans = nullptr;

TBatchTrans::TBatchTrans(QWidget* Parent)
    : QDialog(Parent)
{
    setObjectName(QStringLiteral("BatchTrans"));
    setWindowTitle(QStringLiteral("Batch sample transfer"));
}
