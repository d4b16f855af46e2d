/*
 * Only names the module object; ImageList1 starts out empty.
 */
#include "shell/ImageListModule.h"

TImageListModule* ImageListModule = nullptr;

TImageListModule::TImageListModule(QObject* Parent)
    : QObject(Parent)
{
    setObjectName(QStringLiteral("ImageListModule"));
}
