/*
 * Defines the DataModule3 pointer, null until set, and names the object.
 */
#include "shell/skinunit.h"

TDataModule3* DataModule3 = nullptr;

TDataModule3::TDataModule3(QObject* Parent)
    : QObject(Parent)
{
    setObjectName(QStringLiteral("DataModule3"));
}
