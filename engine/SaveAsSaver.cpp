/*
 * Writes the whole document under FileName with the target extension.
 */
#include "engine/SaveAsSaver.h"

tsaveas::tsaveas(const QString& FileName)
{
    this->FileName = FileName;
}

void tsaveas::Save()
{
    SaveDocument(DerivedName());
}
